// Mount-table texts for the tests of the drive map: mountinfo lines, a host whose answers a
// test chooses, and the map's letters and reasons as short texts.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/host/dosapi/mounts.h"

namespace mount_test {

using host::DriveKind;
using host::MountProbe;
using host::Unlettered;

// One mountinfo line: id, parent, device, root, mount point, options, type and source.
inline std::string Line(int Id, int Parent, const std::string& Device, const std::string& Root,
                        const std::string& MountPoint, const std::string& Type,
                        const std::string& Source, const std::string& Options = "rw,relatime") {
  return std::to_string(Id) + " " + std::to_string(Parent) + " " + Device + " " + Root + " " +
         MountPoint + " " + Options + " shared:1 - " + Type + " " + Source + " rw\n";
}

// Answers for the mount points a test names; every other one is a folder with blocks.
struct FakeHost {
  std::map<std::string, MountProbe> Answers;
  std::vector<std::string> Asked;
  MountProbe operator()(const std::string& MountPoint) {
    Asked.push_back(MountPoint);
    const auto Found = Answers.find(MountPoint);
    return Found == Answers.end() ? MountProbe{} : Found->second;
  }
};

inline host::DriveMap Map(const std::string& MountInfo, FakeHost& Host, bool Auto = true,
                          const std::vector<host::DriveMapping>& Pinned = {},
                          const std::vector<std::string>& RealPaths = {}) {
  return host::MapDrives(
      host::ParseMountInfo(MountInfo), Pinned, RealPaths, Auto,
      [&](const std::string& Point) { return Host(Point); }, host::DriveAnswerDeadline);
}

// "C:/", "E:/media/cdrom(CDROM)", ... of a map's drives.
inline std::vector<std::string> Letters(const host::DriveMap& Map) {
  std::vector<std::string> Shown;
  for (const host::DriveMapping& Drive : Map.Drives) {
    Shown.push_back(std::string(1, Drive.Letter) + ":" + Drive.HostPath +
                    (Drive.Kind == DriveKind::CdRom ? "(CDROM)" : "") +
                    (Drive.Answering ? "" : "(silent)"));
  }
  return Shown;
}

// Mount point -> why it has no letter, as "zero size", "duplicate of E:", ...
inline std::map<std::string, std::string> Reasons(const host::DriveMap& Map) {
  static const std::map<Unlettered, std::string> Names = {{Unlettered::Pseudo, "pseudo"},
                                                          {Unlettered::Image, "image"},
                                                          {Unlettered::MountedOver, "mounted over"},
                                                          {Unlettered::NotAFolder, "not a folder"},
                                                          {Unlettered::Unreadable, "unreadable"},
                                                          {Unlettered::ZeroSize, "zero size"},
                                                          {Unlettered::Duplicate, "duplicate of "},
                                                          {Unlettered::PastZ, "past Z"},
                                                          {Unlettered::NotListed, "not listed"}};
  std::map<std::string, std::string> Shown;
  for (const host::UnletteredMount& Mount : Map.Unlettered) {
    Shown[Mount.MountPoint] = Names.at(Mount.Reason) + Mount.SameAs;
  }
  return Shown;
}

}  // namespace mount_test

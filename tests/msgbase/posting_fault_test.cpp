// Postings that fail after the control record was written: each must leave the message
// base exactly as it was, stop with the error that ended it, and let the next run post.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "posting_fixture.h"

namespace msgbase_test {
namespace {

using msgbase_test::PrintTo;

namespace fs = std::filesystem;

// Runs a posting for each pairing of a starting message base with a fault, and checks that the
// base survives the failure. A case writes its files, makes its fault, and takes a snapshot of the
// area; the posting must then stop, and a second snapshot must match the first. The fault is then
// taken away and a further posting has to succeed with the expected number. The PC must be running
// before a fault is injected, and the snapshot must follow the fault, since some faults change the
// area themselves.
struct BaseCase {
  const char* Name;
  // Without a value no MESSAGE.CTL is written at all, which is not the same as an empty one.
  std::optional<std::string> Control;
  const char* TextName;
  std::optional<std::string> Text;
  int Number;  // the number the posting takes
};

// Make runs once the base's files are in place, so it may remove or replace anything the fixture
// set up.
struct FaultCase {
  const char* Name;
  std::function<void(const test_support::TempDir&)> Make;
  uint16_t Code;  // the error the run stops with; 0: whichever the emulated DOS gives
};

// The closing \x1A is the DOS end-of-file character. Files are compared byte for byte, so an undo
// that loses it fails the test.
const std::string OldText = "\x18SOM0\r\nmessage 121\r\n \r\nfooter\r\n\x1A";

// A report long enough to be written out in several pieces.
std::string LongReport() {
  // Gives 40 lines of 70 letters and a line end, 40 * 72 = 2880 bytes. The letter changes from
  // line to line, starting again at 'a' on the 27th.
  std::string Report;
  for (int Line = 0; Line < 40; ++Line) {
    Report += std::string(70, static_cast<char>('a' + Line % 26)) + "\r\n";
  }
  return Report;
}

// Puts the long report in place of the one-line one, so that a limit of 1000 bytes is reached in
// the middle of the message text.
void InjectAfter(const char* Suffix, uint64_t Bytes, const test_support::TempDir& Folder) {
  Folder.WriteFile(ReportFile, LongReport());
  host::InjectDiskFull(Suffix, Bytes);
}

// The tuple's order is that of the two lists given to Combine, and the test names below pick its
// parts by index.
class FailedPosting : public PostingTest,
                      public ::testing::WithParamInterface<std::tuple<BaseCase, FaultCase>> {};

TEST_P(FailedPosting, LeavesTheBaseAsItWas) {
  const auto& [Base, Fault] = GetParam();
  // The posting calls start the PC only if it is not yet running, so starting it here also keeps
  // them from wiping the fault made below.
  StartPc();  // starting the emulated DOS clears injected faults
  if (Base.Control) {
    Folder.WriteFile(ControlFile, *Base.Control);
  }
  if (Base.Text) {
    Folder.WriteFile(MessageFile(Base.TextName), *Base.Text);
  }
  Fault.Make(Folder);
  const std::map<std::string, std::string> Before = AreaFiles(Folder);

  const std::string Report = PostAndStop();
  // With no code given, the test asks only that the posting stops, which PostAndStop itself
  // requires.
  if (Fault.Code != DosError::None) {
    EXPECT_THAT(Report, ::testing::HasSubstr(ErrorText(Fault.Code)));
  }

  // Not const, as the lookup by [] and the erase below both need to change the map.
  std::map<std::string, std::string> After = AreaFiles(Folder);
  if (!Base.Control) {
    // A MESSAGE.CTL the posting created stays, empty: another run may already have it open.
    EXPECT_EQ(After[ControlFile], "");
    // The snapshot taken before has no such entry for this base, so the extra key would make the
    // comparison fail.
    After.erase(ControlFile);
  }
  // Comparing whole maps also catches a file that was not there before, such as a new text file or
  // a journal left behind.
  EXPECT_EQ(After, Before);

  // Once the fault is gone the next posting takes the same number, so the lock and the
  // files were all let go.
  host::ClearInjectedFaults();
  // The report may be a file, a folder or missing by now, depending on the fault; remove_all copes
  // with all three.
  fs::remove_all(Folder.PathOf(ReportFile));
  Folder.WriteFile(ReportFile, DefaultReport);
  // Needed after MissingGtmsgs, which took the folder away.
  Folder.MakeFolder("AREA/GTMSGS");
  // The division drops a torn tail: PartialTail has 3 * 128 + 50 = 434 bytes, which gives 3. The
  // file must then end at 4 * 128 = 512 bytes, so the new record takes the place of the 50 stray
  // bytes instead of following them.
  const uint32_t WholeRecords = Base.Control ? Base.Control->size() / 128 : 0;
  EXPECT_EQ(Post().Number, Base.Number);
  EXPECT_EQ(Folder.ReadFile(ControlFile).size(), (WholeRecords + 1) * 128);
}

// Four bases times eight faults give 32 tests. In NewTextFile and NewArea the text file does not
// exist beforehand, so undoing the posting means removing the file, not just cutting it back.
INSTANTIATE_TEST_SUITE_P(Faults, FailedPosting,
                         ::testing::Combine(::testing::Values(
                                                BaseCase{"WholeRecords", ControlRecords(118, 120),
                                                         "00013.MES", OldText, 121},
                                                BaseCase{
                                                    "PartialTail",
                                                    ControlRecords(118, 120) + std::string(50, 'p'),
                                                    "00013.MES", OldText, 121},
                                                BaseCase{"NewTextFile", ControlRecords(121, 130),
                                                         "00014.MES", std::nullopt, 131},
                                                BaseCase{"NewArea", std::nullopt, "00001.MES",
                                                         std::nullopt, 1}),
                                            ::testing::Values(FaultCase{"MissingGtmsgs",
                                                                        [](const auto& Folder) {
                                                                          // This happens before the snapshot, so the failed
                                                                          // posting must not leave the folder made anew
                                                                          // either.
                                                                          fs::remove_all(
                                                                              Folder.PathOf(
                                                                                  "AREA/GTMSGS"));
                                                                        },
                                                                        DosError::PathNotFound},
                                                              FaultCase{
                                                                  "MissingReport",
                                                                  [](const auto& Folder) {
                                                                    fs::remove(
                                                                        Folder.PathOf(ReportFile));
                                                                  },
                                                                  DosError::InvalidHandle},
                                                              FaultCase{"ReportIsAFolder",
                                                                        [](const auto& Folder) {
                                                                          // The file has to go first, as a folder cannot be
                                                                          // made under a name already taken.
                                                                          fs::remove(Folder.PathOf(
                                                                              ReportFile));
                                                                          Folder.MakeFolder(
                                                                              ReportFile);
                                                                        },
                                                                        DosError::None},
                                                              // No report of the program is
                                                              // that long: not the run's own.
                                                              FaultCase{"ReportTooLong",
                                                                        [](const auto& Folder) {
                                                                          // Three copies make 8640 bytes. A single copy is not
                                                                          // too long: the disk-full cases post one and expect
                                                                          // DiskFull.
                                                                          Folder.WriteFile(
                                                                              ReportFile,
                                                                              LongReport() +
                                                                                  LongReport() +
                                                                                  LongReport());
                                                                        },
                                                                        DosError::GeneralFailure},
                                                              FaultCase{"TextDiskFullAtOnce",
                                                                        [](const auto& Folder) {
                                                                          // The suffix fits whichever text file the base uses,
                                                                          // so one fault serves all four bases.
                                                                          InjectAfter(".MES", 0,
                                                                                      Folder);
                                                                        },
                                                                        DosError::DiskFull},
                                                              FaultCase{"TextDiskFullPartWay",
                                                                        [](const auto& Folder) {
                                                                          InjectAfter(".MES", 1000,
                                                                                      Folder);
                                                                        },
                                                                        DosError::DiskFull},
                                                              FaultCase{"ControlDiskFullAtOnce",
                                                                        [](const auto& Folder) {
                                                                          // Here the control record itself is what cannot be
                                                                          // written.
                                                                          InjectAfter("MESSAGE.CTL",
                                                                                      0, Folder);
                                                                        },
                                                                        DosError::DiskFull},
                                                              FaultCase{"ControlDiskFullPartWay",
                                                                        [](const auto& Folder) {
                                                                          // The limit falls inside the 128-byte record. For
                                                                          // PartialTail it also lies beyond the 50 old tail
                                                                          // bytes, which must be back afterwards.
                                                                          InjectAfter("MESSAGE.CTL",
                                                                                      60, Folder);
                                                                        },
                                                                        DosError::DiskFull})),
                         [](const auto& Info) {
                           // Joins both names, as in PartialTail_MissingReport. The underscore is
                           // used because GoogleTest takes only letters, digits and underscores
                           // here, and each name must be unique.
                           return std::string(std::get<0>(Info.param).Name) + "_" +
                                  std::get<1>(Info.param).Name;
                         });

}  // namespace
}  // namespace msgbase_test

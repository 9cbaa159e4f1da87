// The drive list of `kalmex --drives` as text and as JSON, from what was measured.
#include "platform/host/process/drive_listing.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/host/dosapi/services.h"

namespace host {

namespace {

// The width of one figure's field in the report's drive rows.
constexpr std::size_t NumberFieldWidth = 13;

// A text already Width or wider comes back whole: a long cell pushes the rest of its line to the
// right and is never cut.
std::string Padded(std::string Text, std::size_t Width) {
  if (Text.size() < Width) {
    Text.append(Width - Text.size(), ' ');
  }
  return Text;
}

// Right-aligned in Width columns.
std::string RightAligned(const std::string& Text, std::size_t Width) {
  // The comparison comes first because the sizes are unsigned: for a Text longer than Width the
  // difference would wrap to a huge count of blanks.
  return std::string(Width > Text.size() ? Width - Text.size() : 0, ' ') + Text;
}

// The widest text and two blanks, at least Least wide.
template <typename Texts, typename Of>
std::size_t ColumnWidth(const Texts& Rows, std::size_t Least, Of TextOf) {
  // Least is a copy and doubles as the running maximum, so with no rows the result is simply the
  // given minimum plus the two blanks.
  for (const auto& Row : Rows) {
    Least = std::max(Least, TextOf(Row).size());
  }
  return Least + 2;
}

// Without trailing blanks.
std::string Trailed(std::string Line) {
  // For a line of blanks alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // line is erased. An empty line takes the same path.
  Line.erase(Line.find_last_not_of(' ') + 1);
  return Line;
}

// The heads of the three figures and of the percentage, each over the right end of its field.
std::string FigureHeads() {
  // Each head fills one field of NumberFieldWidth: 8 blanks and "Total" make 13, as do 9 blanks
  // and "Used". Two blanks part the fields, and "Use%" has the four columns that FiguresColumn
  // gives the percentage. A change of the width or of a head must keep these sums.
  return std::string(NumberFieldWidth - 5, ' ') + "Total  " +
         std::string(NumberFieldWidth - 4, ' ') + "Used  " +
         std::string(NumberFieldWidth - 5, ' ') + "Spare  Use%";
}

// What stands under the figures' heads in a drive's line.
std::string FiguresColumn(const DriveListRow& Drive, const std::string& DeadlineText) {
  switch (Drive.State) {
    case DriveState::Ready:
      // Four columns hold "100%", the widest value while Used does not exceed Total; 7 becomes "
      // 7%" and stays under the head.
      return Drive.Figures + "  " +
             RightAligned(std::to_string(UsePercent(Drive.Used, Drive.Total)) + "%", 4);
    case DriveState::NoMedium:
      return "";
    case DriveState::NotReady:
      // NotReady is the one state that shows Why; an empty Why still leaves a word in the row, so
      // that it does not look like a drive without a medium.
      return Drive.Why.empty() ? "not ready" : Drive.Why;
    case DriveState::NotAnswering:
      return "did not answer within " + DeadlineText;
  }
  return "";
}

// How the list names each reason: in the text table, and as a JSON value (one word).
struct ReasonNames {
  Unlettered Reason;
  const char* Text;
  const char* Key;
};
// The entries are found by Reason, so their order is free except for the first, which NamesOf
// gives for a reason that has no entry. A new Unlettered value needs a line here, or both outputs
// will call it "pseudo".
constexpr ReasonNames Reasons[] = {
    {Unlettered::Pseudo, "pseudo", "pseudo"},
    {Unlettered::Image, "image", "image"},
    {Unlettered::MountedOver, "mounted over", "mounted_over"},
    {Unlettered::NotAFolder, "not a folder", "not_a_folder"},
    {Unlettered::Unreadable, "cannot be read", "unreadable"},
    {Unlettered::ZeroSize, "zero size", "zero_size"},
    {Unlettered::Duplicate, "duplicate of", "duplicate"},
    {Unlettered::PastZ, "past Z:", "past_z"},
    {Unlettered::NotListed, "not listed (KALMEX_DRIVES has no auto)", "not_listed"},
};

// The reference points into the constant table above, so callers may keep the names without
// copying them.
const ReasonNames& NamesOf(Unlettered Reason) {
  for (const ReasonNames& Names : Reasons) {
    if (Names.Reason == Reason) {
      return Names;
    }
  }
  return Reasons[0];
}

std::string ReasonText(const UnletteredMount& Mount) {
  std::string Text = NamesOf(Mount.Reason).Text;
  // The table's text for a duplicate ends in "of" and is completed here with the mount it repeats:
  // "duplicate of /srv".
  if (Mount.Reason == Unlettered::Duplicate) {
    Text += ' ';
    Text += PrintableText(Mount.SameAs);
  }
  return Text;
}

std::string ReasonKey(Unlettered Reason) {
  return NamesOf(Reason).Key;
}

std::string StateKey(DriveState State) {
  switch (State) {
    case DriveState::Ready:
      return "ready";
    case DriveState::NoMedium:
      return "no_medium";
    case DriveState::NotReady:
      return "not_ready";
    case DriveState::NotAnswering:
      return "not_answering";
  }
  return "";
}

// "19 pseudo file systems", "1 image": Count of a thing, "" for none.
std::string Counted(std::size_t Count, const char* One, const char* Many) {
  return Count == 0 ? "" : std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// The line that counts the mounts left to --all, "" when none is.
std::string LeftOutLine(const DriveListing& Listing) {
  std::string Line;
  // Each count becomes its own phrase, and empty ones are passed over so that no stray comma
  // appears. Counts of 19, 1 and 0 give "19 pseudo file systems, 1 image: --drives --all lists
  // them".
  for (const std::string& Part :
       {Counted(Listing.HiddenPseudo, "pseudo file system", "pseudo file systems"),
        Counted(Listing.HiddenImages, "image", "images"),
        Counted(Listing.HiddenOther, "other", "others")}) {
    if (!Part.empty()) {
      Line += (Line.empty() ? "" : ", ") + Part;
    }
  }
  return Line.empty() ? "" : Line + ": --drives --all lists them";
}

}  // namespace

bool WorthPinning(const UnletteredMount& Mount) {
  // The switch has no default and names its reasons one by one, so a compiler that checks
  // enumerations can point here when one is added. A value outside the list counts as worth
  // pinning: it is shown rather than hidden.
  switch (Mount.Reason) {
    case Unlettered::Pseudo:
    case Unlettered::Image:
    case Unlettered::NotAFolder:
    case Unlettered::ZeroSize:
      return false;
    case Unlettered::MountedOver:
      return !IsPseudoType(Mount.Type);  // a folder of data hidden by a later mount
    case Unlettered::Unreadable:
    case Unlettered::Duplicate:
    case Unlettered::PastZ:
    case Unlettered::NotListed:
      return true;
  }
  return true;
}

// The counts are added to what Listing already holds and are not reset, so a fresh Listing is
// expected. With All they are not touched, and on a fresh Listing the line about left-out mounts
// then disappears from the text.
void ListUnlettered(const DriveMap& Map, bool All, DriveListing& Listing) {
  for (const UnletteredMount& Mount : Map.Unlettered) {
    if (All || WorthPinning(Mount)) {
      Listing.Unlettered.push_back(Mount);
    } else if (Mount.Reason == Unlettered::Pseudo || IsPseudoType(Mount.Type)) {
      // The type counts as much as the reason: a pseudo file system that is mounted over, has zero
      // size or is no folder lands here too. This test precedes the one for images, so each hidden
      // mount is counted once.
      ++Listing.HiddenPseudo;
    } else if (Mount.Reason == Unlettered::Image) {
      ++Listing.HiddenImages;
    } else {
      // What gets this far is a mount of zero size or one that is no folder, with a type that is
      // not pseudo.
      ++Listing.HiddenOther;
    }
  }
}

unsigned UsePercent(std::uint64_t Used, std::uint64_t Total) {
  if (Total == 0) {
    return 0;
  }
  // Used × 100 passes 2^64 beyond 184 PB: the product is taken in 128 bits.
  __extension__ using Wide = unsigned __int128;
  // Adding Total - 1 before the division rounds up: 1 of 1000 gives (100 + 999) / 1000 = 1, so a
  // drive in use never shows 0%. In the same way 999 of 1000 gives 100, which therefore does not
  // prove that a drive is full.
  return static_cast<unsigned>((Wide{Used} * 100 + Total - 1) / Total);
}

std::string DriveListText(const DriveListing& Listing) {
  // The return type is spelled out so that the lambda gives a reference; left to deduction it
  // would copy each folder name.
  const auto FolderOf = [](const DriveListRow& Drive) -> const std::string& {
    return Drive.Folder;
  };
  // Used both to measure the column and to fill it, so that the dash for an unknown type is
  // counted in the width.
  const auto TypeOf = [](const DriveListRow& Drive) {
    return Drive.Type.empty() ? std::string("-") : Drive.Type;
  };
  // The minimums 6 and 4 are the lengths of the heads "Folder" and "Type", which stand over the
  // columns even when no drive is listed.
  const std::size_t FolderWidth = ColumnWidth(Listing.Drives, 6, FolderOf);
  const std::size_t TypeWidth = ColumnWidth(Listing.Drives, 4, TypeOf);
  std::string Text = Trailed("Drive  Kind       " + Padded("Folder", FolderWidth) +
                             Padded("Type", TypeWidth) + FigureHeads()) +
                     "\n";
  for (const DriveListRow& Drive : Listing.Drives) {
    // The letter, the colon and five blanks make the 7 columns of "Drive  " in the head, and the
    // 11 for Kind match "Kind" with its seven blanks. Head and rows must be changed together.
    Text += Trailed(std::string(1, Drive.Letter) + ":     " + Padded(Drive.Kind, 11) +
                    Padded(Drive.Folder, FolderWidth) + Padded(TypeOf(Drive), TypeWidth) +
                    FiguresColumn(Drive, Listing.DeadlineText)) +
            "\n";
  }

  Text += "\nWithout a letter:\n";
  // Mount points and types are made printable here, before they are measured, so that the width
  // fits what is printed and not the raw bytes.
  const auto PointOf = [](const UnletteredMount& Mount) { return PrintableText(Mount.MountPoint); };
  const auto MountTypeOf = [](const UnletteredMount& Mount) { return PrintableText(Mount.Type); };
  const std::size_t PointWidth = ColumnWidth(Listing.Unlettered, 0, PointOf);
  const std::size_t MountTypeWidth = ColumnWidth(Listing.Unlettered, 0, MountTypeOf);
  for (const UnletteredMount& Mount : Listing.Unlettered) {
    Text += "  " + Padded(PointOf(Mount), PointWidth) + Padded(MountTypeOf(Mount), MountTypeWidth) +
            ReasonText(Mount) + "\n";
  }
  if (const std::string Rest = LeftOutLine(Listing); !Rest.empty()) {
    Text += "  " + Rest + "\n";
  }
  // The value can hold semicolons between its entries, which a shell would take as the end of the
  // command; the quotes keep the line fit for pasting.
  Text += "\nKALMEX_DRIVES=" + ShellQuoted(Listing.Pins) + "\n";
  return Text;
}

std::string DriveListJson(const DriveListing& Listing) {
  using nlohmann::ordered_json;
  // An explicit array prints as [] when there are no drives, where a default-made value would
  // print as null. The ordered type keeps the keys in the order written here.
  ordered_json Drives = ordered_json::array();
  for (const DriveListRow& Drive : Listing.Drives) {
    const bool Ready = Drive.State == DriveState::Ready;
    // Without a measurement the figures are null, so a reader can tell them from a measured 0.
    const auto Figure = [Ready](std::uint64_t Bytes) {
      return Ready ? ordered_json(Bytes) : ordered_json(nullptr);
    };
    // A row without a medium also has the kind "disk" here; its state, "no_medium", is what sets
    // it apart.
    Drives.push_back({
        {"letter", std::string(1, Drive.Letter)},
        {"kind", Drive.Kind == "CDROM" ? "cdrom" : "disk"},
        {"folder", Drive.Folder},
        {"type", Drive.Type.empty() ? ordered_json(nullptr) : ordered_json(Drive.Type)},
        {"state", StateKey(Drive.State)},
        {"total", Figure(Drive.Total)},
        {"used", Figure(Drive.Used)},
        {"spare", Figure(Drive.Spare)},
        {"use_percent",
         Ready ? ordered_json(UsePercent(Drive.Used, Drive.Total)) : ordered_json(nullptr)},
    });
  }
  ordered_json Unlettered = ordered_json::array();
  for (const UnletteredMount& Mount : Listing.Unlettered) {
    ordered_json Entry = {{"mount_point", PrintableText(Mount.MountPoint)},
                          {"type", PrintableText(Mount.Type)},
                          {"reason", ReasonKey(Mount.Reason)}};
    // The key same_as exists only in entries with the reason "duplicate"; a reader of the JSON
    // must not expect it elsewhere.
    if (Mount.Reason == Unlettered::Duplicate) {
      Entry["same_as"] = PrintableText(Mount.SameAs);
    }
    Unlettered.push_back(std::move(Entry));
  }
  const ordered_json Document = {
      {"drives", std::move(Drives)},
      {"without_letter", std::move(Unlettered)},
      {"left_out",
       {{"pseudo", Listing.HiddenPseudo},
        {"image", Listing.HiddenImages},
        {"other", Listing.HiddenOther}}},
      {"kalmex_drives", Listing.Pins},
  };
  // A path that is no UTF-8 gets U+FFFD where its bytes do not decode, rather than no answer.
  return Document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string ShellQuoted(const std::string& Value) {
  std::string Quoted = "'";
  for (const char Byte : Value) {
    // Nothing can be escaped inside single quotes, so a quote in the value closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    Quoted += Byte == '\'' ? std::string("'\\''") : std::string(1, Byte);
  }
  return Quoted + "'";
}

}  // namespace host

// `kalmex --forecast` for real on a board with a history: what it prints, and that it
// leaves every file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binary_fixture.h"
#include "history/history.h"

namespace run_test {
namespace {

std::string Record(const HistorySample& Sample) {
  uint8_t Bytes[HistoryRecordBytes];
  EncodeSample(Sample, Bytes);
  return std::string(reinterpret_cast<const char*>(Bytes), HistoryRecordBytes);
}

TEST_F(BinaryTest, ForecastPrintsEachDrivesSamplesRateAndDaysAndWritesNothing) {
  const std::vector<std::string> Command = AtFrozenTime({KALMEX_BINARY, "--forecast"});
  if (Command.empty()) {
    GTEST_SKIP() << "faketime is missing";
  }
  // Three nights before the frozen clock's 5 March 2024, 12:00: D: lost a gigabyte a night.
  constexpr uint64_t Total = 51200000000;
  std::string File;
  for (int Night = 0; Night < 3; ++Night) {
    File += Record({'D', 0, Total, 30000000000 - Night * 1000000000ULL,
                    MinuteStamp(static_cast<int16_t>(2 + Night), 3, 2024, 12, 0)});
  }
  Folder.WriteFile("GT/KALMEX.HIS", File);
  const std::string DriveD = Folder.MakeFolder("d");
  const auto Before = Everything();

  std::vector<std::string> Environment = FrozenClockEnvironment;
  Environment.push_back("KALMEX_DRIVES=C=" + Folder.Path() + ",geometry=512:64:65535:40000;D=" +
                        DriveD + ",geometry=512:1:100000000:52734375");
  Environment.insert(Environment.end(), {"GTPATH=C:\\GT", "KALMEX_HISTORY=on"});
  const ProcessResult Result = RunIn(Folder, Command, Environment);
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Result.Errors, "");
  EXPECT_EQ(Everything(), Before);

  const std::string& Out = Result.Output;
  EXPECT_EQ(Out.rfind("History: C:\\GT\\KALMEX.HIS (" + Folder.PathOf("GT/KALMEX.HIS") + ")\n", 0),
            0U)
      << Out;
  // 27,000,000,000 bytes spare now, a gigabyte a day: 27 days from 5 March.
  EXPECT_NE(Out.find(" 48% used, +953 MB a day: full in about 27 days (01/04/24)\n"),
            std::string::npos)
      << Out;
  EXPECT_NE(Out.find("39% used\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("D: serial 00000000, Total 51,200,000,000 bytes, 4 samples:\n"
                     "  02/03/24 12:00  Spare 30,000,000,000\n"
                     "  03/03/24 12:00  Spare 29,000,000,000\n"
                     "  04/03/24 12:00  Spare 28,000,000,000\n"
                     "  05/03/24 12:00  Spare 27,000,000,000  (now)\n"),
            std::string::npos)
      << Out;
}

}  // namespace
}  // namespace run_test

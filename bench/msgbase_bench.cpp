// The cost of one posting against the size of its area: a posting reads only the last record
// of MESSAGE.CTL and the last 128 bytes of its message file, so a full area costs no more.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "msgbase/message.h"
#include "platform/host/testing/simulated_pc.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* AreaDir = "C:\\AREA";
constexpr const char* ControlFile = "AREA/MESSAGE.CTL";

std::string ControlRecord(int Number) {
  std::string Record(128, '\0');
  Record[1] = static_cast<char>(Number & 0xFF);
  Record[2] = static_cast<char>((Number >> 8) & 0xFF);
  return Record;
}

// A report of the usual size: a header and a table of a few drives.
std::string Report() {
  std::string Text;
  for (int Line = 0; Line < 30; ++Line) {
    Text += std::string(72, static_cast<char>('A' + Line % 26)) + "\r\n";
  }
  return Text;
}

enum class AreaKind {
  New,    // no MESSAGE.CTL and no message file yet: both are created
  Empty,  // a MESSAGE.CTL of no records; the message file is created
  Full,   // 32,000 records (numbers 10 to 32,009); 03201.MES holds nine messages
};

// Posts into the area again and again; the area is put back between postings, untimed.
void PostIntoArea(benchmark::State& State, AreaKind Kind) {
  test_support::TempDir Folder;
  Folder.MakeFolder("AREA/GTMSGS");
  Folder.WriteFile("kalmex.rpt", Report());
  const std::string TextFile =
      Kind == AreaKind::Full ? "AREA/GTMSGS/03201.MES" : "AREA/GTMSGS/00001.MES";
  std::string Control;
  std::string Text;
  if (Kind == AreaKind::Full) {
    for (int Number = 10; Number < 32010; ++Number) {
      Control += ControlRecord(Number);
    }
    for (int Digit = 0; Digit < 9; ++Digit) {
      Text += "\x18SOM" + std::to_string(Digit) + "\r\n" + Report() + " \r\nfooter\r\n";
    }
    Folder.WriteFile(TextFile, Text);
  }
  if (Kind != AreaKind::New) {
    Folder.WriteFile(ControlFile, Control);
  }

  host::SimulatedPcOptions Options;
  Options.Drives = {host::DriveMapping{'C', Folder.Path(), host::DriveKind::FixedDisk, {}}};
  Options.CurrentDir = Folder.Path();
  host::SimulatedPc Pc(Options);
  // What the header holds does not change the work a posting does.
  MessageHeader Posted;
  Assign(Posted.FromName, View("KALMEX v1.05\xE1"));
  const test_support::HeldReport Report;
  for (auto _ : State) {
    MessagePosting Posting;
    PostMessage(View(AreaDir), Posted, View("1.05\xE1"), Report.Handle, Posting);
    benchmark::DoNotOptimize(Posting.Number);

    State.PauseTiming();
    if (Kind == AreaKind::New) {
      std::filesystem::remove(Folder.PathOf(ControlFile));
    } else {
      std::filesystem::resize_file(Folder.PathOf(ControlFile), Control.size());
    }
    if (Kind == AreaKind::Full) {
      std::filesystem::resize_file(Folder.PathOf(TextFile), Text.size());
    } else {
      std::filesystem::remove(Folder.PathOf(TextFile));
    }
    State.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(PostIntoArea, NewArea, AreaKind::New);
BENCHMARK_CAPTURE(PostIntoArea, EmptyArea, AreaKind::Empty);
BENCHMARK_CAPTURE(PostIntoArea, Area32000Records, AreaKind::Full);

}  // namespace

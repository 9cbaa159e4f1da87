// Files read and written at byte offsets (record files), and text files appended to behind
// their 1Ah tail, with the bytes that the new text goes over kept.
#include "platform/fileforms/files.h"

namespace {

constexpr char EndOfFileByte = 0x1A;
constexpr uint32_t TailWindow = 128;  // the last bytes searched for the 1Ah

// Moves to an offset from the start; offsets from 2 GB on cannot be reached.
uint16_t SeekTo(FileHandle Handle, uint32_t Offset) {
  if (Offset > static_cast<uint32_t>(INT32_MAX)) {
    return DosError::GeneralFailure;
  }
  uint32_t Position = 0;
  return DosSeek(Handle, static_cast<int32_t>(Offset), SeekOrigin::Start, Position);
}

// The length of an open file (the position is left at its end).
uint16_t FileSize(FileHandle Handle, uint32_t& Size) {
  return DosSeek(Handle, 0, SeekOrigin::End, Size);
}

// Reads exactly Count bytes from the current position; a short read is a general failure.
uint16_t ReadExactly(FileHandle Handle, void* Buffer, uint16_t Count) {
  uint16_t Done = 0;
  const uint16_t Code = DosRead(Handle, Buffer, Count, Done);
  if (Code == DosError::None && Done < Count) {
    return DosError::GeneralFailure;
  }
  return Code;
}

// Writes exactly Count bytes at the current position; a short write means the disk is full.
uint16_t WriteExactly(FileHandle Handle, const void* Buffer, uint16_t Count) {
  uint16_t Done = 0;
  const uint16_t Code = DosWrite(Handle, Buffer, Count, Done);
  if (Code == DosError::None && Done < Count) {
    return DosError::DiskFull;
  }
  return Code;
}

// Opens an existing file for reading and writing, or creates it when it is missing. The
// file is made only when it is still missing at that moment: another program that made it
// in between (a second run posting to the same area) keeps what it wrote, and it is opened.
uint16_t OpenOrCreate(ByteView Path, FileHandle& Handle, bool& Created) {
  Created = false;
  constexpr int Attempts = 3;
  uint16_t Code = DosError::FileNotFound;
  for (int Attempt = 0; Attempt < Attempts; ++Attempt) {
    Code = DosOpen(Path, OpenAccess::ReadWrite, Handle);
    if (Code != DosError::FileNotFound) {
      return Code;
    }
    Code = DosCreateNew(Path, Handle);
    if (Code != DosError::FileExists) {
      Created = Code == DosError::None;
      return Code;
    }
  }
  return Code;
}

// The file size and the place of the first 1Ah among its last 128 bytes, with those bytes.
uint16_t FindAppendStart(AppendFile& File) {
  uint16_t Code = FileSize(File.Handle, File.OriginalSize);
  if (Code != DosError::None) {
    return Code;
  }
  const uint32_t WindowStart = File.OriginalSize > TailWindow ? File.OriginalSize - TailWindow : 0;
  const auto WindowLength = static_cast<uint16_t>(File.OriginalSize - WindowStart);
  char Window[TailWindow];
  Code = SeekTo(File.Handle, WindowStart);
  if (Code == DosError::None) {
    Code = ReadExactly(File.Handle, Window, WindowLength);
  }
  if (Code != DosError::None) {
    return Code;
  }
  uint16_t Start = 0;
  while (Start < WindowLength && Window[Start] != EndOfFileByte) {
    ++Start;
  }
  File.StartOffset = WindowStart + Start;
  File.SavedTailLength = static_cast<uint16_t>(WindowLength - Start);
  for (uint16_t Index = 0; Index < File.SavedTailLength; ++Index) {
    File.SavedTail[Index] = Window[Start + Index];
  }
  return SeekTo(File.Handle, File.StartOffset);
}

}  // namespace

FileError OpenRecordFile(RecordFile& File, ByteView Path) {
  File.Open = false;
  File.Size = 0;
  Assign(File.Path, Path);
  bool Created = false;
  uint16_t Code = OpenOrCreate(Path, File.Handle, Created);
  if (Code != DosError::None) {
    return MakeFileError(Code, Path);
  }
  Code = FileSize(File.Handle, File.Size);
  if (Code != DosError::None) {
    DosClose(File.Handle);
    return MakeFileError(Code, Path);
  }
  File.Open = true;
  return FileError{};
}

uint16_t ReadAtOffset(FileHandle Handle, uint32_t Offset, void* Buffer, uint16_t Count) {
  const uint16_t Code = SeekTo(Handle, Offset);
  return Code == DosError::None ? ReadExactly(Handle, Buffer, Count) : Code;
}

uint16_t WriteAtOffset(FileHandle Handle, uint32_t Offset, const void* Buffer, uint16_t Count) {
  const uint16_t Code = SeekTo(Handle, Offset);
  return Code == DosError::None ? WriteExactly(Handle, Buffer, Count) : Code;
}

uint16_t CutAtOffset(FileHandle Handle, uint32_t Size) {
  const uint16_t Code = SeekTo(Handle, Size);
  return Code == DosError::None ? DosTruncate(Handle) : Code;
}

FileError OpenAppendFile(AppendFile& File, ByteView Path) {
  File.Open = false;
  File.Existed = false;
  File.OriginalSize = 0;
  File.StartOffset = 0;
  File.SavedTailLength = 0;
  Assign(File.Path, Path);
  uint16_t Code = DosOpen(Path, OpenAccess::ReadWrite, File.Handle);
  if (Code == DosError::FileNotFound) {
    return FileError{};
  }
  if (Code == DosError::None) {
    File.Open = true;
    File.Existed = true;
    Code = FindAppendStart(File);
    if (Code != DosError::None) {
      CloseAppendFile(File);
    }
  }
  return MakeFileError(Code, Path);
}

uint16_t CreateAppendFile(AppendFile& File) {
  uint16_t Code = DosError::None;
  if (!File.Open) {
    Code = DosCreateNew(View(File.Path), File.Handle);
    File.Open = Code == DosError::None;
  }
  return Code;
}

uint16_t WriteAppendText(AppendFile& File, const void* Bytes, uint16_t Count) {
  uint16_t Code = WriteAtOffset(File.Handle, File.StartOffset, Bytes, Count);
  if (Code == DosError::None && File.StartOffset + Count < File.OriginalSize) {
    Code = DosTruncate(File.Handle);
  }
  return Code;
}

uint16_t CloseAppendFile(AppendFile& File) {
  if (!File.Open) {
    return DosError::None;
  }
  File.Open = false;
  return DosClose(File.Handle);
}

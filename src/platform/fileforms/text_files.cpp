// Text files read a line at a time through a buffer, and text files written as CR LF
// lines through a small buffer, over the DOS file API.
#include "platform/fileforms/files.h"

namespace {

constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char EndOfFileByte = 0x1A;
// Lines are compared where they lie in the buffer when it holds many of them.
constexpr bool ScanInPlace = TextReadBufferSize >= 4096;

// How many of the Length bytes at Start come before the first Byte among them.
uint16_t RunBefore(const char* Start, uint16_t Length, char Byte) {
  const void* Found = __builtin_memchr(Start, Byte, Length);
  return Found == nullptr ? Length : static_cast<uint16_t>(static_cast<const char*>(Found) - Start);
}

// Reads the next bufferful; false at the end of the file or on an error (then in Error).
bool RefillReader(TextReader& Reader, FileError& Error) {
  uint16_t Done = 0;
  const uint16_t Code = DosRead(Reader.Handle, Reader.Buffer, sizeof Reader.Buffer, Done);
  Reader.Next = 0;
  Reader.Filled = Code == DosError::None ? Done : 0;
  Reader.EndMark = RunBefore(Reader.Buffer, Reader.Filled, EndOfFileByte);
  if (Code != DosError::None) {
    Error = MakeFileError(Code, View(Reader.Path));
    return false;
  }
  return Done > 0;
}

// Where the run of line bytes that starts at Next ends: at the next CR, LF or 1Ah, or at
// the end of what the buffer holds.
uint16_t LineRunEnd(const TextReader& Reader) {
  const char* Start = Reader.Buffer + Reader.Next;
  const auto Length = static_cast<uint16_t>(Reader.EndMark - Reader.Next);
  const uint16_t BeforeReturn = RunBefore(Start, Length, CarriageReturn);
  return static_cast<uint16_t>(Reader.Next + RunBefore(Start, BeforeReturn, LineFeed));
}

// Appends line bytes while they fit; the rest of an overlong line is dropped.
void KeepLineBytes(LineText& Line, const char* Bytes, uint32_t Count) {
  const uint32_t Room = MaxLineLength - Line.Length;
  const uint32_t Kept = Count < Room ? Count : Room;
  __builtin_memcpy(Line.Bytes + Line.Length, Bytes, Kept);
  Line.Length += Kept;
}

// True when the first Width characters of a line (all of a shorter one) equal the key.
bool KeyStartsLine(ByteView Line, ByteView Key, uint32_t Width) {
  return SameBytes(Characters(Line, 1, Width), Key);
}

// Sixteen bytes at a time, where the compiler has vectors for them.
using Block = char __attribute__((vector_size(16)));
constexpr uint32_t BlockBytes = sizeof(Block);

Block LoadBlock(const char* At) {
  Block Loaded;
  __builtin_memcpy(&Loaded, At, BlockBytes);
  return Loaded;
}

bool AnySet(Block Lanes) {
  uint64_t Halves[2];
  __builtin_memcpy(Halves, &Lanes, sizeof Halves);
  return (Halves[0] | Halves[1]) != 0;
}

// Lines can be skipped to the next that starts with the key's first two bytes when the key
// has them and holds no line end or end-of-text byte, and could match a line at all.
bool SkipsToCandidates(ByteView Key, uint32_t Width) {
  if (!ScanInPlace || Key.Length < 2 || Key.Length > Width) {
    return false;
  }
  for (uint32_t Index = 0; Index < Key.Length; ++Index) {
    const char Byte = Key.Data[Index];
    if (Byte == CarriageReturn || Byte == LineFeed || Byte == EndOfFileByte) {
      return false;
    }
  }
  return true;
}

// From At, a line start, on to the next line start whose first two bytes are the key's,
// checking sixteen places at a time. Near Mark, where sixteen places no longer fit, it
// gives the start of the line that lies there instead, which the caller reads on from.
const char* NextCandidate(const char* At, const char* Mark, ByteView Key) {
  if (At >= Mark || (At[0] == Key.Data[0] && At + 1 < Mark && At[1] == Key.Data[1])) {
    return At;
  }
  const char* Place = At + 1;  // a line starts at Place when the byte before it ends one
  for (; Place + BlockBytes + 1 <= Mark; Place += BlockBytes) {
    const Block Before = LoadBlock(Place - 1);
    const Block Lanes = ((Before == LineFeed) | (Before == CarriageReturn)) &
                        (LoadBlock(Place) == Key.Data[0]) & (LoadBlock(Place + 1) == Key.Data[1]);
    if (!AnySet(Lanes)) {
      continue;
    }
    for (uint32_t Lane = 0; Lane < BlockBytes; ++Lane) {
      if (Lanes[Lane] != 0) {
        return Place + Lane;
      }
    }
  }
  // The line that holds Place starts after the last line end before it (or at At; the LF of
  // a CR LF taken for an empty line is harmless, since no key matches one).
  const char* Start = Place;
  while (Start > At && Start[-1] != LineFeed && Start[-1] != CarriageReturn) {
    --Start;
  }
  return Start;
}

// A reader at the start of its text, with nothing read yet and no file open.
void ResetReader(TextReader& Reader, ByteView Path, bool Attached) {
  Reader.Open = false;
  Reader.Next = 0;
  Reader.Filled = 0;
  Reader.EndMark = 0;
  Reader.EndOfText = false;
  Reader.Attached = Attached;
  Assign(Reader.Path, Path);
}

}  // namespace

FileError MakeFileError(uint16_t Code, ByteView Path) {
  FileError Error;
  Error.Code = Code;
  Assign(Error.Path, Path);
  return Error;
}

FileError OpenTextReader(TextReader& Reader, ByteView Path) {
  ResetReader(Reader, Path, false);
  const uint16_t Code = DosOpen(Path, OpenAccess::Read, Reader.Handle);
  Reader.Open = Code == DosError::None;
  return MakeFileError(Code, Path);
}

FileError AttachTextReader(TextReader& Reader, FileHandle Handle, ByteView Path) {
  ResetReader(Reader, Path, true);
  Reader.Handle = Handle;
  uint32_t Position = 0;
  const uint16_t Code = DosSeek(Handle, 0, SeekOrigin::Start, Position);
  Reader.Open = Code == DosError::None;
  return MakeFileError(Code, Path);
}

bool ReadTextLine(TextReader& Reader, LineText& Line, FileError& Error) {
  Clear(Line);
  Error.Code = DosError::None;  // the path of an earlier error is left as it was
  if (!Reader.Open || Reader.EndOfText) {
    return false;
  }
  bool LineStarted = false;
  for (;;) {
    if (Reader.Next == Reader.Filled && !RefillReader(Reader, Error)) {
      Reader.EndOfText = true;
      return LineStarted && Succeeded(Error);
    }
    // The bytes up to the next CR or 1Ah in the buffer belong to the line: taken as one run.
    const uint16_t RunEnd = LineRunEnd(Reader);
    if (RunEnd > Reader.Next) {
      LineStarted = true;
      KeepLineBytes(Line, Reader.Buffer + Reader.Next, RunEnd - Reader.Next);
      Reader.Next = RunEnd;
      continue;
    }
    const char Ending = Reader.Buffer[Reader.Next++];
    if (Ending == EndOfFileByte) {
      Reader.EndOfText = true;
      return LineStarted;
    }
    if (Ending == LineFeed) {
      return true;
    }
    // A CR ends the line; an LF right after it belongs to the line end, even across a refill.
    if (Reader.Next == Reader.Filled && !RefillReader(Reader, Error)) {
      Reader.EndOfText = true;
      return Succeeded(Error);
    }
    if (Reader.Buffer[Reader.Next] == LineFeed) {
      ++Reader.Next;
    }
    return true;
  }
}

bool FindTextLine(TextReader& Reader, ByteView Key, uint32_t Width, LineText& Line,
                  FileError& Error) {
  const bool Skipping = SkipsToCandidates(Key, Width);
  for (;;) {
    // Each line that lies whole in the buffer, with the byte after its CR, is looked at there.
    // A small buffer (the DOS build's) holds too few lines for that to pay for its code.
    if (ScanInPlace) {
      const char* At = Reader.Buffer + Reader.Next;
      const char* const Mark = Reader.Buffer + Reader.EndMark;
      const char* const Filled = Reader.Buffer + Reader.Filled;
      while (!Reader.EndOfText) {
        if (Skipping) {
          // The lines between here and the next that starts like the key cannot match.
          At = NextCandidate(At, Mark, Key);
        }
        // The line ends at its first CR or LF.
        const auto Left = static_cast<uint16_t>(Mark - At);
        const uint16_t BeforeReturn = RunBefore(At, Left, CarriageReturn);
        const char* const End = At + RunBefore(At, BeforeReturn, LineFeed);
        if (End == Mark || (*End == CarriageReturn && End + 1 == Filled)) {
          break;
        }
        const ByteView Whole{At, static_cast<uint32_t>(End - At)};
        At = *End == CarriageReturn && End[1] == LineFeed ? End + 2 : End + 1;
        if (KeyStartsLine(Whole, Key, Width)) {
          Reader.Next = static_cast<uint16_t>(At - Reader.Buffer);
          Clear(Line);
          KeepLineBytes(Line, Whole.Data, Whole.Length);
          return true;
        }
      }
      Reader.Next = static_cast<uint16_t>(At - Reader.Buffer);
    }
    // A line across a refill, or the last one: read the usual way.
    if (!ReadTextLine(Reader, Line, Error)) {
      return false;
    }
    if (KeyStartsLine(View(Line), Key, Width)) {
      return true;
    }
  }
}

void CloseTextReader(TextReader& Reader) {
  if (Reader.Open && !Reader.Attached) {
    DosClose(Reader.Handle);
  }
  Reader.Open = false;
}

FileError CreateTextWriter(TextWriter& Writer, ByteView Path) {
  Writer.Used = 0;
  Writer.Attached = false;
  Assign(Writer.Path, Path);
  const uint16_t Code = DosCreate(Path, Writer.Handle);
  Writer.Open = Code == DosError::None;
  return MakeFileError(Code, Path);
}

void AttachTextWriter(TextWriter& Writer, FileHandle Handle, ByteView Path) {
  Writer.Handle = Handle;
  Writer.Open = true;
  Writer.Attached = true;
  Writer.Used = 0;
  Assign(Writer.Path, Path);
}

FileError FlushTextWriter(TextWriter& Writer) {
  if (!Writer.Open) {
    return MakeFileError(DosError::InvalidHandle, View(Writer.Path));
  }
  if (Writer.Used == 0) {
    return FileError{};
  }
  uint16_t Done = 0;
  uint16_t Code = DosWrite(Writer.Handle, Writer.Buffer, Writer.Used, Done);
  if (Code == DosError::None && Done < Writer.Used) {
    Code = DosError::DiskFull;
  }
  Writer.Used = 0;
  return MakeFileError(Code, View(Writer.Path));
}

FileError WriteTextBytes(TextWriter& Writer, ByteView Bytes) {
  if (!Writer.Open) {
    return MakeFileError(DosError::InvalidHandle, View(Writer.Path));
  }
  for (uint32_t Index = 0; Index < Bytes.Length; ++Index) {
    if (Writer.Used == sizeof Writer.Buffer) {
      const FileError Error = FlushTextWriter(Writer);
      if (!Succeeded(Error)) {
        return Error;
      }
    }
    Writer.Buffer[Writer.Used++] = Bytes.Data[Index];
  }
  return FileError{};
}

FileError WriteTextLine(TextWriter& Writer, ByteView Line) {
  const FileError Error = WriteTextBytes(Writer, Line);
  if (!Succeeded(Error)) {
    return Error;
  }
  return WriteTextBytes(Writer, View("\r\n"));
}

FileError CloseTextWriter(TextWriter& Writer) {
  if (!Writer.Open) {
    return FileError{};
  }
  FileError Error = FlushTextWriter(Writer);
  if (!Writer.Attached) {
    const uint16_t Code = DosClose(Writer.Handle);
    if (Succeeded(Error) && Code != DosError::None) {
      Error = MakeFileError(Code, View(Writer.Path));
    }
  }
  Writer.Open = false;
  return Error;
}

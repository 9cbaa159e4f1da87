// The file forms the program uses, written once over the DOS file API: text files read a
// line at a time, text files written as CR LF lines, files read and written at byte
// offsets (record files), and a text file opened for appending behind its 1Ah tail.
// Failures come back as a FileError whose Code is 0 on success.
#pragma once

#include <stdint.h>

#include "platform/dosfile.h"
#include "platform/system.h"
#include "platform/text.h"

/// The longest line a reader keeps; the rest of a longer line is read and dropped.
constexpr uint32_t MaxLineLength = 1024;
using LineText = Text<MaxLineLength>;

/// True when the operation succeeded.
constexpr bool Succeeded(const FileError& Error) {
  return Error.Code == DosError::None;
}

/// A FileError for Code (0 for success) and the path as the program formed it.
FileError MakeFileError(uint16_t Code, ByteView Path);

/// A text file open for reading. A line runs to a CR or an LF; CR LF is one line end; a 1Ah
/// byte ends the text; a last line without a line end still counts.
// Bytes a reader takes from its file at a time. Large on the host, where big node lists
// are read quickly with few calls: the most whole 512-byte sectors that a 16-bit count
// holds, since reads of whole pages copy fastest. The DOS build sets it small to spare its
// 64 KB.
#ifndef KALMEX_TEXT_READ_BUFFER
#define KALMEX_TEXT_READ_BUFFER 65024
#endif
constexpr uint16_t TextReadBufferSize = KALMEX_TEXT_READ_BUFFER;

struct TextReader {
  FileHandle Handle = 0;
  bool Open = false;
  PathText Path;
  char Buffer[TextReadBufferSize] = {};
  uint16_t Next = 0;
  uint16_t Filled = 0;
  uint16_t EndMark = 0;  // the first 1Ah byte in the buffer, or Filled when it holds none
  bool EndOfText = false;
  bool Attached = false;  // reads a handle of another owner, who closes it
};

/// Opens a text file for reading.
FileError OpenTextReader(TextReader& Reader, ByteView Path);
/// Reads an already open handle from the start of its file. The reader does not own the
/// handle: CloseTextReader then leaves it open for its owner.
FileError AttachTextReader(TextReader& Reader, FileHandle Handle, ByteView Path);
/// Reads the next line into Line; gives false at the end of the text or on an error,
/// which then is in Error (Error.Code stays 0 at a plain end).
bool ReadTextLine(TextReader& Reader, LineText& Line, FileError& Error);
/// Reads on to the first line whose first Width characters (all of a shorter line) equal
/// Key, and gives it in Line; false when no line does, or on an error (then in Error). The
/// lines before it are compared where they lie in the buffer, never copied.
bool FindTextLine(TextReader& Reader, ByteView Key, uint32_t Width, LineText& Line,
                  FileError& Error);
/// Closes the file (nothing happens when it is not open; an attached reader's handle stays
/// open).
void CloseTextReader(TextReader& Reader);

/// A text file open for writing lines, each followed by CR LF; no end-of-file byte.
struct TextWriter {
  FileHandle Handle = 0;
  bool Open = false;
  PathText Path;
  char Buffer[512] = {};
  uint16_t Used = 0;
  bool Attached = false;  // writes on a handle of another owner, who closes it
};

/// Creates (or empties) a text file for writing.
FileError CreateTextWriter(TextWriter& Writer, ByteView Path);
/// Writes on an already open handle from its current position. The writer does not own the
/// handle: CloseTextWriter then only writes out what is buffered, and the owner closes it.
void AttachTextWriter(TextWriter& Writer, FileHandle Handle, ByteView Path);
/// Writes one line followed by CR LF.
FileError WriteTextLine(TextWriter& Writer, ByteView Line);
/// Writes bytes as they are (no line end).
FileError WriteTextBytes(TextWriter& Writer, ByteView Bytes);
/// Writes out what is buffered without closing.
FileError FlushTextWriter(TextWriter& Writer);
/// Writes out what is buffered and closes the file (an attached writer's handle stays open).
/// The file is closed even when the last write fails; the first error is given.
FileError CloseTextWriter(TextWriter& Writer);

/// A file read and written at byte offsets: the form of 128-byte record files.
struct RecordFile {
  FileHandle Handle = 0;
  bool Open = false;
  PathText Path;
  uint32_t Size = 0;  // length in bytes when opened; its user keeps it up to date
};

/// Opens a file for reading and writing; a missing file is created empty.
FileError OpenRecordFile(RecordFile& File, ByteView Path);
/// Reads exactly Count bytes at Offset (a short file is GeneralFailure).
uint16_t ReadAtOffset(FileHandle Handle, uint32_t Offset, void* Buffer, uint16_t Count);
/// Writes exactly Count bytes at Offset (a short write is DiskFull).
uint16_t WriteAtOffset(FileHandle Handle, uint32_t Offset, const void* Buffer, uint16_t Count);
/// Cuts the file to Size bytes.
uint16_t CutAtOffset(FileHandle Handle, uint32_t Size);

/// A text file appended to behind its 1Ah tail. OpenAppendFile finds where the new text
/// begins and keeps the bytes from there to the old end, so that a journal can put them
/// back; a file that is not there yet is made only when the text is written.
struct AppendFile {
  FileHandle Handle = 0;
  bool Open = false;
  PathText Path;
  bool Existed = false;       // the file was there when opened
  uint32_t OriginalSize = 0;  // its length then (0 when it was not there)
  uint32_t StartOffset = 0;   // where the new text begins
  char SavedTail[128] = {};   // the bytes from StartOffset to OriginalSize
  uint16_t SavedTailLength = 0;
};

/// Opens an existing file for reading and writing and places the position where the new text
/// begins: at the first 1Ah among its last 128 bytes, or else at its end. A missing file in
/// an existing folder is no error: Existed is then false and nothing is open.
FileError OpenAppendFile(AppendFile& File, ByteView Path);
/// Makes the file when it was not there (FileExists when another program made it since);
/// nothing happens when it is open. Gives the DOS code; the path is File.Path.
uint16_t CreateAppendFile(AppendFile& File);
/// Writes the new text in one call where it begins and cuts off old bytes beyond it. Gives
/// the DOS code; the path is File.Path.
uint16_t WriteAppendText(AppendFile& File, const void* Bytes, uint16_t Count);
/// Closes the file (nothing happens when none is open); gives the DOS code.
uint16_t CloseAppendFile(AppendFile& File);

// The answer file that the DOS test programs leave for their scripts: one text written
// whole to a new file.
#pragma once

#include "platform/dosfile.h"

/// Creates the file and writes the text to it; false when it cannot be created.
inline bool WriteAnswerFile(ByteView Path, ByteView Answer) {
  FileHandle Handle = 0;
  if (DosCreate(Path, Handle) != DosError::None) {
    return false;
  }
  uint16_t Done = 0;
  DosWrite(Handle, Answer.Data, static_cast<uint16_t>(Answer.Length), Done);
  DosClose(Handle);
  return true;
}

// The BBS settings: what the program learns from the BBS package's gt.cnf, SCHEDULE.BBS,
// SYSOP.BBS and NODELIST.BBS in its home folder.
#pragma once

#include <stdint.h>

#include "platform/system.h"
#include "platform/text.h"

/// A value read from a BBS file.
using SettingText = Text<256>;

/// What the run knows of the board: HomeDir from GTPATH, the rest read from its files.
struct BbsSettings {
  PathText HomeDir;
  PathText MessageAreaDir;
  SettingText NodeAddress;
  SettingText BoardName;
  SettingText Location;
  SettingText SysopName;
  SettingText RecipientName;
};

/// Fills MessageAreaDir, NodeAddress, BoardName, Location and SysopName from the files in
/// HomeDir (what no file gives stays empty); stops the run when a file cannot be opened or
/// read, or when HomeDir is too long to form a file's path.
void ReadBbsSettings(BbsSettings& Settings);
/// Fills RecipientName through a second, stricter reading of SCHEDULE.BBS and a search of
/// NODELIST.BBS; stops the run as ReadBbsSettings does.
void LookUpRecipient(BbsSettings& Settings);

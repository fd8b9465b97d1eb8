// The program's exit statuses (the shell sees the low 8 bits: 254, 253, 245, ...).
#pragma once

#include "convert/glyph_status.h"

enum ExitStatus : int {
  kExitOk = 0,
  kExitOutOfMemory = -1,                   // 255
  kExitGlyphsMissing = kGlyphFileMissing,  // 254
  kExitGlyphsDamaged = kGlyphFileDamaged,  // 253
  kExitUsage = -11,                        // 245
  kExitNoAccess = -12,                     // 244
  kExitUnreadable = -13,                   // 243
  kExitUnsaved = -14,                      // 242
};

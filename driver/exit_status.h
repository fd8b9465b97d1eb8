// The program's exit statuses (the shell sees the low 8 bits: 254, 253, 245, ...).
#pragma once

enum ExitStatus : int {
  kExitOk = 0,
  kExitOutOfMemory = -1,    // 255
  kExitGlyphsMissing = -2,  // 254
  kExitGlyphsDamaged = -3,  // 253
  kExitUsage = -11,         // 245
  kExitNoAccess = -12,      // 244
  kExitUnreadable = -13,    // 243
  kExitUnsaved = -14,       // 242
};

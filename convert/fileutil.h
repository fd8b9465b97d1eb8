// Small path helpers for finding the glyph data file.
#pragma once

// 1 when the path names a regular file that can be opened for binary reading, else 0.
int fexists(const char* path);
// Appends name to path, in place, with this platform's separator between them unless
// path already ends in one. An empty path stays empty before the name (the current
// directory). The caller provides the room.
void tackon(char* path, const char* name);
// Turns every separator of the other style into this platform's (on POSIX a backslash is
// an ordinary file-name character, so nothing changes there).
void dos_slash(char* path);

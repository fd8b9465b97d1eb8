// Writing a file so that nothing the user had is lost on the way.
#pragma once

#include <cstdio>
#include <functional>

// Writes the file through write (0 on success). An existing regular file (a symlink is
// followed to it) is replaced at once and whole: the bytes go to a new file beside it,
// which takes the old one's permission bits and is renamed over it once written and
// closed; a read-only one is left alone. Any other existing file (a device, a FIFO) is
// written in place. 0, or -1 with the old file as it was.
int replace_file(const char* path, const std::function<int(FILE*)>& write);

// True when the path names the file that is open as the stream, or the one at the other
// path (the same device and inode: hard links and symlinks count).
bool names_open_file(const char* path, FILE* stream);
bool names_same_file(const char* path, const char* other);

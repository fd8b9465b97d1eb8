// Writing a file so that nothing the user had is lost on the way.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

// Writes the file through write, which must put exactly size bytes into the stream (0 on
// success). 0, or -1 with the old file as it was.
//
// An existing regular file (a symlink is followed to it, a dangling one to the file it
// names) is replaced at once and whole: the bytes go to a new file beside it, flushed to
// the disk, which takes the old one's permission bits, owner and group (as far as the
// process may set them) and is renamed over it; the folder is flushed after. A file with
// no write permission, for this user or for anyone, is left alone. Where its folder takes
// no new file, or refuses the rename (a sticky folder), the file is written in place,
// once the room for the new text is reserved, so that a full disk changes nothing. Any
// other existing file (a device, a FIFO) is written in place. The name of an open stream
// (/dev/stdout, /dev/fd/N) is written into that stream as it stands, appended after `>>`.
//
// The asynchronous signals that end the process are held back while the file is written;
// a processor fault on the way removes the new file (remove_unfinished_save).
int replace_file(const char* path, size_t size, const std::function<int(FILE*)>& write);

// Async-signal-safe: removes the new file of a save under way, if there is one.
void remove_unfinished_save();

// True when the path names the file that is open as the stream or the one at the other
// path (the same device and inode: hard links and symlinks count).
bool names_an_input(const char* path, FILE* stream, const char* other);

// Writing a file so that nothing the user had is lost on the way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>

// A file a save must never take the place of: its device and inode (hard links and
// symlinks to it count as the same file).
struct FileIdentity {
  dev_t _device = 0;
  ino_t _inode = 0;
};
// The file open as the stream, or at the path; false when it cannot be told.
bool identity_of(FILE* stream, FileIdentity& identity);
bool identity_of(const char* path, FileIdentity& identity);

// replace_file's result when the path leads to one of the files it must keep.
constexpr int kSaveWouldReplaceAnInput = -2;

// Writes the file through write, which must put exactly size bytes into the stream (0 on
// success). 0; -1 with errno saying why; or kSaveWouldReplaceAnInput: the old file as it was.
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
// Whatever the path leads to is compared with the files to keep where the save would write
// it, however long the path.
//
// The asynchronous signals that end the process are held back while the file is written;
// a processor fault on the way removes the new file (remove_unfinished_save). A FIFO that
// nobody reads yet is waited for with those signals free.
int replace_file(const char* path, size_t size, const std::function<int(FILE*)>& write,
                 std::span<const FileIdentity> keep = {});

// Async-signal-safe: removes the new file of a save under way, if there is one.
void remove_unfinished_save();

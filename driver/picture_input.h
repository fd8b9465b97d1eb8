// The picture's stream: the file by name, or the standard input for "-", its first bytes
// looked at to tell a file that is plainly no GIF file.
#pragma once

#include <cstdio>
#include <string>

struct PictureInput {
  FILE* file = nullptr;    // the file itself (null: it could not be opened, errno in error)
  FILE* stream = nullptr;  // what the reader reads: the file, rewound, or (a pipe) a stream
                           // that gives its first bytes again and then the rest of it
  int error = 0;
  const char* other_format = nullptr;  // what the file is, when it is plainly no GIF file
};

// Opens the picture for binary reading through buffer (size bytes): a folder cannot be one
// (EISDIR). The streams are closed by close_picture.
PictureInput open_picture(const std::string& name, char* buffer, size_t size);
// Looks at its first bytes (waiting for no more than a few of them): sets other_format, and
// the stream the reader reads.
void look_at_start(PictureInput& input);
void close_picture(PictureInput& input);

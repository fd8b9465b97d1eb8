// The text image: one character for each cell of the picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "convert/output/file_replace.h"

class ASCII_Img {
 public:
  char* _text;  // _width * _height characters, line after line, no terminators
  int32_t _width;
  int32_t _height;
  bool _lf = false;  // lines end in LF alone, not CR LF

  ASCII_Img(long columns, long lines);
  ~ASCII_Img() { delete[] _text; }
  ASCII_Img(const ASCII_Img&) = delete;
  ASCII_Img& operator=(const ASCII_Img&) = delete;

  // One line of the grid per text line, each ending in CR LF (LF alone with _lf): 0, or -1
  // when a write failed.
  int write(FILE* stream) const;
  // What write writes, and how many bytes that is.
  std::string bytes() const;
  size_t size() const;
  // Writes the grid into the file, replacing an existing one whole (see replace_file), but
  // never one of the files to keep: 0, or replace_file's failure, the old file then as it was.
  int save(const char* path, std::span<const FileIdentity> keep = {}) const;
};

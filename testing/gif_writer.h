// Writes GIF files with giflib, for the tests, the benchmarks and the example pictures.
// The program itself reads GIF files without it.
#pragma once

#include <array>
#include <string>
#include <vector>

struct GifPicture {
  int _width = 0;
  int _height = 0;
  int _colors = 2;  // palette entries, a power of two from 2 to 256; decides the code size
  bool _interlaced = false;
  std::vector<unsigned char> _pixels;  // _width * _height indices, top row first
  // The palette, red, green, blue; empty: a grey ramp from black to white.
  std::vector<std::array<unsigned char, 3>> _palette;
  int _transparent = -1;  // declared by a graphic control extension when 0 or more
};

// False (with a reason in error) when giflib refuses.
bool write_gif(const std::string& path, const GifPicture& picture, std::string* error = nullptr);
// The same, into memory.
bool encode_gif(const GifPicture& picture, std::vector<unsigned char>& bytes);

/*
 * Turns a grid of characters into text with line ends, for a stream, a string or a file; the
 * writing, the string and the byte count each apply _lf on their own, so they must change
 * together.
 */
#include "convert/aimg.h"

// The characters start uninitialised, so the whole grid must be filled before it is written.
ASCII_Img::ASCII_Img(long columns, long lines)
    : _text(new char[static_cast<size_t>(columns) * static_cast<size_t>(lines)]),
      _width(static_cast<int32_t>(columns)),
      _height(static_cast<int32_t>(lines)) {}

int ASCII_Img::write(FILE* stream) const {
  const auto width = static_cast<size_t>(_width);
  for (int32_t line = 0; line < _height; ++line) {
    if (width > 0 && std::fwrite(_text + static_cast<size_t>(line) * width, 1, width, stream) != width) return -1;
    if (_lf ? std::fputc('\n', stream) == EOF : std::fwrite("\r\n", 1, 2, stream) != 2) return -1;
  }
  return 0;
}

// For 80 columns and 25 lines: 25 * (80 + 2) = 2050 bytes with CR LF, 2025 with LF.
size_t ASCII_Img::size() const { return static_cast<size_t>(_height) * (static_cast<size_t>(_width) + (_lf ? 1 : 2)); }

std::string ASCII_Img::bytes() const {
  std::string out;
  out.reserve(size());
  const auto width = static_cast<size_t>(_width);
  for (int32_t line = 0; line < _height; ++line) {
    out.append(_text + static_cast<size_t>(line) * width, width);
    out += _lf ? "\n" : "\r\n";
  }
  return out;
}

int ASCII_Img::save(const char* path, std::span<const FileIdentity> keep) const {
  return replace_file(
      path, size(), [this](FILE* file) { return write(file); }, keep);
}

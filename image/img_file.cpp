// The stored form of an image:
//
//   offset 0   width        int32, little-endian
//   offset 4   height       int32, little-endian
//   offset 8   colour count int32, little-endian
//   offset 12  width * height pixel bytes, top row first
//   then       colour count * 3 bytes: red, green, blue of each palette entry
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "image/img.h"

namespace {

bool read_int32(FILE* stream, int32_t& value) {
  unsigned char b[4];
  if (std::fread(b, 4, 1, stream) != 1) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool write_int32(FILE* stream, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return std::fwrite(b, 4, 1, stream) == 1;
}

// Bytes left in a seekable stream, or -1 when it cannot tell.
long long bytes_left(FILE* stream) {
  const long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return end < here ? -1 : end - here;
}

}  // namespace

int ImgColor::read(FILE* stream) {
  if (std::fread(&_red, 1, 1, stream) != 1) return 1;
  if (std::fread(&_green, 1, 1, stream) != 1) return 2;
  if (std::fread(&_blue, 1, 1, stream) != 1) return 3;
  return 0;
}

int ImgColor::write(FILE* stream) const {
  if (std::fwrite(&_red, 1, 1, stream) != 1) return 1;
  if (std::fwrite(&_green, 1, 1, stream) != 1) return 2;
  if (std::fwrite(&_blue, 1, 1, stream) != 1) return 3;
  return 0;
}

int Img::read(FILE* stream) {
  clear();
  int32_t width, height, num_colors;
  if (!read_int32(stream, width)) return kImgWidthMissing;
  if (!read_int32(stream, height)) return kImgHeightMissing;
  if (!read_int32(stream, num_colors)) return kImgColorCountMissing;
  if (width < 0 || height < 0 || num_colors < 0) return kImgBadHeader;

  // A damaged header must not make us allocate what the file cannot fill.
  const unsigned long long pixel_bytes =
      static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
  const long long left = bytes_left(stream);
  if (left >= 0) {
    if (pixel_bytes > static_cast<unsigned long long>(left)) return kImgPixelsShort;
    if (3ULL * static_cast<unsigned long long>(num_colors) > static_cast<unsigned long long>(left) - pixel_bytes)
      return kImgPaletteShort;
  }

  resize(width, height, num_colors);
  if (std::fread(_pixels, 1, pixel_count(), stream) != pixel_count()) return kImgPixelsShort;
  for (int32_t i = 0; i < _num_colors; ++i)
    if (_palette[i].read(stream) != 0) return kImgPaletteShort;
  return kImgOk;
}

int Img::write(FILE* stream) const {
  if (!write_int32(stream, _width)) return kImgWidthMissing;
  if (!write_int32(stream, _height)) return kImgHeightMissing;
  if (!write_int32(stream, _num_colors)) return kImgColorCountMissing;
  if (pixel_count() > 0 && std::fwrite(_pixels, 1, pixel_count(), stream) != pixel_count()) return kImgPixelsShort;
  for (int32_t i = 0; i < _num_colors; ++i)
    if (_palette[i].write(stream) != 0) return kImgPaletteShort;
  return kImgOk;
}

int Img::load(const char* path) {
  // Only a regular file, read whole at once and taken apart in memory: a FIFO would block
  // the open, and a stream's look ahead (how many bytes are left) would read the file twice.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return kImgCannotOpen;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kImgCannotOpen;
  }
  // As large as the file was when it was opened: a file that grows meanwhile is read so far.
  std::vector<unsigned char> bytes(std::max<size_t>(static_cast<size_t>(st.st_size), 1));
  size_t got = 0;
  while (got < static_cast<size_t>(st.st_size)) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return kImgCannotOpen;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got == 0) return kImgWidthMissing;  // as reading an empty stream finds
  FILE* file = fmemopen(bytes.data(), got, "rb");
  if (!file) return kImgCannotOpen;
  const int result = read(file);
  std::fclose(file);
  return result;
}

int Img::save(const char* path) const {
  FILE* file = std::fopen(path, "wb");
  if (!file) return kImgCannotOpen;
  int result = write(file);
  // Data still in the stream's buffer is written only now; losing it is a failure too.
  if (std::fclose(file) != 0 && result == kImgOk) result = kImgNotFlushed;
  return result;
}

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

#include "image/img.h"
#include "platform/unique_fd.h"

namespace {

constexpr size_t kHeaderBytes = 12;

int32_t int32_at(const unsigned char* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

struct Header {
  int32_t width = 0, height = 0, num_colors = 0;
};

// The header in the first `got` bytes, when they hold one whose pixels and palette fit in the
// `left` bytes after it (left < 0: not known): a damaged header must not make us allocate
// what the file cannot fill.
int parse_header(const unsigned char* bytes, size_t got, long long left, Header& header) {
  if (got < 4) return kImgWidthMissing;
  if (got < 8) return kImgHeightMissing;
  if (got < kHeaderBytes) return kImgColorCountMissing;
  header = {int32_at(bytes), int32_at(bytes + 4), int32_at(bytes + 8)};
  if (header.width < 0 || header.height < 0 || header.num_colors < 0) return kImgBadHeader;
  const unsigned long long pixel_bytes =
      static_cast<unsigned long long>(header.width) * static_cast<unsigned long long>(header.height);
  if (left >= 0) {
    if (pixel_bytes > static_cast<unsigned long long>(left)) return kImgPixelsShort;
    if (3ULL * static_cast<unsigned long long>(header.num_colors) > static_cast<unsigned long long>(left) - pixel_bytes)
      return kImgPaletteShort;
  }
  return kImgOk;
}

// Up to n bytes, fewer only at the end of the file; -1 when reading fails.
ssize_t read_fully(int fd, void* into, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, static_cast<unsigned char*>(into) + got, n - got);
    if (r == 0) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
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

// What follows the header, into the image already sized for it.
int read_pixels_and_palette(int fd, Img& img) {
  const ssize_t pixels = read_fully(fd, img._pixels, img.pixel_count());
  if (pixels < 0) return kImgCannotOpen;
  if (static_cast<size_t>(pixels) != img.pixel_count()) return kImgPixelsShort;
  unsigned char rgb[3 * 256];
  for (int32_t i = 0; i < img._num_colors;) {
    const int32_t colors = std::min<int32_t>(img._num_colors - i, 256);
    const ssize_t got = read_fully(fd, rgb, 3 * static_cast<size_t>(colors));
    if (got < 0) return kImgCannotOpen;
    if (got != 3 * colors) return kImgPaletteShort;
    for (int32_t c = 0; c < colors; ++c, ++i) img._palette[i] = {rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]};
  }
  return kImgOk;
}

}  // namespace

const char* img_result_text(int result) {
  switch (result) {
    case kImgOk:
      return "ok";
    case kImgWidthMissing:
      return "the width is missing";
    case kImgHeightMissing:
      return "the height is missing";
    case kImgColorCountMissing:
      return "the colour count is missing";
    case kImgPixelsShort:
      return "the pixels are cut short";
    case kImgPaletteShort:
      return "the palette is cut short";
    case kImgBadHeader:
      return "a negative width, height or colour count";
    case kImgNotFlushed:
      return "the file could not be closed with all its bytes";
    case kImgCannotOpen:
      return "the file cannot be opened";
    default:
      return "unknown result";
  }
}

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
  unsigned char header[kHeaderBytes];
  const size_t got = std::fread(header, 1, kHeaderBytes, stream);
  Header h;
  if (const int result = parse_header(header, got, bytes_left(stream), h); result != kImgOk) return result;
  resize(h.width, h.height, h.num_colors);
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
  // Only a regular file, read straight into the image: a FIFO would block the open, and a
  // stream's look ahead (how many bytes are left) would read the file twice. A file that
  // cannot be opened or read leaves errno saying why.
  const UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return kImgCannotOpen;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return kImgCannotOpen;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return kImgCannotOpen;
  }
  unsigned char header[kHeaderBytes];
  const ssize_t got = read_fully(fd.get(), header, kHeaderBytes);
  if (got < 0) return kImgCannotOpen;
  clear();
  // As large as the file was when it was opened: a file that grows meanwhile is read so far.
  const long long left = std::max<long long>(st.st_size, got) - got;
  Header h;
  int result = parse_header(header, static_cast<size_t>(got), left, h);
  if (result == kImgOk) {
    resize(h.width, h.height, h.num_colors);
    result = read_pixels_and_palette(fd.get(), *this);
  }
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

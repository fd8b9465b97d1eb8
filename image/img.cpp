#include "image/img.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHuge = size_t{2} << 20;

// A picture of half a megabyte or more is touched page by page as it is decoded, and the
// kernel faults and clears it in pages of 2 MiB in a fraction of the time it takes in pages
// of 4 KiB. So it gets a mapping of its own: whole huge pages, aligned to them, asked to be
// made of them (where the kernel has none, it is made of small pages). Null when there is
// no room.
unsigned char* mapped_zeroes(size_t count, size_t& mapped) {
  const size_t length = (count + kHuge - 1) & ~(kHuge - 1);
  void* p = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
  if (aligned > start) munmap(p, aligned - start);
  if (const size_t after = start + kHuge - aligned) munmap(reinterpret_cast<void*>(aligned + length), after);
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  mapped = length;
  return reinterpret_cast<unsigned char*>(aligned);
}

// Zeroed pixels: a large picture comes from fresh zero pages, so rows that are never
// written cost no memory and clearing costs nothing. Exhausted memory goes where operator
// new sends it.
unsigned char* zeroed_pixels(size_t count, size_t& mapped) {
  mapped = 0;
  for (;;) {
    if (count >= kHuge / 4)
      if (auto* p = mapped_zeroes(count, mapped)) return p;
    if (auto* p = static_cast<unsigned char*>(std::calloc(count ? count : 1, 1))) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void Img::clear() {
  if (_mapped)
    munmap(_pixels, _mapped);
  else
    std::free(_pixels);
  _pixels = nullptr;
  _mapped = 0;
  delete[] _palette;
  _palette = nullptr;
  _height = 0;
  _width = 0;
  _num_colors = 0;
}

void Img::resize(int32_t w, int32_t h, int32_t n) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  n = std::max(n, 0);
  const size_t new_width = static_cast<size_t>(w);
  // Zeroed, so that rows a short GIF never reaches are background, not leftovers.
  size_t mapped;
  auto* pixels = zeroed_pixels(new_width * static_cast<size_t>(h), mapped);
  auto* palette = new ImgColor[static_cast<size_t>(n)];

  if (_pixels) {
    const size_t keep_width = static_cast<size_t>(std::min(w, _width));
    const int32_t keep_rows = std::min(h, _height);
    for (int32_t y = 0; y < keep_rows; ++y)
      std::memcpy(pixels + static_cast<size_t>(y) * new_width,
                  _pixels + static_cast<size_t>(y) * static_cast<size_t>(_width), keep_width);
  }
  if (_palette) std::copy_n(_palette, std::min(n, _num_colors), palette);

  clear();
  _width = w;
  _height = h;
  _pixels = pixels;
  _mapped = mapped;
  _num_colors = n;
  _palette = palette;
}

#include "image/img.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A large picture is touched page by page as it is decoded: in pages of 2 MiB the kernel
// faults and clears it in a fraction of the time. Only the whole huge pages inside the block
// are asked for; where the kernel has none, nothing changes.
void prefer_huge_pages(void* p, size_t count) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (count < 4 * kHuge) return;
  const auto begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(p) + count) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Zeroed pixels straight from the allocator: a large picture comes from fresh zero pages,
// so rows that are never written cost no memory and clearing costs nothing. Exhausted
// memory goes where operator new sends it.
unsigned char* zeroed_pixels(size_t count) {
  for (;;) {
    if (auto* p = static_cast<unsigned char*>(std::calloc(count ? count : 1, 1))) {
      prefer_huge_pages(p, count);
      return p;
    }
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void Img::clear() {
  std::free(_pixels);
  _pixels = nullptr;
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
  auto* pixels = zeroed_pixels(new_width * static_cast<size_t>(h));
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
  _num_colors = n;
  _palette = palette;
}

#include "platform/zero_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kHuge = size_t{2} << 20;

// Half a megabyte or more is touched page by page as it is written, and the kernel faults
// and clears it in pages of 2 MiB in a fraction of the time it takes in pages of 4 KiB. So
// it gets a mapping of its own: whole huge pages, aligned to them, asked to be made of them
// (where the kernel has none, it is made of small pages). Null when there is no room.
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

}  // namespace

unsigned char* zeroed_bytes(size_t count, size_t& mapped) {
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

void free_zeroed(unsigned char* bytes, size_t mapped) {
  if (!bytes) return;
  if (mapped)
    munmap(bytes, mapped);
  else
    std::free(bytes);
}

// Where a large static buffer goes.
#pragma once

// After every small static variable (in the large-data section, which follows .bss), so
// that the small ones share a few pages rather than each sharing one with the edge of a
// buffer: a run touches fewer fresh pages, each of which costs a fault. The sanitizers'
// builds keep the buffers where they were, so that their bounds stay watched.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(QUILLTEX_SHADOW_MEMORY)
#define QUILLTEX_LARGE_STATIC [[gnu::section(".lbss")]]
#else
#define QUILLTEX_LARGE_STATIC
#endif

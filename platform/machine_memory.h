// How much memory this machine could give a run at most.
#pragma once

#include <cstddef>

// Its memory and swap, or less where the process's address space is limited (ulimit -v).
size_t machine_memory();

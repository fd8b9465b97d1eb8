// The conversion driver's pure helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Whole seconds from start to end; 0 for a clock that stepped back.
int64_t elapsed_seconds(time_t start, time_t end);

// "H hours, MM minutes, SS seconds" for the final report.
void format_time_taken(int64_t elapsed_seconds, char* buffer, size_t size);

// The conversion driver's pure helpers.
#pragma once

#include <cstddef>

// "H hours, MM minutes, SS seconds" for the final report.
void format_time_taken(long elapsed_seconds, char* buffer, size_t size);

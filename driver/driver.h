// What the conversion driver shares with the rest of the program, and its pure helpers.
#pragma once

#include <cstddef>
#include <cstdint>

// The program's one-line title: title line 1 and the title of every message box.
extern const char kBanner[];
extern const char kPressReturn[];
extern const char default_homedir[];
// The home directory, where the glyph data file is looked for; set once at start-up.
extern const char* homedir;

// The next multiples of the 8 x 14 character cell.
void round_to_cells(int32_t width, int32_t height, int32_t& cell_width, int32_t& cell_height);

// "H hours, MM minutes, SS seconds" for the final report.
void format_time_taken(long elapsed_seconds, char* buffer, size_t size);

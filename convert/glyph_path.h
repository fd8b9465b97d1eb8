// Where the glyph data file is.
#pragma once

#include <string>

extern const char default_homedir[];
// The home directory, where the glyph data file is looked for; set once at start-up.
extern const char* homedir;

// The home directory's "Quilltex.dat". When the home directory is the default one and
// holds no such file, the installed copy is used instead (beside the executable, then
// in the data directory of the installation it belongs to) if there is one.
std::string glyph_file_path();

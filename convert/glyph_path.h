// Where the glyph data file is.
#pragma once

#include <string>

// The home directory's "Quilltex.dat". When the home directory is the default one and
// holds no such file, the installed copy is used instead (beside the executable, then
// in the installation's data directory) if there is one.
std::string glyph_file_path();

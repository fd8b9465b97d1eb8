// The opt-in settings read from the environment at start-up, beside QuilltexDir.
#pragma once

#include <string>

#include "convert/picture/picture_settings.h"

// Reads QuilltexInk and QuilltexColumns (null: unset). False, with the box line that says
// what the variable accepts in error, for a value that is not understood.
bool parse_settings(const char* ink, const char* columns, PictureSettings& settings, std::string& error);

// What title line 2 shows of the settings in force ("Ink: dark \xFA 120 columns"); empty
// when neither variable is set.
std::string settings_title(const char* ink, const char* columns, const PictureSettings& settings);

// How code page 437 characters are shown on a terminal.
#pragma once

#include <string>

// The Unicode code point that shows a code page 437 character (0 shows as a blank,
// 1 to 31 and 127 as the PC's graphic symbols).
char32_t cp437_to_unicode(unsigned char ch);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);
// A plain ASCII stand-in for terminals without UTF-8: box lines, shades and the rest.
char cp437_to_ascii(unsigned char ch);

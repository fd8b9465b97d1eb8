// How code page 437 characters are shown on a terminal.
#pragma once

#include <string>

// The Unicode code point that shows a code page 437 character (0 shows as a blank,
// 1 to 31 and 127 as the PC's graphic symbols).
char32_t cp437_to_unicode(unsigned char ch);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);
// Whether the environment's locale (LANG, LC_ALL, LC_CTYPE) writes UTF-8.
bool locale_is_utf8();
// A line of code page 437 text for standard error: in UTF-8 every byte but printable ASCII
// as its glyph; otherwise every byte but printable ASCII as '?'. No byte acts on the
// terminal.
std::string printable_line(const char* text, bool utf8);
// A text from the user (a file name, a path) in code page 437 for the grid: in UTF-8 each
// character code page 437 has becomes that character, and any other character, and every
// byte that is not UTF-8, one '?'; ASCII and control bytes stay. Otherwise the bytes stay.
std::string user_text_for_display(const char* text, bool utf8);
// A plain ASCII stand-in for terminals without UTF-8: box lines, shades and the rest.
char cp437_to_ascii(unsigned char ch);

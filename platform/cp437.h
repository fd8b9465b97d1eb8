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
// The text with its control bytes (1 to 31, 127) as the display shows them, their code
// page 437 glyphs in UTF-8, or '?' without UTF-8, so that no byte acts on the terminal.
std::string printable_line(const char* text, bool utf8);
// A plain ASCII stand-in for terminals without UTF-8: box lines, shades and the rest.
char cp437_to_ascii(unsigned char ch);

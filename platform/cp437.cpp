#include "platform/cp437.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// Code points of 0x00 to 0x1F, then 0x7F to 0xFF.
constexpr char16_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                               0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                               0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char16_t kHigh[129] = {
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF,
    0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1,
    0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593,
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5,
    0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264,
    0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t cp437_to_unicode(unsigned char ch) {
  if (ch < 0x20) return kLow[ch];
  if (ch < 0x7F) return ch;
  return kHigh[ch - 0x7F];
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char cp437_to_ascii(unsigned char ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
  switch (ch) {
    case 0x00:
    case 0xFF:
      return ' ';
    case 0xB0:
      return '.';
    case 0xB1:
      return ':';
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return '#';
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xC4:
      return '-';
    case 0xCD:
      return '=';
    default:
      break;
  }
  if (ch >= 0xB4 && ch <= 0xDA) return '+';  // corners and junctions of the box lines
  return '?';
}

bool locale_is_utf8() {
  // The locale setlocale would take: the first of LC_ALL, LC_CTYPE and LANG that is set and
  // not empty. Its character set is the part after the dot, up to a modifier ("@euro");
  // read from the name, so that no locale data has to be loaded to know it.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  const char* dot = name ? std::strchr(name, '.') : nullptr;
  if (!dot) return false;  // C, POSIX, or a locale of its language's old character set
  std::string codeset;
  for (const char* c = dot + 1; *c && *c != '@'; ++c)
    if (*c != '-' && *c != '_') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return codeset == "utf8";
}

std::string printable_line(const char* text, bool utf8) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    const auto ch = static_cast<unsigned char>(*p);
    if (ch >= 32 && ch < 127) {
      out += *p;
    } else if (utf8) {
      append_utf8(out, cp437_to_unicode(ch));
    } else {
      // Not even the locale's own: 0x9B opens a control sequence on terminals of 8-bit controls.
      out += '?';
    }
  }
  return out;
}

namespace {

// The code page 437 character that shows a code point, or -1.
int unicode_to_cp437(char32_t cp) {
  static const std::unordered_map<char32_t, unsigned char> table = [] {
    std::unordered_map<char32_t, unsigned char> t;
    for (int ch = 255; ch >= 1; --ch)
      t[cp437_to_unicode(static_cast<unsigned char>(ch))] = static_cast<unsigned char>(ch);
    return t;
  }();
  const auto found = table.find(cp);
  return found == table.end() ? -1 : found->second;
}

// The code point of the UTF-8 sequence at p (n bytes left), and its length; 0 when the
// bytes there are not a whole, shortest, valid sequence.
size_t decode_utf8(const unsigned char* p, size_t n, char32_t& cp) {
  const unsigned char lead = p[0];
  size_t length;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string user_text_for_display(const char* text, bool utf8) {
  if (!utf8) return text;
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  while (n > 0) {
    if (p[0] < 0x80) {  // ASCII, control bytes too, as they are
      out += static_cast<char>(p[0]);
      ++p, --n;
      continue;
    }
    char32_t cp;
    const size_t length = decode_utf8(p, n, cp);
    if (length == 0) {
      out += '?';
      ++p, --n;
      continue;
    }
    const int ch = unicode_to_cp437(cp);
    out += ch < 0 ? '?' : static_cast<char>(ch);
    p += length, n -= length;
  }
  return out;
}

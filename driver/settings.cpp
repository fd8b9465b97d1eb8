#include "driver/settings.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "convert/ink_plan.h"

namespace {

constexpr int32_t kMaxColumns = 8192;

bool set(const char* value) { return value && *value; }

}  // namespace

bool parse_settings(const char* ink, const char* columns, PictureSettings& settings, std::string& error) {
  settings = PictureSettings();
  if (set(ink)) {
    const ModeRow* found = nullptr;
    for (const ModeRow& row : kModeRows)
      if (std::strcmp(ink, row.name) == 0) found = &row;
    if (!found) {
      error = "QuilltexInk must be";  // index, common, dark, light, dither or grey
      for (const ModeRow& row : kModeRows)
        error += std::string(&row == kModeRows ? " " : &row == std::end(kModeRows) - 1 ? " or " : ", ") + row.name;
      return false;
    }
    settings._ink = found->mode;
  }
  if (set(columns)) {
    // Digits only: no sign, no blanks, nothing after the number; leading zeros as many as
    // written.
    const size_t n = std::strlen(columns);
    bool digits = true;
    for (size_t i = 0; digits && i < n; ++i) digits = columns[i] >= '0' && columns[i] <= '9';
    const size_t zeros = std::strspn(columns, "0");
    const long value = digits && n - zeros <= 9 ? std::strtol(columns + zeros, nullptr, 10) : 0;
    if (!digits || value < 1 || value > kMaxColumns) {
      error = "QuilltexColumns must be a whole number from 1 to 8192";
      return false;
    }
    settings._columns = static_cast<int32_t>(value);
  }
  return true;
}

std::string settings_title(const char* ink, const char* columns, const PictureSettings& settings) {
  std::string title;
  if (set(ink)) title = std::string("Ink: ") + ink;
  if (set(columns)) {
    if (!title.empty()) title += " \xFA ";  // a middle dot in code page 437
    title += std::to_string(settings._columns) + (settings._columns == 1 ? " column" : " columns");
  }
  return title;
}

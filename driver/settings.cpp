#include "driver/settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "convert/ink_plan.h"

namespace {

// Both limits are also written out in words in the rows of kSettings below, so a change here has
// to be made there too.
constexpr int32_t kMaxColumns = 8192;
constexpr int32_t kMaxRatio = 1000;

// A variable that exists but is empty counts as not set, so the setting keeps what it had.
bool set(const char* value) { return value && *value; }

// Digits only: no sign, no blanks, nothing after the number; leading zeros as many as
// written. The number, or nothing when it is not one from 1 to most.
std::optional<int32_t> whole_number(const std::string& text, int32_t most) {
  // Checked before strtol, which by itself would accept leading blanks, a sign and trailing text.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const size_t zeros = text.find_first_not_of('0');
  // Nothing but zeros is refused here. At most nine digits may follow the leading zeros, so the
  // number fits a 32-bit long and the cast below: "0080" has two zeros and two digits and gives
  // 80.
  if (zeros == std::string::npos || text.size() - zeros > 9) return std::nullopt;
  const long value = std::strtol(text.c_str() + zeros, nullptr, 10);
  if (value < 1 || value > most) return std::nullopt;
  return static_cast<int32_t>(value);
}

// One of two words: whether it is the second, into out; false for anything else.
bool one_of(const std::string& value, const char* first, const char* second, bool& out) {
  if (value != first && value != second) return false;
  // For the paper setting, "dark" is the second word and gives true, "light" gives false; a
  // refused word leaves out untouched.
  out = value == second;
  return true;
}

std::string ink_names() {  // "index, common, dark, light, dither or grey"
  std::string names;
  // The row's address tells its place: nothing goes before the first name, " or " before the last
  // and ", " before the others.
  for (const ModeRow& row : kModeRows)
    names += std::string(&row == kModeRows ? "" : &row == std::end(kModeRows) - 1 ? " or " : ", ") + row.name;
  return names;
}

// One setting, as an option and as its variable: how its value is read into the settings
// (false when it is not understood), what it must be, and what title line 2 shows of it.
struct Setting {
  char short_name;  // 0: none
  const char* long_name;
  const char* variable;    // null: none
  const char* value_name;  // null: the option takes no value (its variable's value is fixed)
  const char* help;
  // Called with the option's value or the variable's, so both spellings follow the same rules.
  bool (*read)(const std::string& value, RunRequest& request);
  // The words that complete "... must be " in an error message.
  std::string (*must_be)();
  // Called after read has succeeded, so it describes the value now in the request.
  std::string (*shown)(const RunRequest& request);
};

constexpr Setting kSettings[] = {
    {'i', "ink", "QuilltexInk", "MODE", "choose what is ink (the modes are below)",
     [](const std::string& value, RunRequest& r) {
       // The comma stores the mode and then returns true; an unknown name leaves the mode as it
       // was.
       for (const ModeRow& row : kModeRows)
         if (value == row.name) return r.settings._ink = row.mode, true;
       return false;
     },
     [] { return ink_names(); },
     [](const RunRequest& r) { return std::string("Ink: ") + mode_row(r.settings._ink).name; }},
    {'w', "width", "QuilltexColumns", "N",
     "make the text N characters wide (1 to 8192); else the picture's own width, but at most a terminal's that the "
     "text goes to",
     [](const std::string& value, RunRequest& r) {
       const auto n = whole_number(value, kMaxColumns);
       // width_set records that a width was asked for, which the number in _columns cannot tell by
       // itself.
       if (n) r.settings._columns = *n, r.width_set = true;
       return n.has_value();
     },
     [] { return std::string("a whole number from 1 to 8192"); },
     [](const RunRequest& r) {
       return std::to_string(r.settings._columns) + (r.settings._columns == 1 ? " column" : " columns");
     }},
    {0, "frame", "QuilltexFrame", "N", "convert frame N of an animation (from 1), composed as a viewer shows it",
     [](const std::string& value, RunRequest& r) {
       // The limit is the largest number of nine digits, as many as whole_number takes. Whether
       // the file has such a frame is not known yet; the run answers that with kNoSuchFrame.
       const auto n = whole_number(value, 999999999);
       if (n) r.settings._frame = *n;
       return n.has_value();
     },
     [] { return std::string("a whole number from 1"); },
     [](const RunRequest& r) { return "frame " + std::to_string(r.settings._frame); }},
    {0, "paper", "QuilltexPaper", "light|dark",
     "dark: light ink on dark paper, for a dark terminal (in dark, light, dither and grey)",
     [](const std::string& value, RunRequest& r) { return one_of(value, "light", "dark", r.settings._dark_paper); },
     [] { return std::string("light or dark"); },
     [](const RunRequest& r) { return std::string(r.settings._dark_paper ? "dark paper" : "light paper"); }},
    {0, "cell-ratio", "QuilltexCellRatio", "W:H",
     "each character stands for a W:H area of the picture: 8:14, the glyphs' own, unless set; 1:2 suits most "
     "terminals",
     [](const std::string& value, RunRequest& r) {
       // Split at the first colon: "1:2" gives 1 and 2, while "1:2:3" leaves "2:3" for the height,
       // which whole_number refuses.
       const size_t colon = value.find(':');
       if (colon == std::string::npos) return false;
       const auto w = whole_number(value.substr(0, colon), kMaxRatio),
                  h = whole_number(value.substr(colon + 1), kMaxRatio);
       // Both numbers must be good before either is stored, so a refused ratio never leaves half
       // of itself behind.
       if (!w || !h) return false;
       r.settings._cell_width = *w, r.settings._cell_height = *h;
       return true;
     },
     [] { return std::string("two whole numbers from 1 to 1000, as in 1:2"); },
     [](const RunRequest& r) {
       return "cells " + std::to_string(r.settings._cell_width) + ":" + std::to_string(r.settings._cell_height);
     }},
    {0, "lf", "QuilltexLineEnds", nullptr, "end the text's lines in LF alone (QuilltexLineEnds=lf); CR LF unless set",
     [](const std::string& value, RunRequest& r) { return one_of(value, "crlf", "lf", r.settings._lf); },
     [] { return std::string("lf or crlf"); },
     [](const RunRequest& r) { return std::string(r.settings._lf ? "LF line ends" : "CR LF line ends"); }},
};

// The options that are not settings.
enum class Flag { kNone, kHelp, kVersion, kQuiet };
struct FlagOption {
  char short_name;
  const char* long_name;
  Flag flag;
  const char* help;
};
constexpr FlagOption kFlags[] = {
    {'q', "quiet", Flag::kQuiet, "without a terminal, write nothing for a run that succeeds"},
    {'h', "help", Flag::kHelp, "show this help and end"},
    {0, "version", Flag::kVersion, "show the version and end"},
};

// An option met in the arguments, held with its value unread until all arguments are seen, because
// a later one may replace it.
struct Given {
  // Points into kSettings; read_request finds a setting's options by comparing this address.
  const Setting* setting;
  std::string value;
  std::string as_written;  // the option as the user wrote it, for a message
};

// Starts from a fresh request, so nothing gathered before the error, such as quiet or in_force,
// goes with it.
RunRequest bad_option(std::string error) {
  RunRequest r;
  r.kind = RunRequest::Kind::kBadOption;
  r.error = std::move(error);
  return r;
}

}  // namespace

// Help and version return as soon as they are met: "--help --nosuch" shows the help, "--nosuch
// --help" is an error. Values are read after all the arguments, so "--width=0 --help" shows the
// help as well.
RunRequest read_request(int argc, char* const* argv, const std::function<const char*(const char*)>& env) {
  RunRequest request;
  std::vector<Given> given;
  std::vector<std::string> names;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument are names. The first name ends the options, so in "a.gif
    // -q" the "-q" is taken as the second name.
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      names.push_back(arg);
      options_ended = true;  // options come before the names
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // The option's value, from what follows it in the argument or from the next one.
    const auto value_for = [&](const std::string& rest, bool joined, std::string& value) {
      // A joined value counts even when empty: "--width=" yields "", which the setting's read then
      // refuses.
      if (joined) return value = rest, true;
      if (i + 1 >= argc) return false;
      // Moves the outer loop on too, so the value is not read again as an option or a name. It is
      // taken whatever it looks like: "-w -q" gives the width the value "-q".
      value = argv[++i];
      return true;
    };
    if (arg.rfind("--", 0) == 0) {
      const size_t equals = arg.find('=');
      // In "--width=80" the equals sign is at 7, so five characters from position 2 give "width".
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const bool joined = equals != std::string::npos;
      const std::string rest = joined ? arg.substr(equals + 1) : "";
      const Setting* setting = nullptr;
      for (const Setting& s : kSettings)
        if (name == s.long_name) setting = &s;
      const FlagOption* flag = nullptr;
      for (const FlagOption& f : kFlags)
        if (name == f.long_name) flag = &f;
      if (!setting && !flag) return bad_option("unknown option '--" + name + "'");
      if (flag || !setting->value_name) {
        if (joined) return bad_option("option '--" + name + "' takes no value");
        if (setting) {
          // The option stands for the fixed word "lf", read just as the variable's value would be.
          // Another row without a value name would get this same word.
          given.push_back({setting, "lf", arg});
          continue;
        }
        if (flag->flag == Flag::kHelp) return request.kind = RunRequest::Kind::kHelp, request;
        if (flag->flag == Flag::kVersion) return request.kind = RunRequest::Kind::kVersion, request;
        request.quiet = true;
        continue;
      }
      std::string value;
      if (!value_for(rest, joined, value)) return bad_option("option '--" + name + "' needs a value");
      // Written without its value, since the error message quotes that separately.
      given.push_back({setting, value, "--" + name});
      continue;
    }
    // Short options, several in one argument (-qw 80, -w80).
    for (size_t k = 1; k < arg.size(); ++k) {
      const char c = arg[k];
      const Setting* setting = nullptr;
      for (const Setting& s : kSettings)
        if (s.short_name && c == s.short_name) setting = &s;
      const FlagOption* flag = nullptr;
      for (const FlagOption& f : kFlags)
        if (f.short_name && c == f.short_name) flag = &f;
      if (!setting && !flag) return bad_option(std::string("unknown option '-") + c + "'");
      if (flag) {
        // Of the flags, help and quiet have a short name, so whatever is not help here is quiet.
        if (flag->flag == Flag::kHelp) return request.kind = RunRequest::Kind::kHelp, request;
        request.quiet = true;
        continue;
      }
      // The setting that takes no value has no short name, so a setting found here needs one.
      std::string value;
      // In "-w80" the value is the rest, "80"; in "-qw 80" nothing follows the w, so the next
      // argument is used.
      if (!value_for(arg.substr(k + 1), k + 1 < arg.size(), value))
        return bad_option(std::string("option '-") + c + "' needs a value");
      given.push_back({setting, value, std::string("-") + c});
      // The value has used up the rest of this argument, so no more letters are looked for in it.
      break;
    }
  }
  // Each setting from its option, the last one written; else from its variable. A name
  // count other than two is told of before a variable not understood, whose settings then
  // show nothing in force.
  const auto names_checked = [&](RunRequest& r) -> RunRequest& {
    // An error already present means a variable was not understood. The kind becomes kUsage even
    // then, but the error text stays in the request.
    if (names.size() != 2) {
      r.kind = RunRequest::Kind::kUsage;
      if (!r.error.empty()) r.in_force.clear();
      return r;
    }
    r.gif_name = names[0];
    r.text_name = names[1];
    return r;
  };
  for (const Setting& setting : kSettings) {
    const Given* option = nullptr;
    // Runs to the end without a break so that the last one wins: "-w 80 -w 100" gives 100. The
    // earlier value is never read, so a bad one there goes unreported.
    for (const Given& g : given)
      if (g.setting == &setting) option = &g;
    if (option) {
      // For "-w 0" the message is "'0' for -w must be a whole number from 1 to 8192".
      if (!setting.read(option->value, request))
        return bad_option("'" + option->value + "' for " + option->as_written + " must be " + setting.must_be());
    } else {
      // Looked up when no option was given, so a bad variable does no harm once its option
      // overrides it.
      const char* value = env(setting.variable);
      if (!set(value)) continue;
      if (!setting.read(value, request)) {
        request.kind = RunRequest::Kind::kBadVariable;
        request.error = std::string(setting.variable) + " must be " + setting.must_be();
        return names_checked(request);
      }
    }
    // The frame is shown by the run, with how many there are.
    if (std::strcmp(setting.long_name, "frame") != 0) request.in_force.push_back(setting.shown(request));
  }
  return names_checked(request);
}

// With nothing in force the title is empty; the separator goes in once there is an item before it.
std::string settings_title(const std::vector<std::string>& in_force) {
  std::string title;
  for (const std::string& item : in_force) title += (title.empty() ? "" : " \xFA ") + item;  // a middle dot
  return title;
}

std::string help_text() {
  std::string text =
      "Usage: Quilltex [OPTION]... GIF-FILE TEXT-FILE\n"
      "Turns the first image of a GIF file into text art: every 8 x 14 cell becomes\n"
      "the printable character whose glyph agrees with it in the most pixels. \"-\"\n"
      "reads the picture from the standard input, or writes the text to the standard\n"
      "output. Options come before the two names; \"--\" ends them. An option wins\n"
      "over its variable.\n\n"
      "Options:\n";
  // Each option's words after its name, wrapped at 80 columns under one another.
  const auto option_line = [&text](char short_name, const std::string& long_name, const char* value, const char* help,
                                   const char* variable) {
    constexpr size_t kIndent = 24, kWidth = 80;
    std::string line = std::string("  ") + (short_name ? std::string("-") + short_name + ", " : "    ") + "--" +
                       long_name + (value ? std::string("=") + value : "");
    // Pads the name to column 24, or by two blanks when it is longer: "  -i, --ink=MODE" is 16
    // characters and grows to 24, while "      --paper=light|dark" is already 24 and grows to 26.
    line.resize(std::max(line.size() + 2, kIndent), ' ');
    const std::string words = std::string(help) + (variable ? std::string(" (") + variable + ")" : "");
    size_t at = 0;
    bool first = true;
    while (at < words.size()) {
      size_t end = words.find(' ', at);
      if (end == std::string::npos) end = words.size();
      const std::string word = words.substr(at, end - at);
      // The 1 is the blank before the word, so a line may fill exactly 80 columns. The first word
      // stays beside the name whatever its length.
      if (!first && line.size() + 1 + word.size() > kWidth) {
        text += line + "\n";
        line = std::string(kIndent, ' ') + word;
      } else {
        line += (first ? "" : " ") + word;
      }
      first = false;
      // Steps over the blank; after the last word this passes the end and stops the loop.
      at = end + 1;
    }
    text += line + "\n";
  };
  // The setting without a value passes no variable, because its help words already name it.
  for (const Setting& s : kSettings)
    option_line(s.short_name, s.long_name, s.value_name, s.help, s.value_name ? s.variable : nullptr);
  for (const FlagOption& f : kFlags) option_line(f.short_name, f.long_name, nullptr, f.help, nullptr);
  text += "\nInk modes:\n";
  for (const ModeRow& row : kModeRows) {
    std::string name = std::string("  ") + row.name;
    // Pads to 10 columns but would also cut: after the two blanks, a mode name longer than eight
    // letters would lose its end.
    name.resize(10, ' ');
    text += name + row.suits + "\n";
  }
  // These statuses are plain text, not taken from the code that exits, so the two must be kept in
  // step; 255, for one, is the status out_of_memory ends with.
  text +=
      "\nEnvironment: QuilltexDir names the folder of the glyph data file Quilltex.dat.\n\n"
      "Exit status:\n"
      "  0    the conversion is complete\n"
      "  242  the text file cannot be saved\n"
      "  243  the GIF file cannot be read\n"
      "  244  the GIF file cannot be opened\n"
      "  245  not two names, or an option or a setting not understood\n"
      "  253  the glyph data file is damaged\n"
      "  254  the glyph data file is not found, or cannot be opened\n"
      "  255  memory exhausted, or the text too large for this machine\n";
  return text;
}

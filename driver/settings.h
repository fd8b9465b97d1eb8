// What a run is asked to do: the command line's options and names, over the environment's
// variables (QuilltexInk, QuilltexColumns, ...), each option the stronger of the two.
//
//   Quilltex [OPTION]... GIF-file text-file
//
// Options come before the two names, and `--` ends them. "-" names the standard input as
// the picture, and the standard output as the text.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "convert/picture/picture_settings.h"

struct RunRequest {
  enum class Kind {
    kConvert,      // two names, every setting understood
    kHelp,         // -h, --help
    kVersion,      // --version
    kUsage,        // not two names: the designed usage box
    kBadOption,    // an option not known, or its value not understood: `error` names it
    kBadVariable,  // a variable's value not understood: `error` is the box's line
  };
  Kind kind = Kind::kConvert;
  std::string gif_name, text_name;  // as written
  PictureSettings settings;
  bool quiet = false;      // a successful run without a terminal says nothing
  bool width_set = false;  // a width was asked for: the text does not fit a terminal by itself
  std::string error;
  // What is in force, by name, for title line 2 ("Ink: dark \xFA 120 columns"); empty for
  // the designed run.
  std::vector<std::string> in_force;
};

// The request of the arguments (argv[0] the program), with the variables env gives.
RunRequest read_request(
    int argc, char* const* argv, const std::function<const char*(const char*)>& env = [](const char* name) {
      return static_cast<const char*>(std::getenv(name));
    });

// Title line 2 for what is in force: the items joined by a middle dot (code page 437).
std::string settings_title(const std::vector<std::string>& in_force);

// The usage, every option with its variable, the ink modes, the exit statuses.
std::string help_text();

// Where the text goes: the name it is saved by ("-" is the standard output), and, when that
// is a terminal, its descriptor and width, so that the text can be written there once the
// display is gone (in the alternate screen it would be lost) and fit its width.
#pragma once

#include <string>

struct TextTarget {
  std::string save_name;  // as replace_file takes it
  int terminal_fd = -1;   // a terminal's descriptor, or -1
  int terminal_columns = 0;
};

TextTarget text_target(const std::string& name);

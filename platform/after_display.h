// What is written once the display is gone, so that it stays on the terminal: the line that
// names a failure's cause, which frame of an animation was used, and a text whose file is
// the terminal itself. Without a display, the same, as the program ends.
#pragma once

#include <string>

// A line for the standard error stream ("Quilltex: NAME: REASON"), after those before it.
void say_after_display(const std::string& line);
// The bytes, for the descriptor of a terminal named name, written before the lines. Should
// they not all go, the line that says why is written and the process ends with status.
void write_after_display(int fd, std::string bytes, const std::string& name, int status);
// Writes all of it, once: the exit-time routine registered before the display is opened, so
// that it runs after the display is closed.
void write_everything_after_display();

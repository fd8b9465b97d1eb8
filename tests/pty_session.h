// Runs a program on a pseudo-terminal whose output a real terminal emulator (libvterm)
// renders, so tests can read the screen a user would see, type keys, and look at the
// terminal's modes afterwards.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

class PtySession {
 public:
  PtySession(int cols, int rows, const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             const std::string& cwd = "");
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Feeds the program's output to the emulator for up to ms milliseconds.
  void pump(int ms);
  // Pumps until the screen shows text, or the terminal was sent it whole (true), or the
  // time is up (false).
  bool wait_for_text(const std::string& text, int timeout_ms);
  // Pumps until a whole frame leaves text on the screen (true), or the time is up (false).
  // The screen stays as that frame left it: what was sent after it is shown by the next pump.
  bool wait_for_frame(const std::string& text, int timeout_ms);
  void send(const std::string& keys);
  void resize(int cols, int rows);
  // Tells the program of a window size without resizing the emulator (for absurd sizes).
  void report_size(int cols, int rows);
  // Pumps until the program ends; false when it is still running at the deadline.
  bool wait_exit(int timeout_ms);
  void kill_with(int sig);

  std::string row(int r) const;                         // as UTF-8
  std::string text(int col, int row, int count) const;  // count cells from (col, row)
  std::string screen_text() const;                      // every row, each followed by a newline
  unsigned cell_char(int col, int row) const;
  int fg(int col, int row) const;  // ANSI colour index, -1 when the default colour
  int bg(int col, int row) const;
  bool blink(int col, int row) const;
  bool cursor_visible() const { return _cursor_visible; }
  bool alt_screen() const { return _alt_screen; }
  struct termios modes() const;  // the terminal's modes now
  const std::string& stdout_bytes() const { return _stdout; }
  const std::string& terminal_bytes() const { return _terminal; }  // all the terminal received

  int exit_status = -1;  // once ended: the exit status, or -1 when killed
  int exit_signal = 0;

  // For the emulator: cursor visibility and the alternate screen as they change.
  void note_cursor_visible(bool visible) { _cursor_visible = visible; }
  void note_alt_screen(bool on) { _alt_screen = on; }

 private:
  void read_available(int timeout_ms, bool hold = false);  // hold: read, but show nothing yet
  void feed(size_t up_to);                                 // shows what was sent, up to a point

  int _master = -1;
  int _slave = -1;
  int _stdout_pipe = -1;
  pid_t _pid = -1;
  int _cols, _rows;
  VTerm* _vt = nullptr;
  VTermScreen* _screen = nullptr;
  bool _cursor_visible = true;
  bool _alt_screen = false;
  std::string _stdout;
  std::string _terminal;
  size_t _fed = 0;  // how much of it the emulator has been given
};

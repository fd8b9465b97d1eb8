/*
 * Starts a program on a pseudo-terminal and lets a test act as its user. Bytes read from the
 * master collect in _terminal; feed() hands them to libvterm up to _fed, and the screen queries
 * read libvterm's cells. The program's standard output goes through a pipe into _stdout instead.
 * Nothing is read in the background: output moves only inside the pump, wait_for_text,
 * wait_for_frame and wait_exit calls, so the queries show the state those left.
 */
#include "tests/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform/cp437.h"
#include "tests/test_support.h"

extern "C" {
#include <vterm.h>
}

namespace {

// Gives -1 for a default colour, the palette index for an indexed one and -2 for a direct RGB
// colour. The default test comes first because a default colour still carries a value of its own.
int colour_index(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) session->note_cursor_visible(value->boolean);
  if (prop == VTERM_PROP_ALTSCREEN) session->note_alt_screen(value->boolean);
  return 1;
}

// libvterm keeps the pointer to this table, not a copy, so it must outlive each session.
VTermScreenCallbacks callbacks;

}  // namespace

PtySession::PtySession(int cols, int rows, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& cwd)
    : _cols(cols), _rows(rows) {
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  // The parent keeps the slave open too: modes() can then still ask for the terminal's modes after
  // the program has ended, and the master stays readable.
  if (openpty(&_master, &_slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  // TERM the emulator understands; a test's env may change it.
  std::vector<std::string> settings = {"TERM=xterm"};
  settings.insert(settings.end(), env.begin(), env.end());
  const ChildExec exec(argv, settings, cwd);
  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  _pid = fork();
  if (_pid == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid comes before
    // TIOCSCTTY. Afterwards /dev/tty is this terminal and Ctrl-C or Ctrl-Z typed there can raise
    // signals.
    setsid();
    ioctl(_slave, TIOCSCTTY, 0);
    dup2(_slave, 0);
    dup2(out_pipe[1], 1);  // standard output apart, to prove nothing is written there
    dup2(_slave, 2);
    close(_master);
    close(out_pipe[0]);
    exec.run();
  }
  close(out_pipe[1]);
  _stdout_pipe = out_pipe[0];
  // The read loops in read_available run until nothing is left; a blocking descriptor would hang
  // them there.
  fcntl(_master, F_SETFL, O_NONBLOCK);
  fcntl(_stdout_pipe, F_SETFL, O_NONBLOCK);

  _vt = vterm_new(rows, cols);
  vterm_set_utf8(_vt, 1);
  _screen = vterm_obtain_screen(_vt);
  vterm_screen_enable_altscreen(_screen, 1);
  callbacks = {};
  callbacks.settermprop = on_settermprop;
  // Set before the reset, so property changes the reset reports already reach this session.
  vterm_screen_set_callbacks(_screen, &callbacks, this);
  vterm_screen_reset(_screen, 1);
}

PtySession::~PtySession() {
  // Both fields untouched means wait_exit has not reaped the child. Once reaped, its number may
  // belong to another process and must not be signalled.
  if (_pid > 0 && exit_status == -1 && exit_signal == 0) {
    ::kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
  if (_vt) vterm_free(_vt);
  close(_master);
  close(_slave);
  close(_stdout_pipe);
}

void PtySession::feed(size_t up_to) {
  // libvterm 0.1 decodes the text of one write into a stack array of four bytes a byte: a
  // large frame read at once (a busy machine lets megabytes pile up) overflowed the stack.
  // Slices keep that array small. The emulator carries an escape sequence over from one
  // write to the next, but not a UTF-8 character: a slice ends before a lead byte.
  constexpr size_t kSlice = 16 * 1024;
  while (_fed < up_to) {
    // With 40000 bytes waiting, the slices are 16384, 16384 and 7232 bytes, less whatever is moved
    // to keep a character whole.
    size_t end = std::min(_fed + kSlice, up_to);
    while (end < up_to && end > _fed + 1 && (static_cast<unsigned char>(_terminal[end]) & 0xC0) == 0x80) --end;
    vterm_input_write(_vt, _terminal.data() + _fed, end - _fed);
    _fed = end;
  }
}

void PtySession::read_available(int timeout_ms, bool hold) {
  struct pollfd fds[2] = {{_master, POLLIN, 0}, {_stdout_pipe, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) > 0) {
    char buf[65536];
    for (ssize_t n; (n = read(_master, buf, sizeof buf)) > 0;) _terminal.append(buf, static_cast<size_t>(n));
    for (ssize_t n; (n = read(_stdout_pipe, buf, sizeof buf)) > 0;) _stdout.append(buf, static_cast<size_t>(n));
  }
  // With hold the new bytes stay in _terminal beyond _fed, for wait_for_frame to show one frame at
  // a time.
  if (!hold) feed(_terminal.size());
}

void PtySession::pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) read_available(10);
}

bool PtySession::wait_for_text(const std::string& text, int timeout_ms) {
  // Also what was drawn and drawn over between two looks: a busy machine may deliver
  // several frames at once.
  const size_t seen = _terminal.size() >= text.size() ? _terminal.size() - text.size() : 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    read_available(10);
    // The raw search starts one text length before the old end: with 100 bytes received and a text
    // of 20 it begins at 80, so a text only partly received before is still found.
    if (screen_text().find(text) != std::string::npos || _terminal.find(text, seen) != std::string::npos) return true;
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Only a frame whose end is not yet fed counts; text already on the screen does not satisfy the
// wait by itself.
bool PtySession::wait_for_frame(const std::string& text, int timeout_ms) {
  static const std::string kFrameEnd = "\x1b[?2026l";
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  size_t searched = _fed;  // no frame ends before this
  do {
    read_available(10, true);
    for (size_t at; (at = _terminal.find(kFrameEnd, searched)) != std::string::npos;) {
      feed(at + kFrameEnd.size());
      searched = _fed;
      if (screen_text().find(text) != std::string::npos) return true;
    }
    // A frame end may be cut between two reads. It is 8 bytes long, so after 100 bytes without one
    // the next search starts at 93, where the longest cut piece could begin.
    searched = std::max(searched, _terminal.size() >= kFrameEnd.size() ? _terminal.size() - kFrameEnd.size() + 1 : 0);
  } while (std::chrono::steady_clock::now() < end);
  // On a timeout the held bytes are shown after all, so screen_text() in a failure message is up
  // to date.
  feed(_terminal.size());
  return false;
}

void PtySession::send(const std::string& keys) {
  if (write(_master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("write to the terminal failed");
}

void PtySession::resize(int cols, int rows) {
  _cols = cols;
  _rows = rows;
  // The emulator changes size before the program hears of it, so the redraw meets a grid of the
  // new size.
  vterm_set_size(_vt, rows, cols);
  report_size(cols, rows);
}

void PtySession::report_size(int cols, int rows) {
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(_master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the program
}

bool PtySession::wait_exit(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    read_available(10);
    int wstatus = 0;
    // A stopped program counts as running, since WUNTRACED is not asked for. After a true result
    // the child is reaped, and a further call would only wait out its time and return false.
    if (waitpid(_pid, &wstatus, WNOHANG) == _pid) {
      if (WIFEXITED(wstatus)) exit_status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) exit_signal = WTERMSIG(wstatus);
      // Picks up what the program wrote between the last read and its end.
      read_available(50);
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

void PtySession::kill_with(int sig) { ::kill(_pid, sig); }

unsigned PtySession::cell_char(int col, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(_screen, VTermPos{row, col}, &cell);
  return cell.chars[0];
}

std::string PtySession::text(int first_col, int r, int count) const {
  std::string text;
  // Cells beyond the right edge are left out: on 80 columns, 10 cells from column 76 give 4.
  for (int col = first_col; col < first_col + count && col < _cols; ++col) {
    const unsigned ch = cell_char(col, r);
    // A cell never written holds 0; a space in its place keeps the later columns aligned.
    append_utf8(text, ch == 0 ? U' ' : static_cast<char32_t>(ch));
  }
  return text;
}

std::string PtySession::row(int r) const { return text(0, r, _cols); }

std::string PtySession::screen_text() const {
  std::string text;
  for (int r = 0; r < _rows; ++r) text += row(r) + "\n";
  return text;
}

int PtySession::fg(int col, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(_screen, VTermPos{row, col}, &cell);
  return colour_index(cell.fg);
}

int PtySession::bg(int col, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(_screen, VTermPos{row, col}, &cell);
  return colour_index(cell.bg);
}

bool PtySession::blink(int col, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(_screen, VTermPos{row, col}, &cell);
  return cell.attrs.blink != 0;
}

struct termios PtySession::modes() const {
  struct termios t {};
  tcgetattr(_slave, &t);
  return t;
}

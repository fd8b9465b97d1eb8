#include "platform/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "platform/cp437.h"
#include "platform/keystroke.h"

namespace {

constexpr long long kFrameIntervalMs = 33;  // about 30 frames a second
// At most about a tenth of the time goes to frames, however big or slow the terminal.
constexpr long long kFrameCostShare = 10;
constexpr int kEscapeWaitMs = 50;  // how long the rest of an escape sequence may take

// Alternate screen, cursor hidden, no line wrap (the bottom right cell must not scroll).
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
// A frame cut short by a signal must not leave the terminal holding back what follows.
constexpr char kLeaveSequence[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Each frame is one synchronized update: terminals that know the mode show it whole, the
// others ignore the mode.
constexpr char kFrameStart[] = "\x1b[?2026h";
constexpr char kFrameEnd[] = "\x1b[?2026l";
// Back from a stop that did not give the terminal back: still on the alternate screen.
constexpr char kRetakeSequence[] = "\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";

// State the fatal paths and job control need, kept where a signal handler can reach it.
volatile sig_atomic_t held_fd = -1;
struct termios saved_modes;
struct termios raw_modes;
struct sigaction saved_winch, saved_tstp, saved_cont, saved_io;
volatile sig_atomic_t winch_seen = 0;
volatile sig_atomic_t taken_again = 0;   // the terminal was taken again: redraw it all
volatile sig_atomic_t given_back = 0;    // stopped by the suspend key or SIGTSTP
volatile sig_atomic_t front_moving = 0;  // what the terminal shows is being given new room
volatile sig_atomic_t continues = 0;     // how many times the process was continued

// Keys as they come, read by the SIGIO handler as soon as they are typed and, with SIGIO
// held, by the program itself. The suspend key is read as a key too, and acted on at once:
// see suspend_job. Touched only with SIGIO held, or in its handler.
constexpr size_t kKeysHeld = 4096;
unsigned char keys_came[kKeysHeld];
size_t keys_count = 0;
volatile sig_atomic_t terminal_gone = 0;
volatile sig_atomic_t suspend_key = -1;  // the byte the suspend key sends, where it is read as one

// Asked once per cell while converting: the coarse clock is cheap and fine enough here.
long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

static_assert(std::has_unique_object_representations_v<ScreenCell>, "cells compare as bytes");
bool same_cells(const ScreenCell* a, const ScreenCell* b, size_t count) {
  return std::memcmp(a, b, count * sizeof(ScreenCell)) == 0;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void on_winch(int) { winch_seen = 1; }

// PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Writes the decimal digits of a small number; returns where they end.
char* put_number(char* out, int value) {
  char digits[12];
  int n = 0;
  do digits[n++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) > 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// The escape sequence that writes with a PC attribute, into out (16 bytes are enough):
// its length.
size_t attr_sequence(int attr, char* out) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  char* p = out;
  for (const char* s = "\x1b[0;"; *s;) *p++ = *s++;
  p = put_number(p, (fg & 0x08 ? 90 : 30) + kAnsiColour[fg & 0x07]);
  *p++ = ';';
  p = put_number(p, 40 + kAnsiColour[bg]);
  if (attr & 0x80) *p++ = ';', *p++ = '5';  // the PC's default mode: the top bit blinks
  *p++ = 'm';
  return static_cast<size_t>(p - out);
}

// Bytes for the terminal gathered without allocating, for a signal handler.
class SignalSafeOutput {
 public:
  explicit SignalSafeOutput(int fd) : _fd(fd) {}
  ~SignalSafeOutput() { flush(); }
  void put(const char* bytes, size_t n) {
    if (_used + n > sizeof _buffer) flush();
    for (size_t i = 0; i < n; ++i) _buffer[_used++] = bytes[i];
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void flush() {
    write_all(_fd, _buffer, _used);
    _used = 0;
  }

 private:
  int _fd;
  size_t _used = 0;
  char _buffer[8192];
};

// The modes first: once the main screen shows, keys may come for whoever is next, and in
// the raw modes they would be neither echoed nor ended by their return.
void give_terminal_back(int fd) {
  tcsetattr(fd, TCSANOW, &saved_modes);
  write_all(fd, kLeaveSequence, sizeof kLeaveSequence - 1);
}

bool install(int sig, void (*handler)(int), struct sigaction* saved) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(sig, &action, saved) == 0;
}

// The terminal taken again after a stop, and drawn anew at once (even while the program
// waits for its picture): the last frame sent.
void take_terminal_again(int fd) {
  tcsetattr(fd, TCSANOW, &raw_modes);
  if (given_back)
    write_all(fd, kEnterSequence, sizeof kEnterSequence - 1);
  else  // stopped by SIGSTOP: the shell may have changed the modes, not the screen
    write_all(fd, kRetakeSequence, sizeof kRetakeSequence - 1);
  given_back = 0;
  taken_again = 1;
  TerminalBackend::redraw_now(fd);
}

// A stop request from outside: the terminal is given back before the process stops.
//
// Nothing is asked first. Where nothing could continue the process (an orphaned process
// group: the window's own command), the kernel discards the stop, and the terminal is taken
// again at once. Where the giving back was stopped itself (by SIGTTOU: the job's shell took
// the terminal meanwhile) and continued, the stop is over: the process does not stop
// again, and takes the terminal back.
void on_tstp(int) {
  const int saved_errno = errno;
  const sig_atomic_t before = continues;
  if (held_fd >= 0) {
    give_terminal_back(held_fd);
    given_back = 1;
  }
  const sig_atomic_t given = continues;
  if (given == before) {
    struct sigaction stop {
    }, self{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &self);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stops here until continued
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &self, nullptr);
  }
  const bool continued_while_giving = given != before, discarded = given == before && continues == given;
  if (held_fd >= 0 && (continued_while_giving || discarded)) take_terminal_again(held_fd);
  errno = saved_errno;
}

// The suspend key, read as a key: the terminal is given back first, and only then is the
// whole job stopped, as the key would have stopped it. Left to the terminal, the key would
// stop a wrapper in the process group (bash -c, make, GNU time) at once, and its shell would
// take the terminal before this process could give it back. While a save holds SIGTSTP
// back, the job stops now and this process once the save is written (on_tstp).
void suspend_job() {
  sigset_t now;
  if (sigprocmask(SIG_BLOCK, nullptr, &now) == 0 && sigismember(&now, SIGTSTP) == 1) {
    kill(0, SIGTSTP);
    return;
  }
  const sig_atomic_t before = continues;
  give_terminal_back(held_fd);
  given_back = 1;
  struct sigaction stop {
  }, self{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &self);
  kill(0, SIGTSTP);  // delivered to this process before the call returns: it stops here
  sigaction(SIGTSTP, &self, nullptr);
  if (continues == before) take_terminal_again(held_fd);  // the stop was discarded
}

// Reads the keys waiting, without waiting for more. Async-signal-safe; with SIGIO held, or
// in its handler.
void gather_keys(int fd) {
  for (;;) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    unsigned char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {  // the terminal is gone
      terminal_gone = 1;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == suspend_key)
        suspend_job();
      else if (keys_count < kKeysHeld)
        keys_came[keys_count++] = buf[i];
    }
  }
}

void on_io(int) {
  const int saved_errno = errno;
  if (held_fd >= 0) gather_keys(held_fd);
  errno = saved_errno;
}

// Continued (after a stop of any kind): the terminal is taken again and drawn anew.
void on_cont(int) {
  const int saved_errno = errno;
  continues = continues + 1;
  if (held_fd >= 0) {
    // The stop handler is back before anything is drawn: the thread stopped in it may not
    // run for a while, and a suspend key pressed at the new frame must give the terminal back.
    install(SIGTSTP, on_tstp, nullptr);
    take_terminal_again(held_fd);
  }
  errno = saved_errno;
}

TerminalBackend* shown = nullptr;  // the backend whose frames the terminal shows

void restore_handlers() {
  sigaction(SIGWINCH, &saved_winch, nullptr);
  sigaction(SIGTSTP, &saved_tstp, nullptr);
  sigaction(SIGCONT, &saved_cont, nullptr);
  sigaction(SIGIO, &saved_io, nullptr);
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::open() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct termios modes;
  if (!isatty(fd) || tcgetattr(fd, &modes) != 0) {
    ::close(fd);
    return nullptr;
  }
  struct termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  // The suspend and quit keys keep their meaning; the interrupt key is an ordinary key.
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  saved_modes = modes;
  raw_modes = raw;
  if (!install(SIGWINCH, on_winch, &saved_winch)) {
    ::close(fd);
    return nullptr;
  }
  if (!install(SIGTSTP, on_tstp, &saved_tstp) || !install(SIGCONT, on_cont, &saved_cont) ||
      !install(SIGIO, on_io, &saved_io)) {
    restore_handlers();
    ::close(fd);
    return nullptr;
  }
  // Keys are told of as they come, so that the suspend key can be read as a key: where
  // that cannot be had, the terminal sends SIGTSTP for it as usual.
  held_fd = fd;
  const int flags = fcntl(fd, F_GETFL);
  if (modes.c_cc[VSUSP] != _POSIX_VDISABLE && flags >= 0 && fcntl(fd, F_SETOWN, getpid()) == 0 &&
      fcntl(fd, F_SETFL, flags | O_ASYNC) == 0) {
    suspend_key = modes.c_cc[VSUSP];
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw_modes = raw;
  }
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    held_fd = -1;
    suspend_key = -1;
    restore_handlers();
    ::close(fd);
    return nullptr;
  }
  write_all(fd, kEnterSequence, sizeof kEnterSequence - 1);
  std::unique_ptr<TerminalBackend> backend(new TerminalBackend(fd, locale_is_utf8()));
  shown = backend.get();
  return backend;
}

void TerminalBackend::redraw_now(int fd) {
  const TerminalBackend* backend = shown;
  // A frame cut short by the stop is sent whole again when it ends (present).
  if (!backend || front_moving || !backend->_front_valid) return;
  SignalSafeOutput out(fd);
  out.put(kFrameStart);
  char sequence[32];
  int attr = -1;
  for (int row = 0; row < backend->_front_rows; ++row) {
    char* p = sequence;
    *p++ = '\x1b', *p++ = '[';
    p = put_number(p, row + 1);
    *p++ = ';', *p++ = '1', *p++ = 'H';
    out.put(sequence, static_cast<size_t>(p - sequence));
    for (int col = 0; col < backend->_front_cols; ++col) {
      const ScreenCell& cell = backend->_front[static_cast<size_t>(row) * backend->_front_cols + col];
      if (cell._attr != attr) {
        attr = cell._attr;
        out.put(sequence, attr_sequence(attr, sequence));
      }
      if (!backend->_utf8) {
        const char ch = cp437_to_ascii(cell._ch);
        out.put(&ch, 1);
        continue;
      }
      const char32_t cp = cp437_to_unicode(cell._ch);
      char utf8[3];
      size_t n = 1;
      if (cp < 0x80) {
        utf8[0] = static_cast<char>(cp);
      } else if (cp < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (cp >> 6)), utf8[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
      } else {
        utf8[0] = static_cast<char>(0xE0 | (cp >> 12)), utf8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
      }
      out.put(utf8, n);
    }
  }
  out.put(kFrameEnd);
}

bool TerminalBackend::holds_terminal() { return held_fd >= 0; }

void TerminalBackend::emergency_restore() {
  const int fd = held_fd;
  if (fd < 0) return;
  held_fd = -1;
  give_terminal_back(fd);
}

TerminalBackend::~TerminalBackend() { close(); }

void TerminalBackend::close() {
  if (_closed) return;
  _closed = true;
  if (shown == this) shown = nullptr;
  emergency_restore();
  if (suspend_key >= 0) {
    const int flags = fcntl(_fd, F_GETFL);
    if (flags >= 0) fcntl(_fd, F_SETFL, flags & ~O_ASYNC);
    suspend_key = -1;
  }
  restore_handlers();
  ::close(_fd);
}

void TerminalBackend::query_size(int& cols, int& rows) {
  struct winsize ws {};
  if (ioctl(_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  } else {
    cols = 80;
    rows = 25;
  }
}

bool TerminalBackend::resize_pending() {
  if (!winch_seen) return false;
  winch_seen = 0;
  _front_valid = false;  // the terminal may have reflowed or cleared what it showed
  return true;
}

bool TerminalBackend::frame_due() {
  return now_ms() - _last_present_ms >= std::max(kFrameIntervalMs, kFrameCostShare * _present_cost_ms);
}

void TerminalBackend::set_attr(int attr) {
  if (attr != _shown_attr) {
    char sequence[32];
    _out.append(sequence, attr_sequence(attr, sequence));
    _shown_attr = attr;
  }
}

void TerminalBackend::append_cell(const ScreenCell& cell) {
  set_attr(cell._attr);
  if (_utf8)
    append_utf8(_out, cp437_to_unicode(cell._ch));
  else
    _out += cp437_to_ascii(cell._ch);
}

void TerminalBackend::present(const CellGrid& grid) {
  if (_closed) return;
  _last_present_ms = now_ms();
  // Continued while it was sent, a frame has been drawn over: it is sent again, whole.
  do draw(grid);
  while (taken_again);
  _present_cost_ms = now_ms() - _last_present_ms;
}

void TerminalBackend::draw(const CellGrid& grid) {
  _out = kFrameStart;
  if (taken_again) {
    taken_again = 0;
    _front_valid = false;
  }
  if (!_front_valid || _front_cols != grid._cols || _front_rows != grid._rows) {
    _out += "\x1b[0m\x1b[2J";
    _shown_attr = -1;
    front_moving = 1;
    _front.assign(grid._cells.size(), ScreenCell{});
    front_moving = 0;
    _front_cols = grid._cols;
    _front_rows = grid._rows;
  }
  const bool redraw_all = !_front_valid;
  // A screen of nothing but blanks of one colour (the last frame, as the program ends) is
  // one erase in that colour rather than a write to every cell.
  const ScreenCell blank = grid._cells.empty() ? ScreenCell{} : grid._cells[0];
  if (blank._ch == ' ' && !grid._cells.empty() &&
      (redraw_all || !same_cells(_front.data(), grid._cells.data(), grid._cells.size())) &&
      std::all_of(grid._cells.begin(), grid._cells.end(), [&](const ScreenCell& c) { return c == blank; })) {
    set_attr(blank._attr);
    _out += "\x1b[2J";
    front_moving = 1;
    _front = grid._cells;
    front_moving = 0;
    _front_valid = true;
    _out += kFrameEnd;
    send(_out);
    return;
  }
  int cursor_col = -1, cursor_row = -1;
  for (int row = 0; row < grid._rows; ++row) {
    const size_t row_start = static_cast<size_t>(row) * grid._cols;
    // Most rows of most frames are as shown: they are passed over whole.
    if (!redraw_all && same_cells(_front.data() + row_start, grid._cells.data() + row_start, grid._cols)) continue;
    for (int col = 0; col < grid._cols; ++col) {
      const size_t i = row_start + col;
      const ScreenCell& cell = grid._cells[i];
      if (!redraw_all && cell == _front[i]) continue;
      if (row != cursor_row || col != cursor_col) {
        _out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
      }
      append_cell(cell);
      _front[i] = cell;
      cursor_row = row;
      cursor_col = col + 1 < grid._cols ? col + 1 : -1;  // the last column does not advance
    }
  }
  _front_valid = true;
  if (_out.size() > sizeof kFrameStart - 1) {
    _out += kFrameEnd;
    send(_out);
  }
}

void TerminalBackend::send(const std::string& bytes) { write_all(_fd, bytes.data(), bytes.size()); }

bool TerminalBackend::read_input(int timeout_ms) {
  // SIGIO held, so that its handler cannot take the keys between the look and the wait:
  // it may come only during the wait.
  sigset_t io, before;
  sigemptyset(&io);
  sigaddset(&io, SIGIO);
  pthread_sigmask(SIG_BLOCK, &io, &before);
  const size_t had = _input.size();
  const auto take_gathered = [this] {
    gather_keys(_fd);
    _input.insert(_input.end(), keys_came, keys_came + keys_count);
    keys_count = 0;
  };
  take_gathered();
  if (_input.size() == had && !terminal_gone) {
    struct pollfd p {
      _fd, POLLIN, 0
    };
    struct timespec wait {
      timeout_ms / 1000, (timeout_ms % 1000) * 1000000L
    };
    ppoll(&p, 1, timeout_ms < 0 ? nullptr : &wait, &before);
    take_gathered();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The terminal is gone: count that as a key, so no wait lasts for ever.
  if (_input.size() == had && terminal_gone) _input.push_back('\r');
  return _input.size() > had;
}

bool TerminalBackend::key_waiting() {
  // A short wait here keeps a caller that polls for a key from spinning the processor.
  if (_input.empty()) read_input(20);
  return !_input.empty();
}

int TerminalBackend::take_key() {
  for (;;) {
    size_t len = keystroke_length(_input.data(), _input.size(), true);
    if (len == 0) {
      if (read_input(_input.empty() ? -1 : kEscapeWaitMs)) continue;
      if (_input.empty()) continue;
      len = keystroke_length(_input.data(), _input.size(), false);
    }
    const int key = _input[0];
    _input.erase(_input.begin(), _input.begin() + static_cast<long>(len));
    return key;
  }
}

// The controlling terminal: the grid is shown in its alternate screen with the cursor
// hidden and input raw, and only what changed is sent, in one write per frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/console_backend.h"

class TerminalBackend : public ConsoleBackend {
 public:
  // All or nothing: null when there is no controlling terminal or it cannot be set up.
  static std::unique_ptr<TerminalBackend> open();
  // Async-signal-safe: modes, cursor and main screen back, if a terminal is held.
  static void emergency_restore();
  // Whether a backend holds the terminal now.
  static bool holds_terminal();
  // Async-signal-safe: sends the last frame whole again (after a stop).
  static void redraw_now(int fd);

  ~TerminalBackend() override;
  void query_size(int& cols, int& rows) override;
  bool resize_pending() override;
  bool frame_due() override;
  void present(const CellGrid& grid) override;
  bool key_waiting() override;
  int take_key() override;
  void note_message(const char* const[4]) override {}
  void close() override;

 private:
  TerminalBackend(int fd, bool utf8) : _fd(fd), _utf8(utf8) {}
  void draw(const CellGrid& grid);  // sends what changed since the last frame
  bool read_input(int timeout_ms);
  void append_cell(const ScreenCell& cell);
  void set_attr(int attr);  // the escape sequence that writes with the attribute, if needed
  void send(const std::string& bytes);

  int _fd;
  bool _utf8;
  bool _closed = false;
  bool _front_valid = false;
  int _front_cols = 0;
  int _front_rows = 0;
  std::vector<ScreenCell> _front;  // what the terminal shows now
  int _shown_attr = -1;            // the attribute the terminal writes with, -1 unknown
  std::string _out;
  std::vector<unsigned char> _input;  // bytes read but not yet taken as keys
  long long _last_present_ms = 0;
  long long _present_cost_ms = 0;  // how long the last frame took to make and send
};

// A console backend for tests: the grid of a chosen size, keys and frame timing under the
// test's control, and a record of what was presented and which boxes were shown.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"

class MemoryBackend : public ConsoleBackend {
 public:
  struct State {
    int cols = 80;
    int rows = 25;
    bool frame_due = true;
    bool resize_pending = false;
    std::deque<int> keys;  // empty: a key is always there
    int presents = 0;
    int keys_taken = 0;
    std::vector<std::array<std::string, 4>> messages;
  };

  explicit MemoryBackend(std::shared_ptr<State> state) : _state(std::move(state)) {}

  void query_size(int& cols, int& rows) override {
    cols = _state->cols;
    rows = _state->rows;
  }
  bool resize_pending() override {
    const bool pending = _state->resize_pending;
    _state->resize_pending = false;
    return pending;
  }
  bool frame_due() override { return _state->frame_due; }
  void present(const CellGrid&) override { ++_state->presents; }
  bool key_waiting() override { return true; }
  int take_key() override {
    ++_state->keys_taken;
    if (_state->keys.empty()) return '\r';
    const int key = _state->keys.front();
    _state->keys.pop_front();
    return key;
  }
  void note_message(const char* const lines[4]) override {
    _state->messages.push_back({lines[0], lines[1], lines[2], lines[3]});
  }

 private:
  std::shared_ptr<State> _state;
};

// Puts a fresh memory screen of cols x rows behind the console and returns its state.
inline std::shared_ptr<MemoryBackend::State> use_memory_screen(int cols, int rows) {
  auto state = std::make_shared<MemoryBackend::State>();
  state->cols = cols;
  state->rows = rows;
  console_attach(std::make_unique<MemoryBackend>(state));
  return state;
}

// One screen row as text (code page 437 bytes), and its attributes.
inline std::string row_text(int row) {
  const CellGrid& grid = console_grid();
  std::string text;
  for (int col = 0; col < grid._cols; ++col) text += static_cast<char>(grid.at(col, row)._ch);
  return text;
}
inline std::vector<int> row_attrs(int row) {
  const CellGrid& grid = console_grid();
  std::vector<int> attrs;
  for (int col = 0; col < grid._cols; ++col) attrs.push_back(grid.at(col, row)._attr);
  return attrs;
}

// What stands behind the in-memory grid: a real terminal, nothing (headless), or a test double.
#pragma once

#include "platform/cell_grid.h"

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // The size the grid should have now.
  virtual void query_size(int& cols, int& rows) = 0;
  // True once after the outside size changed (the grid is then resized to query_size()).
  virtual bool resize_pending() { return false; }
  // True when a frame shown now would reach the user (the rate limit allows one).
  virtual bool frame_due() = 0;
  // False when no frame ever reaches anyone (nothing stands behind the grid).
  virtual bool shows_frames() const { return true; }
  // Makes the user see the grid.
  virtual void present(const CellGrid& grid) = 0;
  virtual bool key_waiting() = 0;
  // Waits for one whole keystroke and takes it.
  virtual int take_key() = 0;
  // The four text lines of a message box that has just been drawn.
  virtual void note_message(const char* const lines[4]) = 0;
  // Gives the outside back as it was; the backend is not used afterwards.
  virtual void close() {}
};

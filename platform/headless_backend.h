// No terminal (CI, cron, a service): nothing is drawn and every wait for a key ends at
// once, so a run never blocks. Message boxes reach the standard error stream instead.
#pragma once

#include "platform/console_backend.h"

class HeadlessBackend : public ConsoleBackend {
 public:
  void query_size(int& cols, int& rows) override {
    cols = 80;
    rows = 25;
  }
  bool frame_due() override { return false; }
  bool shows_frames() const override { return false; }
  void present(const CellGrid&) override {}
  bool key_waiting() override { return true; }
  int take_key() override { return '\r'; }
  void note_message(const char* const lines[4]) override;
};

// The picture's pages made present ahead of the decoder, on a thread of their own, so that
// the decoder does not wait while the kernel clears each: only where the rest of the file
// could fill the picture at kPixelsPerByteAhead pixels a byte (a drawing's few bytes fill
// its pages faster than they could be made ahead, and a stream from a pipe tells nothing of
// its size), and only as far as the decoder has placed pixels and kBytesAhead more, so that
// data that fills nothing costs nothing.
#pragma once

#include <cstdio>

#include "image/fill_listener.h"
#include "platform/pages_ahead.h"

class PagesAheadOfDecoder : public FillListener {
 public:
  // For the fresh picture about to be filled from the file at where it stands; whatever
  // is told of the rows is told on to rows (none: null).
  PagesAheadOfDecoder(const Img& picture, FILE* file, FillListener* rows);

  void rows_final(const Img& picture, int32_t rows) override;
  void rows_moving(const Img& picture) override;
  void pixels_placed(size_t placed) override;

 private:
  FillListener* _rows;
  PagesAhead _ahead;
};

// How a conversion shares its work among threads, and how far ahead of the decoder the
// picture's pages are made: every such figure in one place, each with what set it. The
// times are of bench/compare.py's pictures (a 1 MP and a 4 MP photograph, a 45 MP scan).
#pragma once

#include <cstddef>
#include <cstdint>

// Matching.
//
// Below this much work (in cells of ink and paper) a second thread costs more to start than
// it saves.
constexpr long kWorkerCells = 4096;
// A picture read already has its lines to share: a thread more for each this much work, up
// to the processors there are and at most kMostMatchingThreads in all.
constexpr long kWorkPerThread = 16384;
// While the picture is read, a worker that waits is woken once this many cells' lines may
// begin (or the last line): each wake costs both threads microseconds, about what the
// default matches a line of a photograph in, and woken at every line the default took 1.2
// to 1.27 x as long on two processors.
constexpr long kCellsPerWake = 2048;
// Lines made in order (the dither) each have a band of their own, 60 bytes a picture column
// (its rows, and as the diffusion's steps): two diffused together (with AVX-512, little
// slower than one), one filled for them meanwhile, two matched. More threads than
// kThreadsInOrder only contend for the lock and wake each other: on 15 processors, 5 bands
// and 3 workers took the 2048-square drawing's dither 1.8 x the time of 3 and 1 (4 MP
// photograph 1.4 x), when lines were diffused one at a time. On two processors, with lines
// diffused in pairs, 5 bands took that dither 0.92 x the time of 3, and the second line of a
// pair filled by the thread that diffuses it (rather than only pairs that happen to be
// filled) 0.92 x again.
constexpr long kBandsInOrder = 5;
// While one thread diffuses, another fills up to this many lines ahead of it (and matches
// those diffused the rest of the time), so that the diffusion seldom stops to fill one: on
// two processors, three took the drawing's dither 0.97 to 0.98 x the time of one, and none
// (the diffusing thread filling every line itself, its steps at hand) 1.01 to 1.03 x.
constexpr int kFilledAhead = 3;
constexpr long kThreadsInOrder = 3;
// A cell of shades is matched against every glyph's blurred ink, pixel by pixel: about what
// sixteen cells of ink cost (counted as eight, the photographs' grey cells, all matched
// once the picture is read, had half the threads they keep busy).
constexpr long kShadeCellWork = 16;
// Matching once the picture is read is bound by arithmetic and has every processor to
// itself: up to this many threads take their share.
constexpr long kMostMatchingThreads = 16;

// Counting the pixels (common's paper, grey's levels).
//
// Counting is bound by memory: more threads than this cost more than they save.
constexpr long kMostCountingThreads = 8;
// Once the picture is read: a thread more for each this many pixels.
constexpr size_t kPixelsPerCountingThread = size_t{1} << 19;
// While it is read: a thread of its own from this many pixels on (starting one costs about
// what counting a few hundred thousand pixels does), told of rows this many at a time.
constexpr int64_t kPixelsWorthACounter = int64_t{1} << 19;
constexpr int32_t kRowsCountedAtOnce = 64;
// What grey makes ready at the first rows (its glyphs and shades, about a third of a
// millisecond) is worth a thread from this many pixels on: the reading then takes as long
// (a 480 x 320 photograph in grey 1.50 -> 1.42 x the default, where it was 512 K).
constexpr int64_t kPixelsWorthReadying = int64_t{1} << 16;

// The picture's pages made ahead of the decoder.
//
// Only where the rest of the file could fill the picture at this many pixels a byte:
// photographs take 2 to 5 and scans of text 10 to 20; a drawing's few bytes fill its pages
// faster than they could be made ahead.
constexpr size_t kPixelsPerByteAhead = 16;
// As far as the decoder has placed pixels and this much more, moved on each kPagesStep of
// pixels placed: data that fills nothing costs nothing (31 MiB of clear codes claiming
// 20000 x 20000 pixels took 110 to 140 MB when the allowance followed the data read).
constexpr size_t kBytesAhead = size_t{8} << 20;
constexpr size_t kPagesStep = size_t{1} << 20;

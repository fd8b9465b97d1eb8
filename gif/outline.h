// The decoder's row sink: every decoded row goes to its place in the picture.
#pragma once

#include <cstdint>
#include <cstdio>

class Img;

extern Img* out_img;
extern int32_t out_width;  // the image's own size, at most the picture's
extern int32_t out_height;
extern int32_t current_line;          // how many rows have been delivered so far
extern int32_t last_line_pixels;      // how many pixels of the last row delivered arrived
extern bool out_interlaced;           // rows arrive in the four passes of an interlaced image
extern bool out_fresh;                // the picture holds nothing but zeroes yet
extern const unsigned char* out_map;  // what each colour index is written as (null: itself)

// Points the decoder at the file (the first byte of the image data) and the picture, whose
// rows it then delivers from the first. The image is the picture's size, or a smaller one
// in its top left.
void set_decoder_host(FILE* file, Img* picture, bool interlaced);
// A fresh picture (nothing but zeroes) may be decoded straight into. With a map, every
// pixel is written as map[index].
void set_decoder_host(FILE* file, Img* picture, bool interlaced, int32_t width, int32_t height, bool fresh = false,
                      const unsigned char* map = nullptr);

// Told, as the picture is decoded, how many of its top rows hold their final pixels, every
// `every` rows; with nullptr, nothing is told. Another thread may then read those rows while
// decoding goes on. (Decoded straight into, rows are told of only when the picture's rows
// are the image's.)
//
// A watcher that takes rows in any order (one that counts them) is also told of an
// interlaced image decoded straight: its top rows then hold the rows that arrived first,
// not their own, until it is told -1, as they are about to move to their places. Once that
// call returns, it reads none of them.
using FinalRowsWatcher = void (*)(void* context, const Img& picture, int32_t rows);
void watch_final_rows(FinalRowsWatcher watcher, void* context, int32_t every, bool any_order = false);
extern FinalRowsWatcher final_rows_watcher;
extern void* final_rows_context;
extern int32_t final_rows_every;
extern bool final_rows_any_order;

// The picture row that the k-th delivered row of an interlaced image of the given
// height belongs to (height or more when there is no such row).
int32_t interlaced_row(int32_t k, int32_t height);
// The other way: which delivered row row y (below height) of an interlaced image is.
int32_t interlaced_arrival(int32_t y, int32_t height);

// How many pixels of the image's row y arrived, once decoding is done: its whole width,
// part of it (the last row, cut short by the end code), or none.
int32_t row_pixels_arrived(int32_t y);

// Copies the row to its place and counts it; rows beyond the picture are dropped.
int out_line(const unsigned char* pixels, int length);

// True once every row of the picture has been delivered: later rows have no place.
bool out_done();

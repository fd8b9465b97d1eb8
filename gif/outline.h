// The decoder's row sink: every decoded row goes to its place in the picture.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/interlaced_rows.h"

class FillListener;
class Img;

extern Img* out_img;
extern int32_t out_width;  // the image's own size, at most the picture's
extern int32_t out_height;
extern int32_t current_line;          // how many rows have been delivered so far
extern int32_t last_line_pixels;      // how many pixels of the last row delivered arrived
extern bool out_interlaced;           // rows arrive in the four passes of an interlaced image
extern bool out_fresh;                // the picture holds nothing but zeroes yet
extern const unsigned char* out_map;  // what each colour index is written as (null: itself)
extern FillListener* out_listener;    // told how far the picture is filled, or null

// Points the decoder at the file (the first byte of the image data) and the picture, whose
// rows it then delivers from the first. The image is the picture's size, or a smaller one
// in its top left.
void set_decoder_host(FILE* file, Img* picture, bool interlaced);
// A fresh picture (nothing but zeroes) may be decoded straight into. With a map, every
// pixel is written as map[index]. The listener, if any, is told as the picture fills.
void set_decoder_host(FILE* file, Img* picture, bool interlaced, int32_t width, int32_t height, bool fresh = false,
                      const unsigned char* map = nullptr, FillListener* listener = nullptr);

// How many pixels of the image's row y arrived, once decoding is done: its whole width,
// part of it (the last row, cut short by the end code), or none.
int32_t row_pixels_arrived(int32_t y);

// Copies the row to its place and counts it; rows beyond the picture are dropped.
int out_line(const unsigned char* pixels, int length);

// True once every row of the picture has been delivered: later rows have no place.
bool out_done();

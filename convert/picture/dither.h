// Error diffusion on rows of darkness, top to bottom: Floyd-Steinberg, each row from the
// left, 7/16 of a pixel's error to the right, 3/16 below left, 5/16 below, 1/16 below right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Dither {
 public:
  explicit Dither(int32_t width);
  // The next row: its darkness (0 white to 255 black) becomes ink (1) where the pixel,
  // with the error it was passed, is darker than mid-grey, and paper (0) elsewhere.
  void row(unsigned char* pixels);
  // The next count rows, stride bytes apart, as row() would make them one by one. Rows of
  // black and white alone that no error reaches make no error of their own; those marked in
  // plain_rows (bit r for row r, as plain_rows() finds them) are then left as they are, 255
  // for ink.
  void rows(unsigned char* first, size_t stride, int32_t count, uint32_t plain_rows = 0);
  // The same without the processor's vector instructions.
  void rows_plain(unsigned char* first, size_t stride, int32_t count, uint32_t plain_rows = 0);
  // Of count rows (at most 32), those of only paper (0) and black (255): bit r for row r.
  // They can be found before the rows above are made, on any thread.
  static uint32_t plain_rows(const unsigned char* first, size_t stride, int32_t width, int32_t count);

  // A band of rows made ready for the diffusion, on any thread: with the vector instructions,
  // turned into the steps the diffusion takes (below), so that only the steps themselves
  // wait on the rows above.
  struct Steps {
    int32_t rows = 0;  // of the band; 0 when none are made (no vector instructions)
    size_t row_length = 0;
    std::vector<unsigned char> padded;  // the rows with room either side, then their ink
    std::vector<int16_t> skewed;
    bool diffused = false;  // the error ran through them
    bool ink_made = false;  // their ink is in padded
  };
  // Of count rows (at most 15) of width values, stride bytes apart, the steps; false where
  // they are diffused as rows.
  static bool make_steps(const unsigned char* first, size_t stride, int32_t width, int32_t count, Steps& steps);
  // The next rows, made as steps: as rows() would make them, or where nothing reaches rows of
  // black and white alone (all marked in plain_rows), to be left as they are.
  void diffuse(Steps& steps, uint32_t plain_rows);
  // The next two bands, made as steps: as diffuse() would make them one after the other. With
  // AVX-512, both in one pass, the rows of the second behind those of the first, where
  // neither could be left as it is.
  void diffuse_two(Steps& first, uint32_t first_plain, Steps& second, uint32_t second_plain);
  static bool diffuses_two_faster();  // than one and then the other (AVX-512)
  // Whether each of count rows is marked in plain_rows (as plain_rows() marks them).
  static bool all_plain(uint32_t plain_rows, int32_t count) {
    const uint32_t every = (uint32_t{1} << count) - 1;
    return (plain_rows & every) == every;
  }
  // Whether the next count rows, all of black and white alone, are left as they are: no
  // error reaches them.
  bool leaves(uint32_t plain_rows, int32_t count) const { return _here_quiet && all_plain(plain_rows, count); }
  // Once diffused, on any thread: the ink of the steps (1, or 0 for paper) written over the
  // rows they were made of, where the diffusion reached them.
  static void put_ink(Steps& steps, unsigned char* first, size_t stride, int32_t width);
  // The same ink where it is made, in rows steps.row_length apart; nullptr where the
  // diffusion did not reach them.
  static const unsigned char* ink_rows(Steps& steps);

  // The error waiting for the next row (empty when none waits), and a diffusion that goes on
  // from it: another Dither that resumes it makes the rows this one would make next.
  std::vector<int16_t> waiting() const;
  void resume(const std::vector<int16_t>& waiting);

 private:
  // Up to 15 rows at once, with the vector instructions, in place.
  void group_avx2(unsigned char* first, size_t stride, int32_t count);
  // Steps made: the error diffused through them, and passed on to the next row.
  void take_steps(Steps& steps);
  bool steps_avx2(Steps& steps);  // whether any error is passed on
  bool steps_avx512_two(Steps& first, Steps& second);
  // The steps' way in and out: what the first row was passed, added in its lane (lanes, 16 a
  // step); what the row after the group was passed, from the gathering lane n (the error
  // waiting for the next row). Whether any is passed on.
  void pass_in(int16_t* lanes) const;
  bool pass_on(const int16_t* lanes, int32_t n);
  static void make_steps_avx2(const unsigned char* first, size_t stride, int32_t width, int32_t count, Steps& steps);
  static void make_ink_avx2(Steps& steps);  // into steps.padded
  // With AVX-512, the same for every whole 32 steps from the first: how many they are.
  static int32_t make_steps_avx512(Steps& steps);
  static int32_t make_ink_avx512(Steps& steps);
  // Whether the row passes nothing on and needs no more: quiet, and of black and white alone
  // (made as ink of 1 unless known already).
  bool passes_nothing(unsigned char* pixels, bool known_plain);
  void diffuse_row(unsigned char* pixels);  // row() once the row is known to need it

  int32_t _width;
  // Errors passed to the next row, between the two rows made together, and to the row after
  // them; a guard column each side.
  std::vector<int> _here, _between, _below;
  bool _here_quiet = true;  // no error waits in this row
  Steps _steps;             // rows()'s own
};

// The little of <cmath> the conversion needs, without the maths library: loading that
// library took a quarter of the time of converting a small picture.
#pragma once

#include <cstdint>

// x rounded to the nearest integer, halves away from zero, as std::lround rounds.
constexpr int64_t round_half_away(double x) {
  if (x < 0) return -round_half_away(-x);
  const auto whole = static_cast<int64_t>(x);
  return x - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;  // the fraction is exact
}

// e to the x, for x from about -700 to 700: worked in long double and rounded once, so
// rounded correctly but where the true value lies within a thousandth of a unit of a
// halfway point.
inline double exponential(double x) {
  // ln 2 in two parts: k times the first is exact for the k that arise.
  constexpr long double kLn2High = 0.693147180559890330187045037746429443359375L;  // 42 bits
  constexpr long double kLn2Low = 5.497923018708371174712471612513436026e-14L;
  const long double ln2 = kLn2High + kLn2Low;
  const long double scaled = static_cast<long double>(x) / ln2;
  const auto k = static_cast<int64_t>(scaled < 0 ? scaled - 0.5L : scaled + 0.5L);
  const long double r = (static_cast<long double>(x) - static_cast<long double>(k) * kLn2High) -
                        static_cast<long double>(k) * kLn2Low;  // |r| <= ln 2 / 2
  long double term = 1, sum = 1;
  for (int n = 1; n <= 24; ++n) sum += term *= r / n;  // the next term is below 2^-80
  for (int64_t i = 0; i < k; ++i) sum *= 2;
  for (int64_t i = 0; i > k; --i) sum /= 2;
  return static_cast<double>(sum);
}

// The cosine of x, for x from about -1000 to 1000: worked in long double.
inline double cosine(double x) {
  constexpr long double kPi = 3.14159265358979323846264338327950288L;
  long double r = static_cast<long double>(x);
  r -= 2 * kPi * static_cast<long double>(static_cast<int64_t>(r / (2 * kPi)));  // within 2 pi of 0
  if (r > kPi) r -= 2 * kPi;
  if (r < -kPi) r += 2 * kPi;
  long double term = 1, sum = 1;
  for (int n = 1; n <= 30; ++n) sum += term *= -r * r / ((2 * n - 1) * (2 * n));  // the next term is below 2^-100
  return static_cast<double>(sum);
}

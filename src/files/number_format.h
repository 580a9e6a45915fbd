#pragma once
// The three formats in which numbers are written to files: plain integer, scientific real
// (23 characters) and fixed real (width and decimals). The decimal mark is always ".",
// whatever the process locale.
//
// Digits of a real: a nonzero value is first reduced exactly to its leading 18 significant
// decimal digits, rounded to nearest; every digit written comes from these 18, positions
// beyond them being 0. Fewer digits are then shown by rounding half away from zero on
// those 18 digits. Reals are taken as long double so that a quotient or difference
// computed in the extended format is written from its extended value.

#include <cstdint>
#include <string>

namespace vorlamm {

// The width of a scientific real.
inline constexpr int kScientificWidth = 23;

// Appends a plain integer: decimal digits without leading zeros, "-" before a negative value.
void appendInteger(std::string& out, std::int64_t value);

// Appends a scientific real: a sign position (blank or "-"), one digit, ".", 14 digits,
// "E", the exponent's sign and its absolute value in 4 digits. Zero, also negative zero,
// is " 0.00000000000000E+0000".
void appendScientific(std::string& out, long double x);

// Appends a fixed real: "-" for a negative value (also one that rounds to zero, never for
// negative zero), the integer part, and "." with `decimals` digits when `decimals` > 0,
// right-aligned in `width` characters and widened rather than cut. A nonzero magnitude
// outside [2^-116, (2^64 - 13) * 2^55] is written in the scientific form of width
// max(width, 10) instead.
void appendFixed(std::string& out, long double x, int width, int decimals);

// Returns appendInteger's text.
std::string formatInteger(std::int64_t value);
// Returns appendScientific's text.
std::string formatScientific(long double x);
// Returns appendFixed's text.
std::string formatFixed(long double x, int width, int decimals);

}  // namespace vorlamm

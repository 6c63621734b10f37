// The standard normal distribution by a built-in table, for the deviation
// of a faced instance: entry i (0 to 409) holds Phi(i / 100) - 0.5 rounded to
// five decimals, except entry 136 (z = 1.36), which holds 0.41308 where the
// rounding gives 0.41309. Stored scenes were populated with that table, so
// the entry stays as it is.
//
// A NaN argument uses entry 0 in both directions: phi(NaN) is 0.5 and
// phiInverse(NaN) is 0.
#pragma once

#include <cstdint>

constexpr int32_t normalTableSize = 410;
// The entry, for an index from 0 to 409.
double normalTableEntry(int32_t index);

// Phi(z) by the nearest entry (a fraction of exactly one half goes down);
// beyond 4.09 in size the last entry.
double phi(double z);
// The multiple of 0.01 from -4.09 to 4.09 whose entry lies nearest to
// p - 0.5 in size (on a tie the smaller), negated below 0.5.
double phiInverse(double p);
double normalCdf(double mean, double sd, double x);
double normalInverse(double mean, double sd, double p);

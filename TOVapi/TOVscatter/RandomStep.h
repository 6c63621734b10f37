// The one draw primitive of populate and its helpers: a value from min up to
// the larger of min and max, on a grid of the given step when the step is
// greater than 0.000001, else continuous. It makes exactly one draw, and it
// draws from the generator it is given (one per populate), never from the
// runtime's, so that nothing the host does between two draws moves them.
//
// The grid has n = trunc((hi - min) / step) + 1 points and the draw value v
// (0 to 32767) picks point trunc(v / 32767 * n), point n (v = 32767) counting
// as point 0. Everything is computed in doubles, never through a conversion
// to a 32-bit integer: a grid of 2^31 points or more, which such a
// conversion could not hold, still gives a point of the grid, and a grid of
// 2^53 points or more, or one whose size is no finite number (an infinite
// range), gives the continuous draw over the range instead. A fraction or
// point of 0 gives min itself, so an infinite step or range never turns the
// lowest draw into a NaN. Every finite range with a grid that fits gives the
// bits of the plain formula, min + k * step or min + v / 32767 * (hi - min).
// A min that is no number gives no number.
#pragma once

#include <cstdint>

#include "RuntimeRandom.h"

// v is a value of the generator, 0 to 32767.
double randomStepValue(int32_t v, double min, double max, double step);

inline double randomStep(TOVbase::RuntimeRandom& random, double min, double max, double step) {
    return randomStepValue(random.next(), min, max, step);
}

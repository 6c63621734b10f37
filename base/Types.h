// The process-wide registry of storable types: it creates parameters by type
// code and compares them, and keeps two ordered chains of outside functions,
// factories and comparators, that extend both to codes the library does not
// build itself. The chains have no lock: the host calls in from one thread at
// a time.
#pragma once

#include <cstdint>

#include "TOVapi.h"

namespace TOVbase::Types {

using Factory = TOVapiEx::ParamFactory;
using Comparator = TOVapiEx::ParamComparator;

// A new parameter of the code, owned by the caller, or null. Codes the
// registry does not build go to the factories in registration order; the
// first non-null result wins.
TOVapi::Param* createParam(int32_t typeCode);

// The order of two parameters: null before present, then by type code, then
// by the comparators in registration order (the first non-zero answer).
int32_t compareParams(const TOVapi::Param* a, const TOVapi::Param* b);

// add true appends the function to its chain; add false removes the first
// entry equal to it, and nothing when there is none. The same function may
// stand in a chain more than once.
void registerFactory(Factory factory, bool add);
void registerComparator(Comparator comparator, bool add);

}  // namespace TOVbase::Types

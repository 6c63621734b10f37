// The process-wide registry of storable types: it maps type codes to names
// and back, creates parameters by code or by name and compares them, and
// keeps two ordered chains of outside functions, factories and comparators,
// that extend creation and comparison to codes the library does not build
// itself. The chains have no lock: the host calls in from one thread at a
// time.
#pragma once

#include <cstdint>

#include "TLabel.h"
#include "TOVapi.h"

namespace TOVbase::Types {

using Factory = TOVapiEx::ParamFactory;
using Comparator = TOVapiEx::ParamComparator;

// The name of a code, as a view of a constant text: "NO_TYPE_NAME" for
// every code without one. Several codes share some names.
TLabelArg typeName(int32_t typeCode);

// The code of a name (exact and case-sensitive), or -1. The name table is
// not the inverse of the code table: a shared name maps back to one of its
// codes, and a few names have codes without a name entry.
int32_t typeCode(TLabelArg name);

// A new parameter of the code, owned by the caller, or null. The library
// builds the primitives (1 to 9), labels (11, 100004), identifiers (18),
// parameter arrays (20, 10004), byte arrays (21) and transforms (31) itself;
// when that allocation fails the result is null and no factory is asked.
// Every other code goes to the factories in registration order, and the
// first non-null result wins.
TOVapi::Param* createParam(int32_t typeCode);

// Whether createParam builds the code itself: a null result for such a code
// means that memory ran out, not that the kind is unknown.
bool buildsItself(int32_t typeCode);

// createParam(typeCode(name)): an unknown name asks the factories for -1.
TOVapi::Param* createParamByName(TLabelArg name);

// The order of two parameters: null before present, then by type code
// (signed), then by value for the library's own primitives, labels and
// identifiers (an IdString against any identifier), and for every other code
// by the comparators in registration order (the first non-zero answer). An
// object whose code names one of the library's classes but which is not of
// that class is ordered by the comparators too.
int32_t compareParams(const TOVapi::Param* a, const TOVapi::Param* b);

// add true appends the function to its chain; add false removes the first
// entry equal to it, and nothing when there is none. The same function may
// stand in a chain more than once. A null function is neither added nor
// removed. True when the chain changed (an addition fails only when memory
// runs out).
bool registerFactory(Factory factory, bool add);
bool registerComparator(Comparator comparator, bool add);

}  // namespace TOVbase::Types

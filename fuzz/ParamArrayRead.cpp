// The current stored form of parameter arrays on arbitrary bytes: a read
// stays within the stream and allocates only what the stream can hold, and
// whatever it accepts stores back to a form that reads and stores the same.
#include "ParamArrayFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzParamArrayRead(data, size, TOVbase::ParamArray::arrayTypeCode);
}

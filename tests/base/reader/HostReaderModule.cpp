// A stand-in for the host's copy of the base library: a module of its own,
// with its own copy of every class of the library, that hands out readers
// of its TOVbase::Creator. Values of the test program must accept them by
// their class name alone.
#include "Creator.h"
#include "TLabel.h"

#if defined(_WIN32)
#define TOV_HOST_EXPORT extern "C" __declspec(dllexport)
#else
#define TOV_HOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A reader over a copy of the single-byte text.
TOV_HOST_EXPORT TOVapi::Creator* tovHostMakeReader(const char* text) {
    auto* reader = new TOVbase::Creator;
    reader->setInputText(text);
    return reader;
}

TOV_HOST_EXPORT void tovHostDeleteReader(TOVapi::Creator* reader) { delete reader; }

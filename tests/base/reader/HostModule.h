// The module that stands in for the host's copy of the base library, opened
// at run time as a host's module would be.
#pragma once

#include "TOVapi.h"

namespace readertest {

class HostModule {
public:
    using MakeReader = TOVapi::Creator* (*)(const char* text);
    using DeleteReader = void (*)(TOVapi::Creator* reader);

    HostModule();  // opens it; check makeReader and deleteReader
    ~HostModule();
    HostModule(const HostModule&) = delete;
    HostModule& operator=(const HostModule&) = delete;

    MakeReader makeReader = nullptr;
    DeleteReader deleteReader = nullptr;

private:
    void* handle = nullptr;
};

}  // namespace readertest

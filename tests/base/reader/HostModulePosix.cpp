#include <dlfcn.h>

#include "HostModule.h"

namespace readertest {

// Local binding: the module keeps its own copy of every class of the
// library rather than this program's.
HostModule::HostModule() {
    handle = dlopen(TOV_HOST_READER_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    makeReader = reinterpret_cast<MakeReader>(dlsym(handle, "tovHostMakeReader"));
    deleteReader = reinterpret_cast<DeleteReader>(dlsym(handle, "tovHostDeleteReader"));
}

HostModule::~HostModule() {
    if (handle) dlclose(handle);
}

}  // namespace readertest

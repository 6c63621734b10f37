#include "TypesSCT.h"

TOVapi::Param* createByTypeCode(int32_t typeCode) {
    if (typeCode < TOVscatterCodes::proxy || typeCode > TOVscatterCodes::templateTovId) return nullptr;
    // Each kind is built here once its class exists; until then no code makes an object.
    return nullptr;
}

int32_t compareByTypeCode(const TOVapi::Param*, const TOVapi::Param*) { return 0; }

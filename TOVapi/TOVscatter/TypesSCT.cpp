#include "TypesSCT.h"

#include "Attractor.h"
#include "Focus.h"
#include "Memory.h"
#include "Proxy.h"
#include "Repulsor.h"

TOVapi::Param* createByTypeCode(int32_t typeCode) {
    // Each object joins its kind's live-object list as it is constructed.
    switch (typeCode) {
        case TOVscatterCodes::proxy:
            return TOV_NEW Proxy();
        case TOVscatterCodes::attractor:
            return TOV_NEW Attractor();
        case TOVscatterCodes::repulsor:
            return TOV_NEW Repulsor();
        case TOVscatterCodes::focus:
            return TOV_NEW Focus();
        default:
            // Rule sets and content templates are built once their classes exist.
            return nullptr;
    }
}

int32_t compareByTypeCode(const TOVapi::Param*, const TOVapi::Param*) { return 0; }

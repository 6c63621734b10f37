#include "TypesSCT.h"

#include "Attractor.h"
#include "Focus.h"
#include "Memory.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "RuleSet.h"
#include "TemplateTovId.h"

TOVapi::Param* createByTypeCode(int32_t typeCode) {
    // Proxies, guides and rule sets join their kind's live-object list as they
    // are constructed; templates keep no such list.
    switch (typeCode) {
        case TOVscatterCodes::proxy:
            return listedOrNone(TOV_NEW Proxy());
        case TOVscatterCodes::attractor:
            return listedOrNone(TOV_NEW Attractor());
        case TOVscatterCodes::repulsor:
            return listedOrNone(TOV_NEW Repulsor());
        case TOVscatterCodes::focus:
            return listedOrNone(TOV_NEW Focus());
        case TOVscatterCodes::ruleSet:
            return listedOrNone(TOV_NEW RuleSet());
        case TOVscatterCodes::templateTovId: {
            // The parameter interface is the template's second base: the
            // pointer is adjusted, and a null one stays null.
            TemplateTovId* made = TOV_NEW TemplateTovId();
            return made;
        }
        default:
            return nullptr;
    }
}

int32_t compareByTypeCode(const TOVapi::Param*, const TOVapi::Param*) { return 0; }

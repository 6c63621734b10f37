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
            return TOV_NEW Proxy();
        case TOVscatterCodes::attractor:
            return TOV_NEW Attractor();
        case TOVscatterCodes::repulsor:
            return TOV_NEW Repulsor();
        case TOVscatterCodes::focus:
            return TOV_NEW Focus();
        case TOVscatterCodes::ruleSet: {
            // The editor finds rule sets through the plug-in object's list:
            // one that could not join it would be lost to the user.
            RuleSet* made = TOV_NEW RuleSet();
            if (made && TOVsctInternal::singleton && made->registeredList().empty()) {
                delete made;
                return nullptr;
            }
            return made;
        }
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

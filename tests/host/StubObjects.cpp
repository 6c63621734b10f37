#include "StubObjects.h"

#include <ostream>

#include "RecordingString.h"
#include "TOVsctInternal.h"

namespace testhost {

template <class Base>
const TOVapi::TString& StubParam<Base>::typeName() const {
    static RecordingString* name = RecordingString::make(StringRef("Stub"));
    return *name;
}

template <class Base>
std::ostream& StubParam<Base>::print(std::ostream& out, int32_t, int32_t) const {
    return out << "Stub";
}

template class StubParam<TOVscatter::Proxy>;
template class StubParam<TOVscatter::Attractor>;

uint32_t StubProxy::getId() {
    if (id == 0) TOVsctInternal::assignId(this);
    return id;
}

uint32_t StubAttractor::getId() {
    if (id == 0) TOVsctInternal::assignId(this);
    return id;
}

int32_t RecordingTemplate::compare(const TOVscatter::Template* other) const {
    auto* o = dynamic_cast<const RecordingTemplate*>(other);
    if (!o) return 1;
    return id < o->id ? -1 : id > o->id ? 1 : 0;
}

uint32_t RecordingTemplate::getNumericId() {
    if (id == 0) TOVsctInternal::assignId(this);
    return id;
}

}  // namespace testhost

#include "Creator.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <typeinfo>

#include "Memory.h"
#include "TOVbase.h"
#include "Time.h"
#include "Types.h"

namespace TOVbase {

namespace {
// A view of a label as the host string that "%Ts" takes.
const TOVapi::TString* hostString(const TLabel& label) { return &label; }
}  // namespace

Creator::Creator() {
    path_.convert(TLabel::wideEncoding);
    NetworkInterface::initNetwork(true);
}

Creator::~Creator() {
    NetworkInterface::initNetwork(false);
    // The value stack borrows its objects: only its entries go.
    values_.clear();
    path_.free();
    names_.clear();
    typeNames_.clear();
}

bool Creator::queryFlag() { return false; }

bool Creator::readString(TOVapi::TString* target) {
    auto* label = dynamic_cast<TLabel*>(target);
    if (!label) return false;
    return getQuotedString(label, true);
}

TOVapi::Param* Creator::create(TLabelArg name, TLabelArg typeName) {
    // The type name is copied first: the caller's view may point into a
    // label that a nested read changes.
    const TLabel type(typeName);
    if (!enter(name, type)) return nullptr;
    if (verbose_) std::cout << "Creating \"" << path_ << "\"\n" << std::flush;
    TOVapi::Param* object = Types::createParamByName(type);
    if (!object) {
        report(errorLevel, "Unrecognized type name:  %Ts", hostString(type));
    } else if (type == TLabelArg("watermark")) {
        // Returned as made: it has no text of its own.
    } else if (type == TLabelArg("currDateStr")) {
        if (auto* label = dynamic_cast<TLabel*>(object)) {
            const int64_t seconds = Time::now(true).wholeSeconds();
            *label = Time::toAscString(seconds);
        }
    } else if (!object->readText(this)) {
        delete object;
        object = nullptr;
    }
    leave();
    return object;
}

void Creator::setVerbose(bool on) { verbose_ = on; }

void Creator::addReportContext(ReportPieces& pieces) {
    if (!pathInReports_ || path_.length() == 0) return;
    // Each piece goes in front: the last one first.
    pieces.prepend("\n");
    pieces.prepend(path_);
    pieces.prepend("TOV Path:  ");
}

Creator* Creator::checkedCast(TOVapi::Creator* creator) {
    if (!creator) return nullptr;
    // Names, not type identities: a reader made by another copy of this
    // class (the host's) has a type of its own that bears the same name.
    const char* actual = typeid(*creator).name();
    const char* ours = typeid(Creator).name();
    // Some runtimes mark names that are unique within their module with a
    // leading '*'; the name after it is what two copies share.
    if (*actual == '*') ++actual;
    if (*ours == '*') ++ours;
    if (std::strcmp(actual, ours) != 0) return nullptr;
    return static_cast<Creator*>(creator);
}

namespace {
TLabelArg entryFromNewest(const std::list<TLabel>& entries, int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= entries.size()) return TLabelArg(u"");
    auto it = entries.rbegin();
    std::advance(it, n);
    return TLabelArg(*it);
}
}  // namespace

TLabelArg Creator::nameAt(int32_t n) const { return entryFromNewest(names_, n); }

TLabelArg Creator::typeNameAt(int32_t n) const { return entryFromNewest(typeNames_, n); }

bool Creator::enter(TLabelArg name, TLabelArg typeName) {
    try {
        names_.emplace_back(name);
        try {
            typeNames_.emplace_back(typeName);
        } catch (const std::bad_alloc&) {
            names_.pop_back();
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    rebuildPath(false);
    return true;
}

void Creator::leave() {
    if (names_.empty()) return;
    names_.pop_back();
    typeNames_.pop_back();
    rebuildPath(true);
}

void Creator::rebuildPath(bool follow) {
    // Made afresh from the names rather than cut back: a name may be empty
    // or end where a "/" stands, and cutting at the last "/" would then take
    // an outer name with it.
    path_.clear();
    path_.convert(TLabel::wideEncoding);
    for (const TLabel& name : names_) {
        const int32_t length = path_.length();
        if (length > 0 && !path_.charEquals(length - 1, '/')) path_.append("/");
        const int32_t start = path_.length();
        path_.append(name);
        for (int32_t i = start; i < path_.length(); ++i)
            if (path_.charEquals(i, '/')) path_.setChar(i, '_');
    }
    const int32_t length = path_.length();
    if (follow && length > 0 && !path_.charEquals(length - 1, '/')) path_.append("/");
}

TokenStream* Creator::openComponent(TLabelArg trnFile, TLabelArg component) {
    if (trnFile.length() <= 0) return nullptr;
    std::unique_ptr<TokenStream> stream(TOV_NEW TokenStream);
    if (!stream) return nullptr;
    stream->setReportForward(this);
    if (!stream->openSource(trnFile, getSourceDir())) return nullptr;
    TLabel token;
    bool afterKeyword = false;
    while (stream->getToken(&token)) {
        if (afterKeyword && token == component) return stream.release();
        afterKeyword = token == TLabelArg("Component");
    }
    const TLabel file(trnFile);
    const TLabel wanted(component);
    report(errorLevel, "Unable to find Component %Ts in TRN file %Ts", hostString(wanted), hostString(file));
    return nullptr;
}

bool Creator::pushValue(TOVapi::BaseObject* value) {
    try {
        values_.push_back(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

TOVapi::BaseObject* Creator::takeLastValue() {
    if (values_.empty()) return nullptr;
    TOVapi::BaseObject* value = values_.back();
    values_.pop_back();
    return value;
}

}  // namespace TOVbase

// The base library's object reader: a token stream that also creates the
// values it reads by registry type name, keeps the path of the names of the
// objects being read for reports and progress output, reads quoted strings
// into labels and opens named components of transform files. Every value
// with a text form reads through one handed to its readText.
//
// The reader a value is handed may have been made by the host's copy of the
// base library. Values recognise it by its class name (checkedCast) and
// then read through the token stream inside it directly, so the layout is
// shared: the interface first, the token stream second, the fields below
// after them, and the virtual operations in the order given.
#pragma once

#include <cstdint>
#include <list>

#include "TLabel.h"
#include "TOVapi.h"
#include "TokenStream.h"

namespace TOVbase {

class Creator : public TOVapi::Creator, public TokenStream {
public:
    // Takes one start of the network, which the destructor gives back; no
    // input, verbose and pathInReports off, an empty path.
    Creator();
    Creator(const Creator&) = delete;
    Creator& operator=(const Creator&) = delete;

    // ---- the object-reader part, in slot order
    ~Creator() override;
    // Always false.
    bool queryFlag() override;
    // A quoted string (reported when missing) into a target that is a TLabel,
    // which ends in the input's token width: single-byte for single-byte
    // input, UTF-16 otherwise. False, with nothing read, for any other
    // string class.
    bool readString(TOVapi::TString* target) override;
    // Makes an object of the registry type name and reads it; the caller owns
    // the result. None, with the value deleted, when the type is unknown
    // (reported) or the value's read fails (the value reports why).
    // "watermark" is returned without reading, "currDateStr" (a label) holds
    // the current local time and reads nothing either. The name is part of
    // the path while the object is read; the path and both lists are as
    // before when this returns, on every way out.
    virtual TOVapi::Param* create(TLabelArg name, TLabelArg typeName);
    // With verbose on, create writes "Creating \"<path>\"" and a line end to
    // standard output for each object.
    virtual void setVerbose(bool on);

    // ---- the token-stream part
    // With pathInReports on and a path, "TOV Path:  ", the path and a line
    // end go in front of a report's context.
    void addReportContext(ReportPieces& pieces) override;

    // The reader inside a creator that a value's readText was handed: the
    // creator itself when its class is this one, compared by name so that a
    // reader made by the host's copy of the library is accepted too; null
    // for every other creator.
    static Creator* checkedCast(TOVapi::Creator* creator);

    bool isVerbose() const { return verbose_; }
    void setPathInReports(bool on) { pathInReports_ = on; }
    bool getPathInReports() const { return pathInReports_; }
    // The names joined by "/", each "/" inside a name written as "_". While
    // an object is read it ends with that object's name; between siblings it
    // ends with a "/" (when it is not empty).
    TLabelArg getPath() const { return TLabelArg(path_); }
    // The n-th newest name and type name (0 is the object being created);
    // the empty UTF-16 text when there is none.
    TLabelArg nameAt(int32_t n) const;
    TLabelArg typeNameAt(int32_t n) const;
    int32_t depth() const { return static_cast<int32_t>(names_.size()); }
    // Keep the lists and the path; create pairs them on every way out. False
    // from enter when memory ran out, and then nothing changed.
    bool enter(TLabelArg name, TLabelArg typeName);
    void leave();

    // A new stream over the transform file (relative to this reader's source
    // directory; the name alone without a source file), positioned after
    // the first token equal to the component that directly follows a token
    // "Component"; the caller deletes it before this reader. Its reports go
    // to this reader. None for an empty file name (not reported), a file
    // that does not open (reported) or a component that is not found
    // (reported here).
    TokenStream* openComponent(TLabelArg trnFile, TLabelArg component);

    // A stack of borrowed pointers; the destructor frees its entries, never
    // the objects.
    bool pushValue(TOVapi::BaseObject* value);
    // The newest entry, removed; null when the stack is empty.
    TOVapi::BaseObject* takeLastValue();

protected:
    std::list<TLabel> names_;      // outermost first
    std::list<TLabel> typeNames_;  // in the same order
    TLabel path_;
    bool pathInReports_ = false;
    bool verbose_ = false;
    std::list<TOVapi::BaseObject*> values_;

private:
    // The path of the names as they stand, followed by a "/" when it is not
    // empty and follow is set.
    void rebuildPath(bool follow);
};

}  // namespace TOVbase

// The host objects that the plug-in reaches through the root object: display
// meshes, content instances with their parameter lists, the modal content
// browser, and the callback through which an instance reports its changes.
// The host implements all of them except TOVapi::ClientInstance, which the
// plug-in implements. Virtual operations stand in the order both sides were
// compiled with, destructor first: never reorder or insert.
#pragma once

#include <cstdint>

#include "StringRef.h"
#include "TOVapi.h"

// A host display mesh, made by TOVapi::createParam(25). The host copies what
// it is given; the arrays stay the caller's.
class TOVapi::Mesh : public TOVapi::Param {
public:
    // Six values per face: three zero-based vertex indices, then three edge
    // flags, the one at position k marking the edge from corner k to corner
    // k + 1 (cyclically) as an outline to draw.
    virtual void setFaces(const uint32_t* faces, int32_t faceCount) = 0;
    // Three doubles x, y, z per vertex.
    virtual void setVertices(const double* vertices, int32_t vertexCount) = 0;
};

// A host content instance, made by TOVapi::createObject(13). Deleting it ends it.
class TOVapi::Instance : public TOVapi::BaseObject {
public:
    // A new list of the instance's parameters, owned by the caller, or null.
    virtual TOVapi::ParamList* getParamList() = 0;
    // Binds the instance to the content item the identifier names.
    virtual int32_t setContentId(const TOVapi::ID* id) = 0;
    // From then on the host calls the client whenever the instance changes,
    // for as long as the instance lives.
    virtual int32_t attachClient(TOVapi::ClientInstance* client) = 0;
};

// A host parameter list.
class TOVapi::ParamList : public TOVapi::Param {
public:
    // A new copy of the parameter at a name or path (single-byte), owned by
    // the caller, or null.
    virtual TOVapi::Param* get(const StringRef* name) = 0;
};

// The host's modal content browser, made by TOVapi::createObject(16).
class TOVapi::MassEditInterface : public TOVapi::BaseObject {
public:
    // Runs modally over the parent window (an HWND on Windows); non-zero when
    // the user confirmed. Picks are reported meanwhile through the instance's client.
    virtual int32_t runModal(void* parentWindow, uint32_t flags) = 0;
    // The instance through which the browser reports picks; set before runModal.
    virtual void setInstance(TOVapi::Instance* instance) = 0;
};

// The callback through which a host instance reports to its client. The
// plug-in implements it; slots 3 to 6 and 8 carry nothing the plug-in uses.
class TOVapi::ClientInstance {
public:
    virtual ~ClientInstance() {}
    // The instance this client is attached to.
    virtual TOVapi::Instance* getInstance() = 0;
    virtual StringRef clientName() = 0;
    virtual void clientAttached() = 0;
    virtual int32_t clientFlags() = 0;
    virtual bool clientBusy() = 0;
    // True when the instance now shows a picked content item.
    virtual void onInstanceChanged(bool picked) = 0;
    virtual void clientDetached() = 0;
};

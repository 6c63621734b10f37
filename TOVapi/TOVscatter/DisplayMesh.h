// The display meshes that the host draws guides and proxies with: one
// constant figure per kind, handed to a host mesh on the first request and
// cached process-wide. The library owns the cached meshes; the last plug-in
// object to end frees them.
#pragma once

#include <cstdint>

#include "TOVapi.h"
#include "TOVapiHost.h"

// A flat figure in the object's own coordinates, centred on the origin.
struct MeshShape {
    // The source name the figure's arrays are allocated under.
    const char* sourceFile;
    // Three doubles per vertex: x, y and z (always 0).
    const double* vertices;
    int32_t vertexCount;
    // Six values per face: three zero-based vertex indices, then the outline
    // flags (0 or 1) of the edges from corner k to corner k + 1, cyclically.
    const uint32_t* faces;
    int32_t faceCount;
};

extern const MeshShape attractorShape;
extern const MeshShape repulsorShape;
extern const MeshShape focusShape;
extern const MeshShape proxyShape;

// The host parameter code that gives a TOVapi::Mesh.
constexpr int32_t hostMeshCode = 25;

// One kind's cached mesh. Constant-initialised, so that a kind's cache
// exists before any code runs and needs no clean-up at unload.
class DisplayMesh {
public:
    constexpr DisplayMesh() = default;

    // The cached mesh, or one made now through the process-wide plug-in
    // object's host API and filled with the figure. Null without a plug-in
    // object or an API, when the host gives no mesh, or when memory runs
    // out; nothing half-made is kept, and the next call tries again.
    TOVapi::Mesh* get(const MeshShape& shape);
    // Deletes the cached mesh; the next get makes a new one.
    void free();
    TOVapi::Mesh* cached() const { return mesh; }

private:
    TOVapi::Mesh* mesh = nullptr;
};

#include "DisplayMesh.h"

#include <algorithm>

#include "Memory.h"
#include "TOVsctInternal.h"

namespace {

// Copies count records of `width` values into a block from the allocate
// hook under the figure's source name, hands it to the host and releases it;
// false when there is no memory for it.
template <class T, class Hand>
bool handOver(const MeshShape& shape, const T* records, int32_t width, int32_t count, Hand hand) {
    const std::size_t values = static_cast<std::size_t>(width) * static_cast<std::size_t>(count);
    T* copy = new (shape.sourceFile, __LINE__) T[values];
    if (!copy) return false;
    std::copy(records, records + values, copy);
    hand(copy, count);
    delete[] copy;
    return true;
}

}  // namespace

TOVapi::Mesh* DisplayMesh::get(const MeshShape& shape) {
    if (mesh) return mesh;
    TOVsctInternal* plugin = TOVsctInternal::singleton;
    TOVapi* api = plugin ? plugin->getApi() : nullptr;
    if (!api) return nullptr;

    TOVapi::Param* made = api->createParam(hostMeshCode);
    auto* fresh = dynamic_cast<TOVapi::Mesh*>(made);
    if (!fresh) {
        // Whatever the host gave in its place is still ours to delete.
        delete made;
        return nullptr;
    }

    // The host copies both arrays during the call.
    if (!handOver(shape, shape.vertices, 3, shape.vertexCount,
                  [fresh](const double* v, int32_t n) { fresh->setVertices(v, n); }) ||
        !handOver(shape, shape.faces, 6, shape.faceCount,
                  [fresh](const uint32_t* f, int32_t n) { fresh->setFaces(f, n); })) {
        delete fresh;
        return nullptr;
    }

    mesh = fresh;
    return mesh;
}

void DisplayMesh::free() {
    delete mesh;
    mesh = nullptr;
}

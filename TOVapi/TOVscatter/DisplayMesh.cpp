#include "DisplayMesh.h"

#include <algorithm>

#include "Memory.h"
#include "TOVsctInternal.h"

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
    double* vertices = new (shape.sourceFile, __LINE__) double[3 * static_cast<std::size_t>(shape.vertexCount)];
    if (!vertices) {
        delete fresh;
        return nullptr;
    }
    std::copy(shape.vertices, shape.vertices + 3 * shape.vertexCount, vertices);
    fresh->setVertices(vertices, shape.vertexCount);
    delete[] vertices;

    uint32_t* faces = new (shape.sourceFile, __LINE__) uint32_t[6 * static_cast<std::size_t>(shape.faceCount)];
    if (!faces) {
        delete fresh;
        return nullptr;
    }
    std::copy(shape.faces, shape.faces + 6 * shape.faceCount, faces);
    fresh->setFaces(faces, shape.faceCount);
    delete[] faces;

    mesh = fresh;
    return mesh;
}

void DisplayMesh::free() {
    delete mesh;
    mesh = nullptr;
}

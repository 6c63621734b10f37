// The display meshes: the figures handed to the host, their cache, what
// happens when the host or the memory fails, and their end with the last
// plug-in object. Each figure is also written as an SVG picture into the
// build tree (testtmp/meshes), so that a person can look at it.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "Attractor.h"
#include "CountingHooks.h"
#include "ObjectsSupport.h"
#include "RecordingApi.h"
#include "ScratchDir.h"
#include "base/values/ValuesSupport.h"

namespace objects_test {
namespace {

using namespace testhost;
using Strings = std::vector<std::string>;

long long hundredths(double v) { return std::llround(v * 100.0); }

// A face takes six numbers, three vertex indices and then three edge flags, and a vertex takes
// three coordinates. The result is half the cross product of two sides in the xy plane, positive
// for counter-clockwise corners: (0,0), (1,0), (0,1) gives 0.5, and swapping the last two gives
// -0.5.
double cornerArea(const RecordingMesh& m, std::size_t face) {
    const uint32_t* f = &m.faces[6 * face];
    const double* a = &m.vertices[3 * f[0]];
    const double* b = &m.vertices[3 * f[1]];
    const double* c = &m.vertices[3 * f[2]];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Triangles filled in the object's colour, flagged edges drawn over them;
// y points up as in the scene.
std::string svgOf(const RecordingMesh& m, const Kind& kind, uint8_t r, uint8_t g, uint8_t b) {
    const double margin = 2.0;
    // The margin counts on both sides. For the proxy this gives 17.22 + 4 = 21.22 by 18.02 + 4 =
    // 22.02 units, drawn at 12 pixels a unit as 255 by 264.
    const double width = kind.maxX - kind.minX + 2 * margin, height = kind.maxY - kind.minY + 2 * margin;
    char line[256];
    std::string svg;
    std::snprintf(line, sizeof line,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%.3f %.3f %.3f %.3f\" width=\"%.0f\" "
                  "height=\"%.0f\">\n",
                  kind.minX - margin, -kind.maxY - margin, width, height, width * 12, height * 12);
    svg += line;
    std::snprintf(line, sizeof line, "<g fill=\"rgb(%d,%d,%d)\" stroke=\"none\">\n", r, g, b);
    svg += line;
    // SVG's y axis points down, so each y is negated here. The view box above therefore starts at
    // -maxY less the margin, which is the top of the figure.
    auto point = [&m](uint32_t v) {
        char p[64];
        std::snprintf(p, sizeof p, "%.4f,%.4f", m.vertices[3 * v], -m.vertices[3 * v + 1]);
        return std::string(p);
    };
    const std::size_t faces = m.faces.size() / 6;
    for (std::size_t i = 0; i < faces; ++i) {
        const uint32_t* f = &m.faces[6 * i];
        svg += "<polygon points=\"" + point(f[0]) + " " + point(f[1]) + " " + point(f[2]) + "\"/>\n";
    }
    svg += "</g>\n<g stroke=\"black\" stroke-width=\"0.15\" stroke-linecap=\"round\" fill=\"none\">\n";
    // A second pass, because SVG paints in document order: edges written along with their
    // triangles would be partly covered by later fills.
    for (std::size_t i = 0; i < faces; ++i) {
        const uint32_t* f = &m.faces[6 * i];
        // Flag k belongs to the edge from corner k to the next one, and the modulo closes the
        // triangle: k = 2 joins corner 2 to corner 0.
        for (int k = 0; k < 3; ++k)
            if (f[3 + k]) svg += "<polyline points=\"" + point(f[k]) + " " + point(f[(k + 1) % 3]) + "\"/>\n";
    }
    return svg + "</g>\n</svg>\n";
}

// The mirror image of each vertex about the y axis, or -1.
std::vector<int> mirrorOf(const RecordingMesh& m) {
    const std::size_t n = m.vertices.size() / 3;
    std::vector<int> mirror(n, -1);
    // Every vertex is compared with every vertex, itself included, so one on the y axis is its own
    // image. There is no early exit, so the last match wins if several vertices share a place.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (std::fabs(m.vertices[3 * j] + m.vertices[3 * i]) < 1e-9 &&
                std::fabs(m.vertices[3 * j + 1] - m.vertices[3 * i + 1]) < 1e-9)
                mirror[i] = static_cast<int>(j);
    return mirror;
}

TEST_F(ObjectsTest, MeshesCarryTheirKindsFigure) {
    // Declared before the plug-in object, so the API is still there when that object ends.
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    const std::string dir = scratchDir("meshes", false);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        Object object(kind);
        auto* mesh = dynamic_cast<RecordingMesh*>(object.getMesh());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->calls(),
                  (Strings{mesh->entry("setVertices", kind.vertices), mesh->entry("setFaces", kind.faces)}))
            << "vertices before faces";
        // These sizes are asserted, not just expected, because the loops below index the arrays by
        // the table's counts.
        ASSERT_EQ(mesh->vertices.size(), 3u * kind.vertices);
        ASSERT_EQ(mesh->faces.size(), 6u * kind.faces);

        // The starting values lie far outside the bounds of all four figures, so the first vertex
        // replaces them.
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (int v = 0; v < kind.vertices; ++v) {
            minX = std::min(minX, mesh->vertices[3 * v]);
            maxX = std::max(maxX, mesh->vertices[3 * v]);
            minY = std::min(minY, mesh->vertices[3 * v + 1]);
            maxY = std::max(maxY, mesh->vertices[3 * v + 1]);
            EXPECT_EQ(mesh->vertices[3 * v + 2], 0.0) << "vertex " << v;
        }
        EXPECT_EQ(hundredths(minX), hundredths(kind.minX));
        EXPECT_EQ(hundredths(maxX), hundredths(kind.maxX));
        EXPECT_EQ(hundredths(minY), hundredths(kind.minY));
        EXPECT_EQ(hundredths(maxY), hundredths(kind.maxY));

        std::set<uint32_t> used;
        int flagged = 0;
        for (int f = 0; f < kind.faces; ++f) {
            SCOPED_TRACE(f);
            const uint32_t* face = &mesh->faces[6 * f];
            for (int k = 0; k < 3; ++k) {
                // An index out of range has to stop the test here, since cornerArea() below reads
                // the vertices through it.
                ASSERT_LT(face[k], static_cast<uint32_t>(kind.vertices));
                used.insert(face[k]);
                EXPECT_LE(face[3 + k], 1u) << "a flag is 0 or 1";
                flagged += static_cast<int>(face[3 + k]);
            }
            // Counter-clockwise and not degenerate: a face never folds over.
            EXPECT_GT(cornerArea(*mesh, f), 1e-3);
        }
        // The indices are distinct and all below the vertex count, so the sizes agree only if none
        // is left out.
        EXPECT_EQ(used.size(), static_cast<std::size_t>(kind.vertices)) << "every vertex belongs to a face";
        EXPECT_GT(flagged, 0);

        uint8_t r = 0, g = 0, b = 0;
        object.getColor(&r, &g, &b);
        const std::string path = dir + "/" + kind.name + ".svg";
        {
            // The inner block closes the stream, which writes out its buffer before the file is
            // read back.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << svgOf(*mesh, kind, r, g, b);
        }
        // A search from the end limited to position 0 matches only at the very start, so this
        // tests for a prefix.
        EXPECT_EQ(readWholeFile(path).rfind("<svg", 0), 0u) << path;
    }
}

TEST_F(ObjectsTest, ProxyFigureIsTheMirrorImageOfItselfAboutTheYAxis) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    Object proxy(kindOf(20001));
    auto* mesh = dynamic_cast<RecordingMesh*>(proxy.getMesh());
    ASSERT_NE(mesh, nullptr);
    const std::vector<int> mirror = mirrorOf(*mesh);
    // Faces are kept as sets of indices, so the order of corners does not matter. It must not,
    // because mirroring turns a counter-clockwise triangle into a clockwise one.
    std::set<std::set<uint32_t>> faces;
    for (std::size_t f = 0; f < mesh->faces.size() / 6; ++f)
        faces.insert({mesh->faces[6 * f], mesh->faces[6 * f + 1], mesh->faces[6 * f + 2]});
    // Asserted before the loop below casts the entries to unsigned, where a -1 would become a huge
    // vertex index.
    for (std::size_t v = 0; v < mirror.size(); ++v) ASSERT_GE(mirror[v], 0) << "vertex " << v;
    for (const std::set<uint32_t>& face : faces) {
        std::set<uint32_t> image;
        for (uint32_t v : face) image.insert(static_cast<uint32_t>(mirror[v]));
        EXPECT_EQ(faces.count(image), 1u) << "the mirror image of a face is a face";
    }
}

TEST_F(ObjectsTest, EachKindSharesOneMeshMadeOnceUnderItsSourceName) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    RecordingApi otherApi;
    auto other = makePlugin(otherApi.api());
    CountingHooks hooks;
    std::set<TOVapi::Mesh*> distinct;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        Object first(kind), second(kind);
        // Taken just before the first request, so that only allocations made by this getMesh()
        // call are looked at.
        const int64_t before = hooks.allocations;
        TOVapi::Mesh* mesh = first.getMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(hooks.allocatedFromSince(before, kind.name)) << "the arrays come from the kind's source";
        EXPECT_EQ(second.getMesh(), mesh);
        Object later(kind);
        EXPECT_EQ(later.getMesh(), mesh);
        distinct.insert(mesh);
    }
    // One pointer for each kind also means that no two kinds share a mesh.
    EXPECT_EQ(distinct.size(), 4u);
    // Each kind asks three times, twelve calls in all, yet the host sees four requests. All go to
    // the API of the plug-in object made first; the second one's API is never used.
    EXPECT_EQ(api.callLog().count("createParam(25)"), 4u) << "once per kind, from the process-wide object's API";
    EXPECT_TRUE(otherApi.calls().empty());
}

TEST_F(ObjectsTest, NoMeshWithoutAnApiOrAMeshFromTheHost) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        {
            // The block ends the plug-in object that has no API before the next is made. While it
            // lived, the later one would not be the process-wide object.
            Object object(kind);
            EXPECT_EQ(object.getMesh(), nullptr) << "no plug-in object";
            auto plugin = makePlugin(nullptr);
            EXPECT_EQ(object.getMesh(), nullptr) << "no host API";
        }
        RecordingApi api;
        auto plugin = makePlugin(api.api());
        std::vector<int> deletions;
        int handedOut = 0;
        // The host gives nothing, then something that is no mesh, then a mesh.
        api.paramMaker = [&](int32_t) -> TOVapi::Param* {
            ++handedOut;
            if (handedOut == 1) return nullptr;
            if (handedOut == 2) {
                // This param carries 25, the number passed to createParam() for a mesh, so the
                // number alone must not be enough to accept it.
                auto* notAMesh = new values_test::ScriptedParam(25);
                notAMesh->tag = handedOut;
                notAMesh->deletions = &deletions;
                return notAMesh;
            }
            return new RecordingMesh();
        };
        Object object(kind);
        // The first call gets null and the second gets the param tagged 2, which is deleted.
        // Neither result is cached, so the third call reaches the host again and gets a mesh.
        EXPECT_EQ(object.getMesh(), nullptr);
        EXPECT_EQ(object.getMesh(), nullptr);
        EXPECT_EQ(deletions, std::vector<int>{2}) << "what is no mesh is deleted, not kept or leaked";
        EXPECT_NE(dynamic_cast<RecordingMesh*>(object.getMesh()), nullptr) << "each call tries again";
        EXPECT_EQ(handedOut, 3);
    }
}

TEST_F(ObjectsTest, AMeshWithoutMemoryForItsArraysIsNotKept) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        // The value is how many allocations from the kind's source succeed before one fails: 0
        // hits the vertex array, 1 lets that through and hits the face array.
        for (int failing : {0, 1}) {
            SCOPED_TRACE(failing == 0 ? "vertex array" : "face array");
            RecordingApi api;
            api.callLog().calls.reserve(16);
            auto plugin = makePlugin(api.api());
            Object object(kind);
            // The live count is shared by all recording meshes, so the test compares with this
            // starting value and not with zero.
            const int meshes = RecordingMesh::liveCount;
            {
                CountingHooks hooks;
                hooks.failAfterFrom(kind.name, failing, 1);
                EXPECT_EQ(object.getMesh(), nullptr);
                EXPECT_EQ(RecordingMesh::liveCount, meshes) << "the half-made mesh is deleted";
                EXPECT_EQ(hooks.live(), 0);
            }
            auto* mesh = dynamic_cast<RecordingMesh*>(object.getMesh());
            ASSERT_NE(mesh, nullptr) << "the next call makes the mesh";
            EXPECT_EQ(mesh->faces.size(), 6u * kind.faces);
        }
    }
}

TEST_F(ObjectsTest, MeshesEndWithTheLastPluginObjectInTheirOrder) {
    // Declared outside the block, so that everything made inside has ended when the live
    // allocations are counted.
    CountingHooks hooks;
    const int meshes = RecordingMesh::liveCount;
    {
        // Meshes write to this log as they are deleted, so it has to outlive the plug-in objects
        // that free them.
        CallLog log;
        RecordingApi api;
        int made = 0;
        const char* const names[] = {"first", "second", "third", "fourth", "fifth"};
        // Names follow the order of making: the loop takes the first four, and the attractor made
        // again later becomes "fifth". A sixth mesh would read past the array.
        api.paramMaker = [&](int32_t) -> TOVapi::Param* { return new RecordingMesh(&log, names[made++]); };
        auto first = makePlugin(api.api());
        auto second = makePlugin(api.api());
        // Asked for in the order proxy, attractor, repulsor, focus.
        for (const Kind& kind : kinds) {
            Object object(kind);
            ASSERT_NE(object.getMesh(), nullptr);
        }
        EXPECT_EQ(RecordingMesh::liveCount, meshes + 4) << "the meshes outlive the objects";

        // This was the process-wide object. The second one lives on and keeps the meshes, but does
        // not take over its role.
        first.reset();
        EXPECT_EQ(RecordingMesh::liveCount, meshes + 4) << "while a plug-in object lives";
        Object later(kindOf(20002));
        EXPECT_NE(later.getMesh(), nullptr) << "the cache answers without a process-wide object";

        Attractor::freeMesh(true);
        EXPECT_EQ(RecordingMesh::liveCount, meshes + 4) << "true keeps the mesh";
        // Frees the attractor's mesh, "second", and empties its cache, so the next request has to
        // go to a host.
        Attractor::freeMesh(false);
        EXPECT_EQ(RecordingMesh::liveCount, meshes + 3);
        EXPECT_EQ(later.getMesh(), nullptr) << "after freeing, a new mesh needs the process-wide object";
        // With the role vacant, this new object becomes the process-wide one and can supply the
        // mesh again.
        auto third = makePlugin(api.api());
        EXPECT_NE(later.getMesh(), nullptr);
        EXPECT_EQ(made, 5);

        // Forgets the earlier entries, among them the deletion of "second", so that only the final
        // clean-up is compared.
        log.clear();
        second.reset();
        EXPECT_EQ(RecordingMesh::liveCount, meshes + 4);
        // No plug-in object is left after this, and only now do the four cached meshes go.
        third.reset();
        EXPECT_EQ(RecordingMesh::liveCount, meshes);
        EXPECT_EQ(log.startingWith("fifth.deleted"), Strings{"fifth.deleted()"}) << "the attractor's new mesh";
        // Attractors, foci, proxies, repulsors.
        EXPECT_EQ(log.calls, (Strings{"fifth.deleted()", "fourth.deleted()", "first.deleted()", "third.deleted()"}));
    }
    EXPECT_EQ(hooks.live(), 0) << "the meshes and everything else are released";
}

}  // namespace
}  // namespace objects_test

// What the populate tests share: a generator state that gives a chosen next
// value, and small scenes of the library's proxies and guides behind the
// recording host objects, with one call log for all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Attractor.h"
#include "CallLog.h"
#include "Focus.h"
#include "Proxy.h"
#include "RecordingSceneObjects.h"
#include "Repulsor.h"
#include "RuntimeRandom.h"

namespace populate_test {

// The seed after which the generator's next value is v (0 to 32767).
uint32_t seedForNext(int32_t v);

// How many values the generator gave since it was in the state of `before`
// (up to a limit; -1 beyond it).
int32_t drawsSince(TOVbase::RuntimeRandom before, TOVbase::RuntimeRandom after, int32_t limit = 1000);

struct Place {
    double x = 0, y = 0, z = 0;
};

class RecordedScene {
public:
    testhost::CallLog log;
    std::vector<std::unique_ptr<testhost::RecordingProxyHost>> proxyHosts;
    std::vector<std::unique_ptr<testhost::RecordingGuideHost>> guideHosts;
    std::vector<std::unique_ptr<Proxy>> proxyObjects;
    std::vector<std::unique_ptr<Attractor>> attractorObjects;
    std::vector<std::unique_ptr<Repulsor>> repulsorObjects;
    std::vector<std::unique_ptr<Focus>> focusObjects;
    std::vector<TOVscatter::Proxy*> proxies;
    std::vector<TOVscatter::Attractor*> attractors;
    std::vector<TOVscatter::Repulsor*> repulsors;
    std::vector<TOVscatter::Focus*> foci;

    // Each host object records under its kind and number ("proxy0", ...).
    Proxy* addProxy(Place at, double rotation = 0);
    Attractor* addAttractor(Place at, double strength);
    Repulsor* addRepulsor(Place at, double strength);
    Focus* addFocus(Place at, double strength);
    testhost::RecordingProxyHost& proxyHost(size_t i) { return *proxyHosts[i]; }
    // The calls in the log named so ("getPosition") made on the object
    // whose record prefix is given ("proxy0").
    size_t callsOf(const std::string& prefix, const std::string& call) const;
};

}  // namespace populate_test

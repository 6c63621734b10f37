/*
 * Builds generator seeds and counts draws for the populate tests, and fills recorded scenes with
 * proxies and guides. A seed comes from running the generator's step backwards, a count from
 * replaying copies until both give the same values. Each add function makes a host object with its
 * own record name, attaches it to a new library object, keeps both in owning vectors and hands out
 * a plain pointer that stays good while the scene lives.
 */
#include "PopulateSupport.h"

#include <string>

namespace populate_test {

uint32_t seedForNext(int32_t v) {
    // state' = state * a + c with the value in bits 16 to 30 of state'.
    const uint32_t a = 214013u, c = 2531011u;
    // An odd a times itself is 1 modulo 8, so starting from a gives 3 right bits; each round
    // doubles them: 6, 12, 24, then past 32.
    uint32_t inverse = a;  // Newton's iteration for a^-1 mod 2^32 (a is odd)
    for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
    const uint32_t after = static_cast<uint32_t>(v) << 16;
    return (after - c) * inverse;
}

int32_t drawsSince(TOVbase::RuntimeRandom before, TOVbase::RuntimeRandom after, int32_t limit) {
    // Compare the sequences that follow: the same next values (for a long
    // stretch) mean the same state.
    for (int32_t n = 0; n <= limit; ++n) {
        // Fresh copies, so the trial draws do not move before, which advances by one value a
        // round; 0 means nothing was drawn.
        TOVbase::RuntimeRandom a = before, b = after;
        bool same = true;
        for (int i = 0; i < 8 && same; ++i) same = a.next() == b.next();
        if (same) return n;
        before.next();
    }
    return -1;
}

Proxy* RecordedScene::addProxy(Place at, double rotation) {
    auto host = std::make_unique<testhost::RecordingProxyHost>(&log, "proxy" + std::to_string(proxyHosts.size()));
    host->x = at.x;
    host->y = at.y;
    host->z = at.z;
    host->rotation = rotation;
    auto proxy = std::make_unique<Proxy>();
    proxy->setHostObject(host.get());
    proxies.push_back(proxy.get());
    proxyHosts.push_back(std::move(host));
    proxyObjects.push_back(std::move(proxy));
    return proxyObjects.back().get();
}

namespace {

template <class T>
T* addGuide(RecordedScene& scene, std::vector<std::unique_ptr<T>>& objects, const char* kind, Place at,
            double strength) {
    // Numbered per kind, while guideHosts holds all kinds together: attractor0 and repulsor0 can
    // both exist.
    auto host =
        std::make_unique<testhost::RecordingGuideHost>(&scene.log, std::string(kind) + std::to_string(objects.size()));
    host->x = at.x;
    host->y = at.y;
    host->z = at.z;
    auto guide = std::make_unique<T>();
    guide->setHostObject(host.get());
    guide->setStrength(strength);
    scene.guideHosts.push_back(std::move(host));
    objects.push_back(std::move(guide));
    return objects.back().get();
}

}  // namespace

Attractor* RecordedScene::addAttractor(Place at, double strength) {
    Attractor* a = addGuide(*this, attractorObjects, "attractor", at, strength);
    attractors.push_back(a);
    return a;
}

Repulsor* RecordedScene::addRepulsor(Place at, double strength) {
    Repulsor* r = addGuide(*this, repulsorObjects, "repulsor", at, strength);
    repulsors.push_back(r);
    return r;
}

Focus* RecordedScene::addFocus(Place at, double strength) {
    Focus* f = addGuide(*this, focusObjects, "focus", at, strength);
    foci.push_back(f);
    return f;
}

size_t RecordedScene::callsOf(const std::string& prefix, const std::string& call) const {
    // The dot and the bracket end both names, so proxy1 does not count the calls of proxy10.
    return log.startingWith(prefix + "." + call + "(").size();
}

}  // namespace populate_test

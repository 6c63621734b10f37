// A populated scene as a picture for a person to look at, written into the
// build tree (testtmp/populate/scene.svg): proxies as dots coloured by their
// template (grey when empty), a tick along each instance's facing,
// attractors (green), repulsors (red) and foci (purple) as rings sized by
// strength. The test also checks what the picture should show: more content
// near the attractors than near the repulsors, and the instances facing a
// focus.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "GeneratedScene.h"
#include "Populator.h"

#if defined(_WIN32)
#include <direct.h>
#endif

namespace populate_test {
namespace {

const double pi = 3.141592653589793;

// Only the last folder is created, so the one above it must exist. The result of mkdir is not
// looked at because the folder may be there from an earlier run; a real failure shows when the
// picture is opened.
std::string outputDirectory() {
    const char* tmp = std::getenv("TOV_TEST_TMP");
    std::string dir = std::string(tmp && *tmp ? tmp : ".") + "/populate";
#if defined(_WIN32)
    _mkdir(dir.c_str());
#else
    mkdir(dir.c_str(), 0755);
#endif
    return dir;
}

struct Ring {
    double x, y, strength;
    const char* colour;
};

// Populates 2500 proxies around six guides with known places, then goes through the placement log
// once, drawing each entry and counting for the checks at the end.
TEST(PopulatePicture, AttractionRepulsionAndFacing) {
    SceneRecipe recipe;
    recipe.seed = 2718;
    recipe.ruleSeed = 31415;
    recipe.proxies = 2500;
    recipe.extent = 100;
    recipe.shares = {0.2, 0.15};
    recipe.steps = {{2, 0.8, 1.2, 0}};
    GeneratedScene scene(recipe);
    // Guides placed by hand, so that the picture reads.
    struct Placed {
        TOVscatter::Guide* guide;
        double x, y, strength;
        const char* colour;
    };
    auto host = [&](double x, double y) {
        // The scene owns the hosts, while the guides below are locals that hold raw pointers to
        // them. The scene is declared first and so outlives the guides.
        scene.guideHosts.push_back(std::make_unique<testhost::PlainGuideHost>());
        scene.guideHosts.back()->x = x;
        scene.guideHosts.back()->y = y;
        return scene.guideHosts.back().get();
    };
    Attractor a1, a2;
    Repulsor r1, r2;
    Focus f1, f2;
    // The order matters: the counts below read attractors at 0 and 1 and repulsors at 2 and 3.
    const Placed placed[] = {{&a1, 25, 70, 40, "#00b000"}, {&a2, 70, 25, 80, "#00b000"}, {&r1, 25, 25, 60, "#e00000"},
                             {&r2, 72, 75, 30, "#e00000"}, {&f1, 50, 50, 10, "#800080"}, {&f2, 90, 90, 20, "#800080"}};
    for (const Placed& p : placed) {
        p.guide->setHostObject(host(p.x, p.y));
        p.guide->setStrength(p.strength);
    }
    TOVscatter::Attractor* attractors[] = {&a1, &a2};
    TOVscatter::Repulsor* repulsors[] = {&r1, &r2};
    TOVscatter::Focus* foci[] = {&f1, &f2};
    // A copy that still borrows the scene's proxies, templates and steps, with only the guides
    // exchanged. scene.populate() would use the scene's own view, which has no guides, so the
    // populator is run here directly.
    Populator::Scene view = scene.scene();
    view.attractors = attractors;
    view.attractorCount = 2;
    view.repulsors = repulsors;
    view.repulsorCount = 2;
    view.focuses = foci;
    view.focusCount = 2;

    Populator populator;
    ASSERT_TRUE(populator.reserve(view));
    const uint32_t s0 = scene.seed() ^ 0xCCFFEEu;
    TOVbase::RuntimeRandom random(s0);
    populator.run(view, random, s0);
    // One entry per proxy, as empty ones get a setContent as well.
    ASSERT_EQ(scene.log.entries.size(), 2500u);

    const std::string path = outputDirectory() + "/scene.svg";
    std::ofstream svg(path, std::ios::trunc);
    ASSERT_TRUE(svg.is_open()) << path;
    // The box of 100 gets a margin of 2 on each side. SVG's y axis points down, so the group flips
    // it: y = 70 is drawn at 30.
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='800' height='800' viewBox='-2 -2 104 104'>\n"
        << "<rect x='-2' y='-2' width='104' height='104' fill='white'/>\n"
        << "<g transform='translate(0 100) scale(1 -1)'>\n";
    const char* colours[] = {"#1f6fd0", "#f08000"};
    int32_t filledNearAttractor = 0, filledNearRepulsor = 0, faced = 0, filled = 0;
    for (const testhost::Placement& p : scene.log.entries) {
        // Works because the scene numbers its hosts by their index in proxyHosts.
        const testhost::PlainProxyHost& h = *scene.proxyHosts[p.proxy];
        const bool full = p.content >= 0;
        svg << "<circle cx='" << h.x << "' cy='" << h.y << "' r='" << (full ? 0.55 : 0.3) << "' fill='"
            << (full ? colours[p.content % 2] : "#c0c0c0") << "'/>\n";
        if (!full) continue;
        ++filled;
        // The content's +Y axis in the scene: the placement's turn plus the
        // proxy's own rotation.
        const double turn = std::atan2(-p.matrix[1], p.matrix[5]) * 180 / pi + 90 + h.rotation;
        // The scale step multiplies both matrix elements in the angle by the same positive factor,
        // so it does not affect the turn.
        const double dx = std::cos(turn * pi / 180), dy = std::sin(turn * pi / 180);
        svg << "<line x1='" << h.x << "' y1='" << h.y << "' x2='" << h.x + 1.6 * dx << "' y2='" << h.y + 1.6 * dy
            << "' stroke='black' stroke-width='0.18'/>\n";
        for (int f = 0; f < 2; ++f) {
            // Repeats the places of f1 and f2 from the table above, both on the diagonal; they
            // must be changed together.
            const double fx = f == 0 ? 50 : 90, fy = fx;
            const double to = std::atan2(fy - h.y, fx - h.x);
            // The remainder takes the difference the short way round: 355 against 5 degrees gives
            // 10, not 350.
            const double off = std::fabs(std::remainder(turn * pi / 180 - to, 2 * pi));
            // By the rule in focusDeviation, strengths 10 and 20 spread by 4.5 and 2.25 degrees,
            // so 20 degrees is more than four standard deviations. The break counts an instance
            // once even if it faces both foci.
            if (off < 20 * pi / 180) {
                ++faced;
                break;
            }
        }
        for (int g = 0; g < 2; ++g) {
            const Placed& a = placed[g];
            const Placed& r = placed[2 + g];
            if (std::hypot(h.x - a.x, h.y - a.y) < 12) ++filledNearAttractor;
            if (std::hypot(h.x - r.x, h.y - r.y) < 12) ++filledNearRepulsor;
        }
    }
    // Counts filled and empty proxies alike, as the base for the fill rates. At 2500 proxies on
    // 100 by 100, a circle of radius 12 holds about 113, so the divisions below have a base well
    // above zero.
    int32_t proxiesNearAttractor = 0, proxiesNearRepulsor = 0;
    for (const auto& h : scene.proxyHosts)
        for (int g = 0; g < 2; ++g) {
            if (std::hypot(h->x - placed[g].x, h->y - placed[g].y) < 12) ++proxiesNearAttractor;
            if (std::hypot(h->x - placed[2 + g].x, h->y - placed[2 + g].y) < 12) ++proxiesNearRepulsor;
        }
    for (const Placed& p : placed)
        svg << "<circle cx='" << p.x << "' cy='" << p.y << "' r='" << 1 + p.strength / 12 << "' fill='none' stroke='"
            << p.colour << "' stroke-width='0.6'/>\n";
    svg << "</g>\n</svg>\n";
    svg.close();
    std::printf("[ picture  ] %s\n", path.c_str());

    // The shares add up to 0.35, so about 875 proxies are filled. Near the attractors more than
    // about 0.525 of the proxies must then be filled, and near the repulsors less than about
    // 0.175.
    const double share = static_cast<double>(filled) / 2500;
    EXPECT_GT(static_cast<double>(filledNearAttractor) / proxiesNearAttractor, 1.5 * share);
    EXPECT_LT(static_cast<double>(filledNearRepulsor) / proxiesNearRepulsor, 0.5 * share);
    EXPECT_GT(faced, filled * 9 / 10) << "instances facing one of the foci";
}

}  // namespace
}  // namespace populate_test

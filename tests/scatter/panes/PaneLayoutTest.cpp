// Where the panes stand in the editor's scrolling container, and pictures of
// the editor scrolled to each pane for a person to look at (screens/ in the
// build tree's test directory).
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlInputWin.h"
#include "EditorPanesWin.h"
#include "EditorResources.h"
#include "PaneResources.h"
#include "ScreenshotWin.h"

const char* testhost::pluginDllPath() { return TOV_SCATTER_DLL; }

namespace {

using namespace testhost;

class PaneLayoutTest : public PaneSession {
public:
    // Scrolls the container so that the window's top shows at the top, as
    // far as the content lets it: one wheel turn of four units per pixel.
    void scrollContainerTo(HWND pane) {
        step([&] {
            SendMessageW(container(), WM_VSCROLL, SB_TOP, 0);
            const int top = rectInParent(pane).top;
            SendMessageW(container(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(-4 * top))), 0);
        });
    }
};

TEST_F(PaneLayoutTest, PanesStackFourPixelsApartAndTheContentEndsFourBelowTheLast) {
    makeScene();
    makeEditor();
    ruleSet("a");
    openEditor();
    step([&] {
        SendMessageW(container(), WM_VSCROLL, SB_TOP, 0);
        const EditorPanes panes = findPanes(container());
        ASSERT_GE(panes.stacked.size(), 5u);
        EXPECT_EQ(panes.stacked.front(), panes.proxy) << "the proxy pane on top";
        EXPECT_EQ(panes.stacked.back(), panes.transform) << "the transform pane last";
        // The template pane's place lies between the proxy and the attractor
        // pane: empty, or taken by a pane of its own.
        const size_t guidesFrom = panes.stacked.size() - 4;
        EXPECT_LE(guidesFrom, 2u);
        EXPECT_EQ(panes.stacked[guidesFrom], panes.attractor);
        EXPECT_EQ(panes.stacked[guidesFrom + 1], panes.repulsor);
        EXPECT_EQ(panes.stacked[guidesFrom + 2], panes.focus);
        int expectedTop = 0;
        for (HWND pane : panes.stacked) {
            const RECT placed = rectInParent(pane);
            EXPECT_EQ(placed.left, 0);
            EXPECT_EQ(placed.top, expectedTop) << "4 pixels under the pane before";
            expectedTop = placed.bottom + 4;
        }
        // Each of ours at its dialog's own size.
        const struct {
            HWND pane;
            int width, height;
        } sizes[] = {{panes.proxy, 342, 139},
                     {panes.attractor, 342, 80},
                     {panes.repulsor, 342, 80},
                     {panes.focus, 342, 80},
                     {panes.transform, 342, 103}};
        for (const auto& s : sizes) {
            RECT units{0, 0, s.width, s.height};
            MapDialogRect(s.pane, &units);
            const RECT placed = rectInParent(s.pane);
            EXPECT_EQ(placed.right - placed.left, units.right);
            EXPECT_EQ(placed.bottom - placed.top, units.bottom);
        }
        SCROLLINFO range{};
        range.cbSize = sizeof range;
        range.fMask = SIF_RANGE;
        GetScrollInfo(container(), SB_VERT, &range);
        EXPECT_EQ(range.nMax + 1, rectInParent(panes.transform).bottom + 4) << "the content ends 4 pixels below";
    });
    // Scrolled, the panes move together and keep their gaps.
    const EditorPanes panes = [&] {
        EditorPanes found;
        step([&] { found = findPanes(container()); });
        return found;
    }();
    scrollContainerTo(panes.focus);
    step([&] {
        EXPECT_GT(GetScrollPos(container(), SB_VERT), 0);
        EXPECT_EQ(rectInParent(panes.focus).top, rectInParent(panes.repulsor).bottom + 4);
    });
}

// The editor scrolled to each pane, both membership pictures in each guide
// pane, and the transform stack with several editors, also scrolled.
TEST_F(PaneLayoutTest, Pictures) {
    if (!canTakeScreenshots()) GTEST_SKIP() << "the build found no import program";
    makeScene();
    makeEditor();
    TOVscatter::RuleSet* forest = ruleSet("Forest edge");
    ruleSet("Meadow");
    const struct {
        const char* name;
        const char* content;
        bool member;
    } proxies[] = {{"Birch 1", "Birch young", true}, {"Birch 2", "", true},       {"Birch 10", nullptr, true},
                   {"Oak 1", nullptr, false},        {"Oak 2", "Oak old", false}, {"Pine 1", nullptr, false}};
    for (const auto& p : proxies) {
        TOVscatter::Proxy* proxy = scene->makeProxy(p.name);
        scene->hostOf(proxy)->populated = p.content != nullptr;
        scene->hostOf(proxy)->contentName = p.content ? p.content : "";
        if (p.member) forest->addProxy(proxy);
        editor->addProxy(proxy);
    }
    const char* guideNames[] = {"Clearing", "Stream bank", "Hill top"};
    for (int i = 0; i < 3; ++i) {
        TOVscatter::Attractor* attractor = scene->makeAttractor(std::string("Attractor ") + guideNames[i]);
        attractor->setStrength(10.0 * (i + 1));
        if (i != 1) forest->addAttractor(attractor);
        editor->addAttractor(attractor);
        TOVscatter::Repulsor* repulsor = scene->makeRepulsor(std::string("Repulsor ") + guideNames[i]);
        repulsor->setStrength(12.5 * i);
        if (i == 1) forest->addRepulsor(repulsor);
        editor->addRepulsor(repulsor);
        TOVscatter::Focus* focus = scene->makeFocus(std::string("Focus ") + std::to_string(i + 1));
        if (i == 0) forest->addFocus(focus);
        editor->addFocus(focus);
    }
    forest->insertTransform(-1, 1, 80, 100, 0);
    forest->insertTransform(-1, 2, 0.8, 1.25, 0.05);
    forest->insertTransform(-1, 3, -180, 180, 15);
    forest->insertTransform(-1, 4, -0.5, 0.5, 0.1);
    forest->insertTransform(-1, 6, 0, 0.25, 0);
    EXPECT_EQ(editor->setUnit(1, 100.0, StringRef("cm")), 0);
    openEditor();
    EditorPanes panes;
    step([&] { panes = findPanes(container()); });
    const struct {
        const char* name;
        HWND EditorPanes::*pane;
    } shots[] = {{"panes-proxies", &EditorPanes::proxy},
                 {"panes-attractors", &EditorPanes::attractor},
                 {"panes-repulsors", &EditorPanes::repulsor},
                 {"panes-foci", &EditorPanes::focus},
                 {"panes-transforms", &EditorPanes::transform}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        scrollContainerTo(panes.*(shot.pane));
        std::string error, path;
        step([&] { path = saveScreenshot(run->editor(), shot.name, &error); });
        EXPECT_FALSE(path.empty()) << error;
    }
    // The stack scrolled half way, with a row of the kind list selected.
    step([&] {
        input::selectListItem(GetDlgItem(panes.transform, TOV_TRANSFORM_KINDS), 3, true);
        HWND stack = editorStack(panes.transform);
        SendMessageW(stack, WM_VSCROLL, SB_TOP, 0);
        for (int i = 0; i < 8; ++i) SendMessageW(stack, WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_EQ(GetScrollPos(stack, SB_VERT), 80);
    });
    std::string error, path;
    step([&] { path = saveScreenshot(run->editor(), "panes-transform-stack-scrolled", &error); });
    EXPECT_FALSE(path.empty()) << error;
}

}  // namespace

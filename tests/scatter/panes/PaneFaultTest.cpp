// Edits in flight while the panes change hands. An edit pending in the
// filter box, a transform field or a strength's edit box goes to its own
// rule set when Delete or New comes from the menu (which leaves the focus
// where it is). A pane rebound to another rule set, or a pane or editor
// being destroyed, writes nothing, whatever it is sent meanwhile: wine may
// move the focus otherwise than Windows when a focused window goes, so the
// notifications are also sent by hand, after the rebinding and from inside
// the window's destruction. The session's poisoning hooks find anything
// touched after it was freed.
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlInputWin.h"
#include "EditorPanesWin.h"
#include "EditorResources.h"
#include "PaneResources.h"

namespace {

using namespace testhost;

// The members are public because the cases' lambdas reach them through a PaneFaultTest&, and the
// test classes derived from it may not use protected members through a reference to the base.
class PaneFaultTest : public PaneSession {
public:
    // Rule sets a (shown first) and b, each with transforms; two proxies and
    // an attractor offered.
    void open() {
        makeScene();
        makeEditor();
        a = ruleSet("a");
        b = ruleSet("b");
        // An index of -1 appends: the transform of type 2 inserted first stays at index 0, which
        // is where the expected calls name it.
        a->insertTransform(-1, 2, 1, 1, 0);
        a->insertTransform(-1, 1, 50, 100, 0);
        b->insertTransform(-1, 2, 3, 3, 0);
        // Typing "pro" must add "pro a" alone. "Proxy 1" differs in the case of its first letter
        // and stays out.
        for (const char* name : {"pro a", "Proxy 1"}) editor->addProxy(scene->makeProxy(name));
        attractor = scene->makeAttractor("g");
        // Offered but added to neither rule set, so a membership click that got through would show
        // up as an added call.
        editor->addAttractor(attractor);
        openEditor();
    }

    // Looked up on each call, because a rebinding or a Delete destroys windows and a handle kept
    // from before could be stale.
    EditorPanes panes() const { return findPanes(container()); }
    HWND filter() const { return GetDlgItem(panes().proxy, TOV_PROXY_FILTER); }
    HWND guideList() const { return GetDlgItem(panes().attractor, TOV_GUIDE_LIST); }
    // Null when the stack has fewer editors than that, for example for index 1 once b, with its
    // single transform, is shown.
    HWND editorAt(size_t i) const {
        const std::vector<HWND> editors = transformEditors(panes().transform);
        return i < editors.size() ? editors[i] : nullptr;
    }
    HWND maxField(size_t i) const { return GetDlgItem(editorAt(i), TOV_EDITOR_MAX); }

    // What each pane is sent while it goes: a changed text and the loss of
    // the focus, a spinner's step, a strength typed and a membership click.
    void hookProxyPane() {
        step([&] {
            // The hook runs its lambda from inside the pane's destruction, while the pane's
            // children can still be found and sent messages.
            hooked.push_back(std::make_unique<DestroyHook>(panes().proxy, [](HWND pane) {
                HWND box = GetDlgItem(pane, TOV_PROXY_FILTER);
                SetWindowTextW(box, L"pro");
                sendKillFocus(box);
            }));
        });
    }
    void hookGuidePane() {
        step([&] {
            hooked.push_back(std::make_unique<DestroyHook>(panes().attractor, [](HWND pane) {
                HWND list = GetDlgItem(pane, TOV_GUIDE_LIST);
                // 55 differs from the strength 10 that the attractor starts with, so storing it
                // would change the attractor and be told to the host.
                input::endListLabelEdit(list, 0, u"55");
                // Sub-item 2 is the picture column, where a click toggles membership.
                input::activateListItem(list, 0, 2);
            }));
        });
    }
    void hookEditor(size_t index) {
        step([&] {
            hooked.push_back(std::make_unique<DestroyHook>(editorAt(index), [](HWND editor) {
                HWND box = GetDlgItem(editor, TOV_EDITOR_MAX);
                SetWindowTextW(box, L"99");
                sendKillFocus(box);
                spin(GetDlgItem(editor, TOV_EDITOR_MAX_SPIN), 1);
            }));
        });
    }
    // Also true when no hook was set, so it proves something only for the cases that set hooks.
    bool allHooksRan() const {
        for (const auto& hook : hooked)
            if (!hook->ran()) return false;
        return true;
    }

    TOVscatter::RuleSet* a = nullptr;
    TOVscatter::RuleSet* b = nullptr;
    TOVscatter::Attractor* attractor = nullptr;
    std::vector<std::unique_ptr<DestroyHook>> hooked;
};

// A snapshot of a rule set's transform types and maxima, the maximum being the field the cases
// type into. Comparing two snapshots also catches a changed number or order of transforms.
struct Transforms {
    std::vector<int32_t> types;
    std::vector<double> maxima;
    bool operator==(const Transforms& other) const { return types == other.types && maxima == other.maxima; }
};
Transforms transformsOf(TOVscatter::RuleSet* ruleSet) {
    Transforms all;
    for (int32_t i = 0; i < ruleSet->getTransformCount(); ++i) {
        int32_t type = 0;
        double v1 = 0, v2 = 0, v3 = 0;
        ruleSet->getTransform(i, &type, &v1, &v2, &v3);
        all.types.push_back(type);
        all.maxima.push_back(v2);
    }
    return all;
}

TEST_F(PaneFaultTest, APendingEditGoesToItsOwnRuleSetWhenTheMenuDeletesOrMakesOne) {
    struct Field {
        const char* name;
        std::function<void(PaneFaultTest&)> type;  // typed, the focus left where it is
        // For the transform field the call gives index 0, then the old type and values (2, 1, 1,
        // 0), then the new ones (2, 1, 77, 0); only the maximum differs.
        std::string committed;
    };
    const Field fields[] = {
        {"the filter box", [](PaneFaultTest& t) { t.step([&] { input::type(t.filter(), u"pro"); }); },
         "a.proxyAdded(pro a)"},
        {"a transform field", [](PaneFaultTest& t) { t.step([&] { input::type(t.maxField(0), u"77"); }); },
         "a.transformChanged(0, 2, 1, 1, 0, 2, 1, 77, 0)"},
        {"a strength's edit box",
         [](PaneFaultTest& t) {
             t.step([&] {
                 HWND box = reinterpret_cast<HWND>(SendMessageW(t.guideList(), LVM_EDITLABELW, 0, 0));
                 // On failure this leaves only the lambda, so nothing is typed into a null window;
                 // the test itself goes on.
                 ASSERT_NE(box, nullptr);
                 input::type(box, u"55");
             });
         },
         "g.strengthChanged(10, 55)"},
    };
    const struct {
        const char* name;
        int command;
        Strings after;  // the calls that follow the commit
    } commands[] = {
        {"Delete", TOV_RULESET_DELETE, {"listener.deleteRuleSet(a)"}},
        {"New", TOV_RULESET_NEW, {"listener.ruleSetCreated(made 1)", "made 1.attach(made 1)"}},
    };
    for (const Field& field : fields) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(field.name) + ", then " + command.name + " from the menu");
            open();
            const Transforms bBefore = transformsOf(b);
            field.type(*this);
            EXPECT_EQ(events(), Strings{}) << "nothing is written while the edit is pending";
            menu(command.command);
            // The commit has to come first: with Delete the edit must reach a before the listener
            // is asked to delete it, and with New before the new rule set is attached.
            Strings expected = {field.committed};
            expected.insert(expected.end(), command.after.begin(), command.after.end());
            EXPECT_EQ(events(), expected);
            EXPECT_EQ(transformsOf(b), bBefore) << "the other rule set is left as it was";
            // Starts at -1 so that a call that never writes the count cannot pass for zero
            // proxies. The caller owns the returned array and frees it with delete[].
            int32_t count = -1;
            TOVscatter::Proxy** held = b->getProxies(&count);
            EXPECT_EQ(count, 0);
            delete[] held;
            endSession();
        }
    }
}

TEST_F(PaneFaultTest, NothingIsWrittenAfterARebindingOrWhileAPaneGoes) {
    struct Case {
        const char* name;
        std::function<void(PaneFaultTest&)> arrange;
        std::function<void(PaneFaultTest&)> act;
        Strings events;
        bool hooks = false;  // whether destruction hooks were set, all of which must have run
    };
    const Case cases[] = {
        {"the filter box typed in, rebound to b, then told it lost the focus",
         [](PaneFaultTest& t) { t.step([&] { input::type(t.filter(), u"pro"); }); },
         [](PaneFaultTest& t) {
             t.step([&] {
                 // Index 1 is b. The selection and the late notification share one step, so the
                 // notification follows directly on the rebinding.
                 input::selectComboItem(t.combo(), 1);
                 sendKillFocus(t.filter());
             });
         },
         {}},
        {"a transform field typed in, rebound to b; then the pane and b's editor told a field lost the focus and a "
         "spinner stepped",
         [](PaneFaultTest& t) { t.step([&] { input::type(t.maxField(0), u"77"); }); },
         [](PaneFaultTest& t) {
             t.step([&] {
                 input::selectComboItem(t.combo(), 1);
                 HWND pane = t.panes().transform;
                 // After the rebinding maxField(0) belongs to b's editor. The notification goes
                 // straight to the pane, bypassing the editor that is the field's parent, and the
                 // pane must not take it for a change to b.
                 SendMessageW(pane, WM_COMMAND, MAKEWPARAM(TOV_EDITOR_MAX, EN_KILLFOCUS),
                              reinterpret_cast<LPARAM>(t.maxField(0)));
                 NMUPDOWN step{};
                 step.hdr.hwndFrom = GetDlgItem(t.editorAt(0), TOV_EDITOR_MAX_SPIN);
                 step.hdr.idFrom = TOV_EDITOR_MAX_SPIN;
                 step.hdr.code = UDN_DELTAPOS;
                 step.iDelta = 1;
                 SendMessageW(pane, WM_NOTIFY, TOV_EDITOR_MAX_SPIN, reinterpret_cast<LPARAM>(&step));
                 // This one takes the usual way through b's own editor. Its text was never
                 // changed, so losing the focus leaves nothing to write.
                 sendKillFocus(t.maxField(0));
             });
         },
         {}},
        {"an editor told of a changed field and a step while it goes with a rebinding",
         [](PaneFaultTest& t) { t.hookEditor(0); },
         [](PaneFaultTest& t) { t.step([&] { input::selectComboItem(t.combo(), 1); }); },
         {},
         true},
        {"an editor told of a changed field and a step while the Delete of another editor rebuilds the stack",
         [](PaneFaultTest& t) { t.hookEditor(1); },
         [](PaneFaultTest& t) { t.step([&] { input::click(t.editorAt(0), TOV_EDITOR_DELETE); }); },
         {"a.transformRemoved(0, 2, 1, 1, 0)"},
         true},
        {"the panes told of a typed filter, a strength and a click while they go with the last rule set",
         [](PaneFaultTest& t) {
             // The hooks are set while a is shown. The first Delete moves on to b and the second
             // removes the last rule set, and by then each hooked pane must have gone.
             t.hookProxyPane();
             t.hookGuidePane();
         },
         [](PaneFaultTest& t) {
             t.menu(TOV_RULESET_DELETE);
             t.menu(TOV_RULESET_DELETE);
         },
         {"listener.deleteRuleSet(a)", "listener.deleteRuleSet(b)"},
         true},
        {"the panes and an editor told the same while they go with the editor's window",
         [](PaneFaultTest& t) {
             t.hookProxyPane();
             t.hookGuidePane();
             t.hookEditor(1);
         },
         [](PaneFaultTest& t) {
             t.step([&] { input::click(t.item(TOV_RULESET_EXIT)); });
             // Exit only starts the closing. The events and the hooks can be judged once the
             // editor has ended and its windows are destroyed.
             ASSERT_TRUE(t.run->waitEnded());
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const Transforms aBefore = transformsOf(a), bBefore = transformsOf(b);
        c.arrange(*this);
        c.act(*this);
        EXPECT_EQ(events(), c.events);
        if (c.hooks) {
            EXPECT_TRUE(allHooksRan()) << "each hooked window was destroyed, and took what it was sent";
        }
        // Only the cases without expected events leave both rule sets in place and unchanged. In
        // the others a has lost a transform, or both rule sets were deleted, so there is nothing
        // to compare with the snapshots.
        if (c.events.empty()) {
            EXPECT_EQ(transformsOf(a), aBefore);
            EXPECT_EQ(transformsOf(b), bBefore);
            EXPECT_EQ(attractor->getStrength(), 10.0);
        }
        // While the editor runs, the hooks are taken off inside a step. After Exit no step can run
        // any more, so the plain clear below drops them; otherwise it finds the vector already
        // empty. Both come before endSession, so no hook reaches into the next case.
        if (run->running()) step([&] { hooked.clear(); });
        hooked.clear();
        endSession();
    }
}

}  // namespace

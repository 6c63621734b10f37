// The rule-set editor as a host meets it: the product DLL loaded by path, a
// scene of the plug-in's objects made by type code with recording host
// objects and the listener, and modal runs of the editor over a host window
// on a thread of its own, driven by steps inside its modal loop. Readings of
// the editor's controls and menu, as the user sees them, come with it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CallLog.h"
#include "RecordingApi.h"
#include "RecordingHostWindowWin.h"
#include "RecordingMessages.h"
#include "RecordingSceneObjects.h"
#include "TOVscatter.h"
#include "WindowThreadWin.h"

namespace testhost {

// The DLL loaded with LoadLibraryW and its two exports found by name. A path
// of the build tree (Unix) is given as wine shows it, on drive Z:.
class PluginDll {
public:
    explicit PluginDll(const std::string& path);
    ~PluginDll();
    PluginDll(const PluginDll&) = delete;
    PluginDll& operator=(const PluginDll&) = delete;

    bool loaded() const { return module && getSCT && setMemoryAllocation; }
    // Why it did not load.
    std::string failure;
    HMODULE module = nullptr;
    TOVgetSCTFunction getSCT = nullptr;
    TOVsetMemoryAllocationFunction setMemoryAllocation = nullptr;
};

// A host's scene: a plug-in object of the DLL over an API with message
// tables, the listener, and objects made through the plug-in object's
// create, each with a recording host object. The host objects and the
// listener write into one log. Like a host, the scene owns what it made and
// what the editor hands to the listener, which gives each a host object
// ("made 1", "made 2", ...) and deletes what the editor hands back; it
// deletes everything it owns when it goes, the plug-in object last.
class EditorScene {
public:
    // Without a listener the plug-in object gets none.
    explicit EditorScene(PluginDll& dll, bool withListener = true);
    ~EditorScene();
    EditorScene(const EditorScene&) = delete;
    EditorScene& operator=(const EditorScene&) = delete;

    CallLog log;
    RecordingMessageService messages;  // the tables: messages.tables[section][key]
    RecordingApiExML api;
    RecordingListener listener;
    TOVscatter* plugin = nullptr;
    // Whether the listener gives the rule sets it is handed a host object.
    bool attachHosts = true;
    // The rule sets the editor made and handed over, in order.
    std::vector<TOVscatter::RuleSet*> created;

    // Objects of the DLL by type code, each with a host object of the name;
    // null when the DLL makes none.
    TOVscatter::RuleSet* makeRuleSet(const std::string& name);
    TOVscatter::Proxy* makeProxy(const std::string& name);
    TOVscatter::Attractor* makeAttractor(const std::string& name);
    TOVscatter::Repulsor* makeRepulsor(const std::string& name);
    TOVscatter::Focus* makeFocus(const std::string& name);
    // The editor of code 20007 as the host takes it: its dialog part.
    TOVscatter::RuleSetDialog* makeEditor();

    // A rule set the scene did not make becomes its own (one the editor
    // made while no listener was set, found by the test).
    void adopt(TOVscatter::RuleSet* ruleSet);
    // A rule set that someone else deleted is no longer the scene's.
    void forget(TOVscatter::RuleSet* ruleSet);
    bool owns(const TOVscatter::RuleSet* ruleSet) const;

    RecordingRuleSetHost* hostOf(const TOVscatter::RuleSet* ruleSet) const;
    RecordingProxyHost* hostOf(const TOVscatter::Proxy* proxy) const;
    RecordingGuideHost* hostOf(const TOVscatter::Guide* guide) const;

    // A name for an address in the log's entries.
    void name(const void* object, const std::string& name);
    // The log's entries from `from` on, queries left out (getName, isValid
    // and the other questions a host object answers), each known address
    // replaced by its object's name.
    std::vector<std::string> events(size_t from = 0) const;
    // Every entry from `from` on, with the names.
    std::vector<std::string> entries(size_t from = 0) const;

private:
    template <class Host>
    Host* newHost(const std::string& name);
    template <class Kind, class Host>
    Kind* makeObject(int32_t typeCode, const std::string& name, std::map<const void*, Host*>& hostsByObject);
    template <class Kind>
    Kind* makeSceneObject(int32_t typeCode, const std::string& name);
    std::string named(const std::string& entry) const;

    // Each host object with its own deleter (the recorders have no virtual destructor).
    std::vector<std::shared_ptr<void>> hosts;
    std::vector<TOVscatter::RuleSet*> ruleSets;
    std::vector<TOVapi::Param*> sceneObjects;
    std::map<const void*, RecordingRuleSetHost*> ruleSetHosts;
    std::map<const void*, RecordingProxyHost*> proxyHosts;
    std::map<const void*, RecordingGuideHost*> guideHosts;
    std::map<std::string, std::string> names;  // pointer text -> name
    int madeCount = 0;
};

// Modal runs of the editor over a host window, on a thread of its own. The
// steps of a test run on that thread inside the modal loop, as the user's
// input does; a step that opens a modal dialog of its own is posted, and the
// steps after it run inside that dialog's loop.
class EditorRun {
public:
    // Makes the host window and starts the first run.
    explicit EditorRun(TOVscatter::RuleSetDialog* editor);
    // Leaves a run still going through the Exit command, then the host
    // window goes.
    ~EditorRun();
    EditorRun(const EditorRun&) = delete;
    EditorRun& operator=(const EditorRun&) = delete;

    // Starts a run once the last one has ended: true when the editor's
    // window showed.
    bool start();
    bool opened() const { return editorWindow != nullptr; }
    // Waits until doModal has returned; its result is then result().
    bool waitEnded();
    bool running() const { return started && !ended; }
    intptr_t result() const { return modalResult; }

    bool step(std::function<void()> body) { return ui.run(std::move(body)); }
    void post(std::function<void()> body) { ui.post(std::move(body)); }
    // Until the check holds, run on the editor's thread.
    bool waitUntil(std::function<bool()> check) { return ui.waitUntil(std::move(check)); }

    HWND editor() const { return editorWindow; }
    HWND item(int id) const { return GetDlgItem(editorWindow, id); }
    HWND host() const;
    RecordingHostWindow* hostWindow() const { return hostRecorder.get(); }
    // The visible dialog of the editor's thread that the owner owns, once
    // there is one; null when none shows in time. On the test's thread.
    HWND waitForDialogOwnedBy(HWND owner);

private:
    TOVscatter::RuleSetDialog* dialog;
    WindowThread ui;
    std::unique_ptr<RecordingHostWindow> hostRecorder;
    HWND editorWindow = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    intptr_t modalResult = -99;
};

// ---- readings, on the window's thread
// A visible dialog of the thread owned by the owner, or null.
HWND findOwnedDialog(DWORD threadId, HWND owner);
std::string windowText(HWND window);
// The combo box's entries in their order, and the selected one's text ("" for none).
std::vector<std::string> comboTexts(HWND combo);
std::string comboSelection(HWND combo);
LPARAM comboData(HWND combo, int index);
// Whether the menu item of the command is grayed (or disabled).
bool menuItemGrayed(HWND window, UINT command);
// The menu item's text, by command or by position in the menu bar.
std::string menuText(HWND window, UINT item, bool byPosition);
// Whether the focus is on the control or inside it (a combo box's edit).
bool focusIsOn(HWND control);

}  // namespace testhost

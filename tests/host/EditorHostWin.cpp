/*
 * Loads the plug-in DLL, fills a scene with objects it makes, and runs its editor modally on a
 * second thread. EditorScene gets the plug-in object from PluginDll, so the DLL has to stay loaded
 * until the scene has gone. What the host objects record lands in the scene's log and is turned
 * into readable text only when a test asks for it. EditorRun posts doModal to its window thread
 * and then looks for the editor's window from outside, so later steps run inside the modal loop.
 * The reading functions at the end work on plain window handles.
 */
#include "EditorHostWin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <type_traits>

#include "EditorResources.h"
#include "WinePathWin.h"

namespace testhost {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

namespace {

std::string utf8Of(const wchar_t* text) { return utf8(reinterpret_cast<const char16_t*>(text)); }

// The operations through which the library asks a host object something
// rather than telling it.
bool isQuery(const std::string& entry) {
    // The open bracket belongs to each prefix, so an operation whose name merely begins with one
    // of these words is not taken for a query.
    static const char* const queries[] = {"getName(",    "isValid(",     "isPopulated(", "populatedContentName(",
                                          "isSelected(", "getPosition(", "getRotation(", "templateTypes("};
    // What stands before the first dot is dropped: "a.getName()" is compared as "getName()". An
    // entry without a dot is compared whole.
    const size_t dot = entry.find('.');
    const std::string operation = dot == std::string::npos ? entry : entry.substr(dot + 1);
    for (const char* q : queries)
        if (operation.compare(0, std::char_traits<char>::length(q), q) == 0) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the DLL

PluginDll::PluginDll(const std::string& path) {
    module = LoadLibraryW(wineWidePath(path).c_str());
    if (!module) {
        failure = "LoadLibraryW failed with " + std::to_string(GetLastError());
        return;
    }
    // GetProcAddress returns a generic function pointer. The step through void (*)() keeps
    // compilers that warn about casts between unlike function types quiet.
    getSCT = reinterpret_cast<TOVgetSCTFunction>(reinterpret_cast<void (*)()>(GetProcAddress(module, "TOVgetSCT")));
    setMemoryAllocation = reinterpret_cast<TOVsetMemoryAllocationFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "TOVsetMemoryAllocation")));
    // The module stays loaded here, so a set module alone does not mean success: loaded() asks for
    // both exports too, and the destructor still frees the library.
    if (!getSCT || !setMemoryAllocation) failure = "an export is missing";
}

PluginDll::~PluginDll() {
    if (module) FreeLibrary(module);
}

// ---------------------------------------------------------------- the scene

EditorScene::EditorScene(PluginDll& dll, bool withListener)
    : messages(nullptr, "tables"), api(nullptr, "api"), listener(&log, "listener") {
    // Set before getSCT receives the API, so the message tables are in place from the plug-in
    // object's first call.
    api.messageService = &messages;
    // On either early return plugin stays null. The make functions then return null, and the
    // destructor has nothing to delete.
    if (!dll.loaded()) return;
    plugin = dll.getSCT(api.api());
    if (!plugin) return;
    // The scene takes ownership through ruleSets, while created only records what was handed over
    // and keeps its entry after the rule set is deleted. The name is registered even with
    // attachHosts off, so log entries stay readable.
    listener.onCreated = [this](TOVscatter::RuleSet* ruleSet) {
        created.push_back(ruleSet);
        ruleSets.push_back(ruleSet);
        const std::string made = "made " + std::to_string(++madeCount);
        name(ruleSet, made);
        if (attachHosts) {
            RecordingRuleSetHost* host = newHost<RecordingRuleSetHost>(made);
            ruleSetHosts[ruleSet] = host;
            ruleSet->setHostObject(host);
        }
    };
    listener.onDelete = [this](TOVscatter::RuleSet* ruleSet) {
        // A rule set that is unknown, or handed back a second time, is reported and left alone
        // instead of being deleted twice.
        auto it = std::find(ruleSets.begin(), ruleSets.end(), ruleSet);
        if (it == ruleSets.end()) {
            ADD_FAILURE() << "the editor handed over a rule set the host does not own";
            return;
        }
        // Taken off the list before the delete, so the scene's destructor does not meet it again.
        ruleSets.erase(it);
        delete ruleSet;
    };
    // The listener is connected last, when both callbacks are in place.
    if (withListener) plugin->setHostListener(&listener);
}

EditorScene::~EditorScene() {
    // Rule sets first: they let their members go as they end.
    for (TOVscatter::RuleSet* ruleSet : ruleSets) delete ruleSet;
    // The host objects are members and go after this body, so they still exist for calls that the
    // objects make while being deleted.
    for (TOVapi::Param* object : sceneObjects) delete object;
    delete plugin;
}

template <class Host>
Host* EditorScene::newHost(const std::string& hostName) {
    // The list of hosts does not shrink while the scene lives, so the raw pointer returned stays
    // valid even after the object it serves has been deleted.
    auto host = std::make_shared<Host>(&log, hostName);
    host->name = hostName;
    hosts.push_back(host);
    return host.get();
}

template <class Kind, class Host>
Kind* EditorScene::makeObject(int32_t typeCode, const std::string& objectName,
                              std::map<const void*, Host*>& hostsByObject) {
    if (!plugin) return nullptr;
    TOVapi::BaseObject* made = plugin->create(typeCode);
    // The cast checks that the type code gave the expected kind. An object of another kind is
    // deleted through its base; a null one passes the same way, as deleting null does nothing.
    auto* object = dynamic_cast<Kind*>(made);
    if (!object) {
        delete made;
        return nullptr;
    }
    Host* host = newHost<Host>(objectName);
    hostsByObject[object] = host;
    name(object, objectName);
    object->setHostObject(host);
    return object;
}

TOVscatter::RuleSet* EditorScene::makeRuleSet(const std::string& n) {
    auto* made = makeObject<TOVscatter::RuleSet>(20005, n, ruleSetHosts);
    // Rule sets are kept apart from the other scene objects because the editor can hand them back
    // for deletion, and because they have to be deleted first.
    if (made) ruleSets.push_back(made);
    return made;
}

template <class Kind>
Kind* EditorScene::makeSceneObject(int32_t typeCode, const std::string& n) {
    Kind* made = nullptr;
    // Decided at compile time because the two maps hold different host types: an ordinary if would
    // have to compile both calls for each kind.
    if constexpr (std::is_base_of_v<TOVscatter::Proxy, Kind>)
        made = makeObject<Kind>(typeCode, n, proxyHosts);
    else
        made = makeObject<Kind>(typeCode, n, guideHosts);
    if (made) sceneObjects.push_back(made);
    return made;
}

TOVscatter::Proxy* EditorScene::makeProxy(const std::string& n) { return makeSceneObject<TOVscatter::Proxy>(20001, n); }
TOVscatter::Attractor* EditorScene::makeAttractor(const std::string& n) {
    return makeSceneObject<TOVscatter::Attractor>(20002, n);
}
TOVscatter::Repulsor* EditorScene::makeRepulsor(const std::string& n) {
    return makeSceneObject<TOVscatter::Repulsor>(20003, n);
}
TOVscatter::Focus* EditorScene::makeFocus(const std::string& n) { return makeSceneObject<TOVscatter::Focus>(20004, n); }

TOVscatter::RuleSetDialog* EditorScene::makeEditor() {
    if (!plugin) return nullptr;
    // The scene keeps no record of the editor, so the caller has to delete it, and before the
    // scene goes.
    TOVapi::BaseObject* made = plugin->create(20007);
    if (!made) return nullptr;
    // The host knows the code's interface: a static cast from the base.
    return static_cast<TOVscatter::RuleSetDialog*>(made);
}

void EditorScene::adopt(TOVscatter::RuleSet* ruleSet) {
    // A second entry for the same rule set would make the destructor delete it twice.
    if (ruleSet && !owns(ruleSet)) ruleSets.push_back(ruleSet);
}

void EditorScene::forget(TOVscatter::RuleSet* ruleSet) {
    ruleSets.erase(std::remove(ruleSets.begin(), ruleSets.end(), ruleSet), ruleSets.end());
}

bool EditorScene::owns(const TOVscatter::RuleSet* ruleSet) const {
    return std::find(ruleSets.begin(), ruleSets.end(), ruleSet) != ruleSets.end();
}

RecordingRuleSetHost* EditorScene::hostOf(const TOVscatter::RuleSet* ruleSet) const {
    // A rule set that came in through adopt, or while attachHosts was off, has no entry and gives
    // null.
    auto it = ruleSetHosts.find(ruleSet);
    return it == ruleSetHosts.end() ? nullptr : it->second;
}
RecordingProxyHost* EditorScene::hostOf(const TOVscatter::Proxy* proxy) const {
    auto it = proxyHosts.find(proxy);
    return it == proxyHosts.end() ? nullptr : it->second;
}
RecordingGuideHost* EditorScene::hostOf(const TOVscatter::Guide* guide) const {
    auto it = guideHosts.find(guide);
    return it == guideHosts.end() ? nullptr : it->second;
}

// Addresses are replaced when the log is read, so one that is named after it was logged still
// comes out by name. Naming an address again replaces its name for older entries as well.
void EditorScene::name(const void* object, const std::string& objectName) { names[pointerText(object)] = objectName; }

std::string EditorScene::named(const std::string& entry) const {
    std::string out;
    for (size_t at = 0; at < entry.size();) {
        if (entry[at] != '@') {
            out += entry[at++];
            continue;
        }
        size_t end = at + 1;
        while (end < entry.size() && std::isxdigit(static_cast<unsigned char>(entry[end]))) ++end;
        // The key includes the '@' and must equal what pointerText gives. For "@1f2c," end stops
        // at the comma, "@1f2c" is looked up, and the comma is copied in the next round. An
        // unknown address is copied as it stands.
        const std::string pointer = entry.substr(at, end - at);
        auto it = names.find(pointer);
        out += it == names.end() ? pointer : it->second;
        at = end;
    }
    return out;
}

std::vector<std::string> EditorScene::entries(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < log.calls.size(); ++i) out.push_back(named(log.calls[i]));
    return out;
}

std::vector<std::string> EditorScene::events(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < log.calls.size(); ++i)
        if (!isQuery(log.calls[i])) out.push_back(named(log.calls[i]));
    return out;
}

// ---------------------------------------------------------------- modal runs

EditorRun::EditorRun(TOVscatter::RuleSetDialog* editor) : dialog(editor) {
    // A window belongs to the thread that creates it, so the host window is made on the thread
    // that will run the modal loop.
    ui.run([this] { hostRecorder = std::make_unique<RecordingHostWindow>(nullptr, "host"); });
    start();
}

EditorRun::~EditorRun() {
    if (running()) {
        ui.run([this] {
            // Sent from inside the modal loop, as the menu command would arrive. The window may
            // already have gone by the time this step runs.
            if (IsWindow(editorWindow)) SendMessageW(editorWindow, WM_COMMAND, MAKEWPARAM(TOV_RULESET_EXIT, 0), 0);
        });
        waitEnded();
    }
    // Done on the window's own thread, since Windows lets no other thread destroy it, and after
    // the run, whose editor is owned by it.
    ui.run([this] { hostRecorder.reset(); });
}

HWND EditorRun::host() const { return hostRecorder ? hostRecorder->hwnd() : nullptr; }

bool EditorRun::start() {
    if (running() || !dialog || !host()) return false;
    // The flags are set before the post; otherwise a doModal that returns at once could have its
    // ended overwritten.
    started = true;
    ended = false;
    editorWindow = nullptr;
    HWND parent = host();
    // Posted, not run, because doModal returns only when the editor closes. The result is stored
    // before ended, so a thread that sees ended set can read it.
    ui.post([this, parent] {
        modalResult = dialog->doModal(parent);
        ended = true;
    });
    HWND found = nullptr;
    const DWORD thread = ui.id();
    // Ends on either outcome: if doModal returns without showing a window, found stays null and
    // start reports false without waiting out the time.
    if (!ui.waitUntil([&] { return ended.load() || (found = findOwnedDialog(thread, parent)) != nullptr; }))
        return false;
    editorWindow = found;
    return found != nullptr;
}

bool EditorRun::waitEnded() {
    if (!started) return true;
    return ui.waitUntil([this] { return ended.load(); });
}

HWND EditorRun::waitForDialogOwnedBy(HWND owner) {
    HWND found = nullptr;
    const DWORD thread = ui.id();
    // The answer can be ignored, since found is still null when the wait gives up.
    ui.waitUntil([&] { return (found = findOwnedDialog(thread, owner)) != nullptr; });
    return found;
}

// ---------------------------------------------------------------- readings

namespace {
struct OwnedSearch {
    HWND owner;
    HWND found;
};
BOOL CALLBACK matchOwned(HWND window, LPARAM raw) {
    auto* search = reinterpret_cast<OwnedSearch*>(raw);
    wchar_t kind[16] = {};
    GetClassNameW(window, kind, 16);
    // "#32770" is the window class of dialog boxes. Visibility is part of the test so that a
    // dialog still being built is not returned early. Returning FALSE below stops the enumeration
    // at the first match.
    if (std::wstring(kind) == L"#32770" && GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND findOwnedDialog(DWORD threadId, HWND owner) {
    OwnedSearch search{owner, nullptr};
    // This lists the thread's top-level windows, so dialogs that are children of another window
    // are not considered.
    EnumThreadWindows(threadId, matchOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string windowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return utf8Of(text);
}

std::vector<std::string> comboTexts(HWND combo) {
    std::vector<std::string> texts;
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const int length = static_cast<int>(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
        // The length leaves out the terminator, so 5 characters need a buffer of 6. An error gives
        // -1, which is raised to 0 and leaves room for the terminator alone.
        std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        texts.push_back(utf8Of(text.c_str()));
    }
    return texts;
}

std::string comboSelection(HWND combo) {
    const int selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    // CB_ERR, which is -1, means that nothing is selected.
    if (selected < 0) return "";
    const std::vector<std::string> texts = comboTexts(combo);
    return selected < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(selected)] : "";
}

LPARAM comboData(HWND combo, int index) {
    return static_cast<LPARAM>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

bool menuItemGrayed(HWND window, UINT command) {
    const UINT state = GetMenuState(GetMenu(window), command, MF_BYCOMMAND);
    // A missing item gives -1, which has all bits set and would otherwise read as grayed.
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

std::string menuText(HWND window, UINT item, bool byPosition) {
    wchar_t text[256] = {};
    GetMenuStringW(GetMenu(window), item, text, 256, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    return utf8Of(text);
}

bool focusIsOn(HWND control) {
    // GetFocus knows only the calling thread's focus, so this has to run on the editor's thread.
    // IsChild is false for the control itself, hence the separate comparison.
    HWND focus = GetFocus();
    return focus && (focus == control || IsChild(control, focus));
}

}  // namespace testhost

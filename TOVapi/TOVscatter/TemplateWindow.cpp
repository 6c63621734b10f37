#include "TemplateWindow.h"

#include <new>

#include "ComboBox.h"
#include "Interpreter.h"
#include "ListView.h"
#include "Memory.h"
#include "TOVsctInternal.h"
#include "TemplateTovId.h"

namespace {

using Entry = TemplateSelectionTable::Entry;

// Shares below this show as 0, negative ones included.
constexpr double shownAsZero = 1e-7;

// The blanks that indent a row of the given level.
void indent(TLabel& text, uint32_t level) {
    for (uint32_t i = 0; i < level; ++i) text.append("   ");
}

template <class T>
T** newPointers(int32_t count) {
    return static_cast<T**>(operator new[](static_cast<std::size_t>(count) * sizeof(T*), TOV_SOURCE_NAME, __LINE__));
}

TOVapi* hostApi() {
    TOVsctInternal* plugin = TOVsctInternal::singleton;
    return plugin ? plugin->getApi() : nullptr;
}

struct ItemKey {
    int id;
    const char* key;
};

// Texts without a default: an empty entry leaves the resource's text.
const ItemKey relabelled[] = {
    {TOV_TEMPLATE_TYPE_LABEL, "Select Type"},
    {TOV_TEMPLATE_SELECT, "Select"},
    {TOV_TEMPLATE_DISTRIBUTE, "Distribute"},
    {TOV_TEMPLATE_REMOVE, "Remove"},
};

const int movedButtons[] = {TOV_TEMPLATE_SELECT, TOV_TEMPLATE_DISTRIBUTE, TOV_TEMPLATE_REMOVE};

}  // namespace

// ---- the browser's client

TemplateWindow::ClientInstance::ClientInstance() {
    TOVapi* api = hostApi();
    if (!api) return;
    TOVapi::BaseObject* made = api->createObject(13);
    instance = dynamic_cast<TOVapi::Instance*>(made);
    if (!instance) {
        // Not an instance: the host handed it over all the same.
        delete made;
        return;
    }
    instance->attachClient(this);
}

TemplateWindow::ClientInstance::~ClientInstance() {
    delete instance;
    for (int32_t i = 0; i < count; ++i) delete picks[i];
    operator delete[](picks);
}

void TemplateWindow::ClientInstance::onInstanceChanged(bool picked) {
    if (!picked || !instance) return;
    // Each report is a new template, so the same item picked twice gives two.
    TemplateTovId* made = TOV_NEW TemplateTovId;
    if (!made) return;
    made->readMetadata(instance);
    if (count == room) {
        int32_t grown = room ? room * 2 : 8;
        TemplateTovId** larger = newPointers<TemplateTovId>(grown);
        if (!larger) {
            delete made;
            return;
        }
        for (int32_t i = 0; i < count; ++i) larger[i] = picks[i];
        operator delete[](picks);
        picks = larger;
        room = grown;
    }
    picks[count++] = made;
}

TOVscatter::Template** TemplateWindow::ClientInstance::takeTemplates(int32_t* n) {
    if (n) *n = 0;
    if (count == 0) return nullptr;
    TOVscatter::Template** taken = newPointers<TOVscatter::Template>(count);
    if (!taken) return nullptr;
    for (int32_t i = 0; i < count; ++i) taken[i] = picks[i];
    if (n) *n = count;
    count = 0;
    return taken;
}

// ---- the pane

TemplateWindow::TemplateWindow() {}

TemplateWindow::~TemplateWindow() { close(0); }

void TemplateWindow::getTemplateId(int* resourceId, void** memoryTemplate, int* size) {
    *resourceId = TOV_TEMPLATE_DIALOG;
    *memoryTemplate = nullptr;
    *size = 0;
}

void TemplateWindow::onInitDialog() {
    HWND w = getHwnd();
    listView = GetDlgItem(w, TOV_TEMPLATE_LIST);
    typeCombo = GetDlgItem(w, TOV_TEMPLATE_TYPE_COMBO);
    Interpreter texts("SCT Template");
    TOVwin::ListView::insertColumn(listView, "%", 0, 90, LVCFMT_LEFT);
    TLabel nameTitle(texts.translate("List-Name", "Template Name"));
    TOVwin::ListView::insertColumn(listView, nameTitle, 1, 250, LVCFMT_LEFT);
    for (const ItemKey& item : relabelled) {
        TLabel text(texts.translate(item.key, ""));
        if (text.length() > 0) setItemText(item.id, "%Ts", static_cast<const TOVapi::TString*>(&text));
    }
    TLabel emptyName(texts.translate("Empty", "<Empty>"));
    table.setEmptyName(emptyName);
    // The name shows first, the percentage second.
    int order[2] = {1, 0};
    SendMessageW(listView, LVM_SETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order));
    // One style per call, each as its own mask: a mask of all styles would
    // clear the ones the call does not name.
    const DWORD styles[] = {LVS_EX_FULLROWSELECT, LVS_EX_TWOCLICKACTIVATE, LVS_EX_GRIDLINES};
    for (DWORD style : styles) SendMessageW(listView, LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
}

void TemplateWindow::cancelLabelEdit() {
    // A text typed for a row of this binding must not reach a row of the
    // next: the row is forgotten first, so that whatever the list reports
    // while its editor closes is dropped.
    editedRow = nullptr;
    if (listView && SendMessageW(listView, LVM_GETEDITCONTROL, 0, 0))
        SendMessageW(listView, LVM_EDITLABELW, static_cast<WPARAM>(-1), 0);
}

void TemplateWindow::setRuleSet(TOVscatter::RuleSet* bound) {
    cancelLabelEdit();
    // No list item may point at a row while the rows go.
    if (listView) TOVwin::ListView::deleteAllItems(listView, nullptr);
    ruleSet = bound;
    table.setRuleSet(bound);
    if (!getHwnd()) return;
    listContentTypes();
    placeButtons();
    refreshList();
}

void TemplateWindow::listContentTypes() {
    if (!typeCombo) return;
    TOVwin::ComboBox::reset(typeCombo);
    RuleSetHostObject* host = ruleSet ? ruleSet->getHostObject() : nullptr;
    if (host) {
        int32_t n = 0;
        const StringRef* types = host->templateTypes(&n);
        for (int32_t i = 0; types && i < n; ++i)
            if (types[i].text) TOVwin::ComboBox::addString(typeCombo, TLabelArg(types[i]), 0);
    }
    // The box sorts: the plug-in's own type is selected wherever it stands.
    int at = TOVwin::ComboBox::addString(typeCombo, ownType, 0);
    TOVwin::ComboBox::setCurSel(typeCombo, at);
}

void TemplateWindow::placeButtons() {
    HWND w = getHwnd();
    HWND label = GetDlgItem(w, TOV_TEMPLATE_TYPE_LABEL);
    if (!typeCombo || !label) return;
    bool choice = SendMessageW(typeCombo, CB_GETCOUNT, 0, 0) > 1;
    ShowWindow(label, choice ? SW_SHOW : SW_HIDE);
    ShowWindow(typeCombo, choice ? SW_SHOW : SW_HIDE);
    // With a single type the buttons move up into the label's place.
    RECT reference;
    if (choice) {
        getRectInParent(typeCombo, &reference);
    } else {
        getRectInParent(label, &reference);
        reference.bottom = reference.top - buttonGap;
    }
    for (int id : movedButtons) {
        HWND button = GetDlgItem(w, id);
        if (!button) continue;
        RECT at;
        getRectInParent(button, &at);
        SetWindowPos(button, nullptr, at.left, reference.bottom + buttonGap, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
        getRectInParent(button, &reference);
    }
    // The moves drew nothing.
    InvalidateRect(w, nullptr, TRUE);
}

void TemplateWindow::refreshList() {
    if (!listView) return;
    TOVwin::ListView::deleteAllItems(listView, nullptr);
    int32_t n = 0;
    Entry** rows = table.getRows(&n);
    for (int32_t i = 0; i < n; ++i) {
        Entry* row = rows[i];
        // Host texts are concatenated as they are, never read as a format.
        TLabel share, name;
        indent(share, row->getLevel());
        indent(name, row->getLevel());
        double percent = row->getShare() * 100.0;
        if (percent >= shownAsZero)
            share.appendFormat("%.3g", percent);
        else
            share.append("0");
        name.append(row->getName());
        TOVwin::ListView::insertItem(listView, i, reinterpret_cast<LPARAM>(row), 2, share, name);
    }
    releaseHook(rows, "NO_FILE", 0);
}

void TemplateWindow::commitTypedShare(int item, const wchar_t* text) {
    Entry* row = editedRow;
    editedRow = nullptr;
    if (!text || !*text || !row) return;
    // The item must still be the row the edit was opened on.
    if (reinterpret_cast<Entry*>(TOVwin::ListView::getItemParam(listView, item)) != row) return;
    TLabel typed;
    typed.assignWide16(reinterpret_cast<const Unit16*>(text));
    row->setShare(typed.toDouble(nullptr) / 100.0);
    refreshList();
}

void TemplateWindow::removeSelected() {
    if (!listView) return;
    cancelLabelEdit();
    int count = 0;
    LPARAM* selected = TOVwin::ListView::getSelectedParams(listView, &count);
    if (!selected) return;
    Entry** rows = count > 0 ? newPointers<Entry>(count) : nullptr;
    for (int i = 0; rows && i < count; ++i) rows[i] = reinterpret_cast<Entry*>(selected[i]);
    delete[] selected;
    if (!rows) return;
    // Every removal takes at least one template row with it; "<Empty>"
    // alone takes nothing, and the list stays as it is.
    uint32_t before = table.getTemplateCount();
    table.removeEntries(rows, count);
    operator delete[](rows);
    if (table.getTemplateCount() != before) refreshList();
}

void TemplateWindow::selectContent() {
    if (!typeCombo) return;
    TLabel type(TOVwin::ComboBox::getSelectedText(typeCombo));
    if (type.length() == 0) return;
    bool own = type == TLabelArg(ownType);
    TOVscatter::Template** templates = nullptr;
    int32_t n = 0;
    if (!own) {
        RuleSetHostObject* host = ruleSet ? ruleSet->getHostObject() : nullptr;
        if (!host) return;
        templates = host->templatesOfType(&type, &n);
    } else {
        client = TOV_NEW ClientInstance;
        if (!client) return;
        TOVapi* api = hostApi();
        TOVapi::BaseObject* made = api ? api->createObject(16) : nullptr;
        auto* browser = dynamic_cast<TOVapi::MassEditInterface*>(made);
        if (!browser) {
            delete made;  // not a browser: still handed over
            delete client;
            client = nullptr;
            return;
        }
        browser->setInstance(client->getInstance());
        int32_t confirmed = browser->runModal(getHwnd(), browserFlags);
        delete browser;
        if (confirmed != 0) templates = client->takeTemplates(&n);
        delete client;  // with the picks not taken
        client = nullptr;
    }
    if (!templates) return;
    // The picks the table refuses come back as null entries and are still
    // ours: a copy names them.
    TOVscatter::Template** picked = nullptr;
    if (own && n > 0) {
        picked = newPointers<TOVscatter::Template>(n);
        if (!picked) {
            for (int32_t i = 0; i < n; ++i) delete templates[i];
            releaseHook(templates, "NO_FILE", 0);
            return;
        }
        for (int32_t i = 0; i < n; ++i) picked[i] = templates[i];
    }
    cancelLabelEdit();
    if (n > 0) table.addTemplates(templates, n);
    if (picked) {
        for (int32_t i = 0; i < n; ++i)
            if (!templates[i]) delete picked[i];
        operator delete[](picked);
    }
    releaseHook(templates, "NO_FILE", 0);
    refreshList();
}

bool TemplateWindow::onNotify(NMHDR* header) {
    switch (header->code) {
        case LVN_ITEMACTIVATE: {
            auto* activated = reinterpret_cast<NMITEMACTIVATE*>(header);
            SendMessageW(listView, LVM_EDITLABELW, static_cast<WPARAM>(activated->iItem), 0);
            return true;
        }
        case LVN_BEGINLABELEDITW: {
            // Noted, not handled: the edit starts.
            auto* edit = reinterpret_cast<NMLVDISPINFOW*>(header);
            editedRow = reinterpret_cast<Entry*>(TOVwin::ListView::getItemParam(listView, edit->item.iItem));
            return false;
        }
        case LVN_ENDLABELEDITW: {
            auto* edit = reinterpret_cast<NMLVDISPINFOW*>(header);
            commitTypedShare(edit->item.iItem, edit->item.pszText);
            return true;
        }
        case LVN_KEYDOWN:
            if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) removeSelected();
            return true;
    }
    return false;
}

INT_PTR TemplateWindow::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog();
            if (ruleSet) {
                listContentTypes();
                placeButtons();
            }
            refreshList();
            return 1;
        case WM_DESTROY:
            editedRow = nullptr;
            listView = typeCombo = nullptr;
            return 1;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return 0;
            switch (LOWORD(wParam)) {
                case TOV_TEMPLATE_SELECT:
                    selectContent();
                    return 1;
                case TOV_TEMPLATE_DISTRIBUTE:
                    cancelLabelEdit();
                    table.distributeEvenly();
                    refreshList();
                    return 1;
                case TOV_TEMPLATE_REMOVE:
                    removeSelected();
                    return 1;
            }
            return 0;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (!header || !listView || header->hwndFrom != listView) return 0;
            // The notification's result stays 0: a typed text is never
            // written back by the list, the refilled text stands.
            return onNotify(header) ? 1 : 0;
        }
    }
    return 0;
}

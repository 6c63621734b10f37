// The editor's template pane: the content templates of the current rule set
// and their shares, as the share table shows them (an indented list of
// category and template rows with "<Empty>" last, share in percent and
// name), with the content type to add from and three buttons. Content of
// the plug-in's own type is picked in the host's modal content browser, each
// pick becoming a plug-in content template; content of the host's other
// types comes ready-made from the rule set's host object. The user types a
// percentage into a row, shares everything out evenly, and removes rows with
// the Delete key or the button. Every change goes straight to the rule set
// through the table; the pane keeps nothing else.
//
// Texts from the host (content, category and type names, message-table
// entries) are shown as they are, never used as a format.
#pragma once

#include <windows.h>

#include <cstdint>

#include "BaseWindow.h"
#include "TOVapiHost.h"
#include "TOVscatter.h"
#include "TemplateSelectionTable.h"
#include "TemplateWindowResources.h"

class TemplateTovId;

class TemplateWindow : public TOVwin::BaseWindow {
public:
    // The host's callback while its content browser runs: each pick it
    // reports becomes a new plug-in content template, kept until taken.
    class ClientInstance : public TOVapi::ClientInstance {
    public:
        // Attaches itself to a new host instance (code 13) when the plug-in
        // object and its host API exist.
        ClientInstance();
        // Deletes the instance, then every template not taken.
        ~ClientInstance() override;
        ClientInstance(const ClientInstance&) = delete;
        ClientInstance& operator=(const ClientInstance&) = delete;

        // ---- the host's callback interface, in slot order
        TOVapi::Instance* getInstance() override { return instance; }
        StringRef clientName() override { return StringRef(""); }
        void clientAttached() override {}
        int32_t clientFlags() override { return 0; }
        bool clientBusy() override { return false; }
        // A pick (true) becomes a template read from the instance's metadata;
        // one that cannot be made is dropped.
        void onInstanceChanged(bool picked) override;
        void clientDetached() override {}

        // The picks in order of arrival, as a new array (allocate hook) that
        // the caller releases; the templates become the caller's. Null and 0
        // when there is none, or when the array cannot be had (the picks
        // then stay the client's).
        TOVscatter::Template** takeTemplates(int32_t* n);
        int32_t pickCount() const { return count; }

    private:
        TOVapi::Instance* instance = nullptr;
        TemplateTovId** picks = nullptr;
        int32_t count = 0;
        int32_t room = 0;
    };

    // The flags the host's content browser is run with.
    static constexpr uint32_t browserFlags = 0x20001;
    // The space between the buttons of the right-hand column, in pixels.
    static constexpr int buttonGap = 6;
    // The plug-in's own content type.
    static constexpr const char* ownType = "TOV";

    TemplateWindow();
    // Closes the window, then the table goes (writing nothing to the rule set).
    ~TemplateWindow() override;
    TemplateWindow(const TemplateWindow&) = delete;
    TemplateWindow& operator=(const TemplateWindow&) = delete;

    // Binds the pane (null: none): an open percentage edit is cancelled,
    // the table rebuilt, the content types listed and the buttons placed.
    void setRuleSet(TOVscatter::RuleSet* bound);
    TOVscatter::RuleSet* getRuleSet() const { return ruleSet; }
    // Refills the list from the table.
    void refreshList();
    // Adds content of the selected type (the Select Content button).
    void selectContent();
    // Removes the selected rows (the Delete key and the Remove button).
    void removeSelected();

    TemplateSelectionTable& getTable() { return table; }

    // ---- TOVwin::BaseWindow
    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void onInitDialog();
    void listContentTypes();
    void placeButtons();
    // Whether the list's notification was handled.
    bool onNotify(NMHDR* header);
    // The typed text of an ended label edit, for the row that was opened.
    void commitTypedShare(int item, const wchar_t* text);
    // Ends an open label edit without taking its text.
    void cancelLabelEdit();

    HWND listView = nullptr;
    HWND typeCombo = nullptr;
    TOVscatter::RuleSet* ruleSet = nullptr;
    TemplateSelectionTable table;
    ClientInstance* client = nullptr;
    // The row whose percentage is being typed, from the start of the edit
    // to its end; a typed text reaches no other row.
    TemplateSelectionTable::Entry* editedRow = nullptr;
};

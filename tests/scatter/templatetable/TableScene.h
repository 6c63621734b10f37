// What the template-table tests share: a library rule set with a recording
// host object, named templates of another provider (H..., recording their
// owner calls into the same log) and of the plug-in (T...), a table bound to
// the rule set, and a few words in which the edge-case table drives it.
//
// Steps:
//   set ROW VALUE          Entry::setShare on the first row of that name
//   remove ROW ROW ...     removeEntries with those rows, in that order
//   add TPL TPL ...        addTemplates; logs "add=[...]" with the array as
//                          it came back, and deletes the refused plug-in
//                          templates as the pane does
//   distribute | bind | unbind | usable TPL 0|1 | emptyName TEXT
// Rows are named by what they show: a template's content name, a category's
// key ("HOST-Trees", "TOV"), "<Empty>". Values read "nan", "inf", "-inf".
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LogNames.h"
#include "RecordingSceneObjects.h"
#include "RuleSet.h"
#include "StubObjects.h"
#include "TemplateSelectionTable.h"
#include "TemplateTovId.h"

namespace table_test {

// A plug-in content template of the library with the key as its content
// identifier: templates with equal keys and names compare equal.
TemplateTovId* makePluginTemplate(int32_t key, const std::string& category, const std::string& content);

constexpr double notHeld = -1.0;

struct TemplateDeclared {
    std::string name;  // H... another provider's, T... the plug-in's (always usable)
    std::string category;
    std::string content;
    double share = notHeld;  // held in the rule set with this share, or only made
    bool usable = true;
    std::string prefix = "HOST";  // another provider's type name
    int32_t key = -1;             // equal keys compare equal; -1: a key of its own
};

class TableScene {
public:
    TableScene();
    ~TableScene();
    TableScene(const TableScene&) = delete;
    TableScene& operator=(const TableScene&) = delete;

    // Makes the template and, when it has a share, adds it to the rule set
    // (before the table is bound).
    void declare(const TemplateDeclared& declared);
    // Runs one step; a step that cannot be read fails the test.
    void run(const std::string& step);
    // "name:level:share" of every row in display order.
    std::string rows();
    // The log with names for the pointers it knows.
    std::vector<std::string> calls() const;

    TOVscatter::Template* templateNamed(const std::string& name) const;
    bool alive(const std::string& name) const;
    TemplateSelectionTable::Entry* rowNamed(const std::string& name);
    std::vector<std::string> templateNames() const;

    testhost::CallLog log;
    testhost::RecordingRuleSetHost host{&log, "S"};
    RuleSet* ruleSet = nullptr;
    TemplateSelectionTable table;

private:
    // A plug-in template lives while the scene owns it (no rule set has
    // taken it) or the rule set holds it; the other provider's templates
    // are the scene's throughout.
    struct Slot {
        TOVscatter::Template* content = nullptr;
        bool destroyed = false;
        bool plugin = false;
        bool sceneOwned = false;
    };
    bool heldByRuleSet(const TOVscatter::Template* content) const;
    std::map<std::string, std::unique_ptr<Slot>> slots;
    std::vector<std::string> order;
    testhost::PointerNames names;
    int32_t nextKey = 1000;
};

// Whether two texts agree token by token, tokens that both read as numbers
// within 1e-12 (relative to 1).
bool sameText(const std::string& a, const std::string& b);
::testing::AssertionResult sameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

// The name a row shows, as UTF-8.
std::string rowName(const TemplateSelectionTable::Entry* row);

}  // namespace table_test

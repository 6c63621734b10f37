/*
 * Drives a selection table and a rule set from short text steps and turns the outcome back into
 * text that tests can compare. Templates are declared first, each getting a slot that tracks who
 * must delete it, and steps then look up rows and templates by name and call the table. Calls
 * recorded on the way land in one shared log, where known pointers are replaced by declared names.
 * Ownership of a plug-in template moves from the scene to the rule set once it is accepted, and
 * teardown depends on that record.
 */
#include "TableScene.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "IdString.h"
#include "Memory.h"

namespace table_test {

using namespace testhost;

namespace {

// Succeeds only if the whole text is a number: "0.5x" stops at the x and gives false. The output
// may be written even on failure.
bool shareValue(const std::string& text, double* value) {
    if (text == "nan") return *value = std::nan(""), true;
    if (text == "inf" || text == "-inf") return *value = text[0] == '-' ? -INFINITY : INFINITY, true;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // For empty text strtod leaves end on the terminator, so the end check alone would accept it.
    return !text.empty() && end && *end == '\0';
}

std::string shareText(double value) {
    std::ostringstream out;
    // 17 significant digits tell any two doubles apart, at the price of texts such as
    // 0.10000000000000001 for 0.1; the tolerant comparison in sameText absorbs that.
    out.precision(17);
    out << value;
    return out.str();
}

}  // namespace

TemplateTovId* makePluginTemplate(int32_t key, const std::string& category, const std::string& content) {
    auto* made = new TemplateTovId;
    made->setId(TOVbase::IdString(static_cast<uint32_t>(key), 0));
    made->setCategoryName(StringRef(category.c_str()));
    made->setContentName(StringRef(content.c_str()));
    return made;
}

std::string rowName(const TemplateSelectionTable::Entry* row) {
    TLabelArg name = row->getName();
    return toText(StringRef(name.data(), static_cast<uint8_t>(name.encoding())));
}

bool sameText(const std::string& a, const std::string& b) { return sameNumbers(a, b, 1e-12); }

::testing::AssertionResult sameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    // Sizes are compared first, so the loop never indexes past the end of the expected lines.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) same = sameText(actual[i], expected[i]);
    if (same) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << "lines:";
    for (const std::string& c : actual) out << "\n    " << c;
    out << "\n  expected:";
    for (const std::string& c : expected) out << "\n    " << c;
    return ::testing::AssertionFailure() << out.str();
}

TableScene::TableScene() {
    ruleSet = new RuleSet;
    ruleSet->setHostObject(&host);
    // Names are tied to addresses, and a base-class pointer may differ from the derived one, hence
    // the cast to the base type.
    names.name(static_cast<TOVscatter::RuleSet*>(ruleSet), "S");
    // Drops whatever the setup recorded, so a test sees only calls made after construction.
    log.clear();
}

TableScene::~TableScene() {
    table.setRuleSet(nullptr);
    // The rule set lets every template go (a plug-in template deletes
    // itself then); the other provider's templates and the plug-in
    // templates no rule set held are the scene's.
    for (auto& [name, slot] : slots)
        if (slot->plugin && !slot->sceneOwned && !heldByRuleSet(slot->content)) slot->destroyed = true;
    // Has to come after the loop above, which still asks the rule set what it holds, and before
    // the deletions below, since the rule set may still point to the other provider's templates.
    delete ruleSet;
    for (auto& [name, slot] : slots) {
        if (slot->destroyed) continue;
        if (slot->plugin) {
            if (slot->sceneOwned) delete slot->content;
        } else {
            delete static_cast<RecordingTemplate*>(slot->content);
        }
    }
}

void TableScene::declare(const TemplateDeclared& declared) {
    auto slot = std::make_unique<Slot>();
    // Two templates declared with key -1 get 1000 and 1001, so they differ from each other;
    // explicit keys should stay below 1000 unless a match is wanted.
    int32_t key = declared.key >= 0 ? declared.key : nextKey++;
    if (!declared.name.empty() && declared.name[0] == 'T') {
        slot->content = makePluginTemplate(key, declared.category, declared.content);
        slot->plugin = true;
        slot->sceneOwned = true;
    } else {
        auto* made = new RecordingTemplate(static_cast<uint32_t>(key), &log, declared.name);
        made->content = declared.content;
        made->category = declared.category;
        made->prefix = declared.prefix;
        made->usable = declared.usable;
        // The slot lives on the heap, so this address stays valid when the owning pointer moves
        // into the map.
        made->destroyed = &slot->destroyed;
        slot->content = made;
    }
    names.name(slot->content, declared.name);
    // Taken before the move below, which leaves the local slot pointer null.
    TOVscatter::Template* content = slot->content;
    slots[declared.name] = std::move(slot);
    order.push_back(declared.name);
    if (declared.share != notHeld) {
        bool taken = ruleSet->addTemplate(content, declared.share);
        EXPECT_TRUE(taken) << declared.name;
        // A refused plug-in template keeps its flag, and the destructor then deletes it.
        if (taken) slots[declared.name]->sceneOwned = false;
    }
}

// Compares addresses only and never reads through the argument, so it may be asked about a
// template that has already deleted itself.
bool TableScene::heldByRuleSet(const TOVscatter::Template* content) const {
    int32_t n = 0;
    TOVscatter::Template** held = ruleSet->getTemplates(&n);
    bool found = false;
    for (int32_t i = 0; i < n; ++i) found = found || held[i] == content;
    releaseHook(held, "NO_FILE", 0);
    return found;
}

TOVscatter::Template* TableScene::templateNamed(const std::string& name) const {
    auto found = slots.find(name);
    if (found == slots.end() || found->second->destroyed) return nullptr;
    const Slot& slot = *found->second;
    // A plug-in template that its last rule set let go has deleted itself.
    if (slot.plugin && !slot.sceneOwned && !heldByRuleSet(slot.content)) return nullptr;
    return slot.content;
}

bool TableScene::alive(const std::string& name) const { return templateNamed(name) != nullptr; }

// In order of declaration, including names whose template is gone by now.
std::vector<std::string> TableScene::templateNames() const { return order; }

TemplateSelectionTable::Entry* TableScene::rowNamed(const std::string& name) {
    int32_t n = 0;
    TemplateSelectionTable::Entry** all = table.getRows(&n);
    TemplateSelectionTable::Entry* found = nullptr;
    for (int32_t i = 0; i < n && !found; ++i)
        if (rowName(all[i]) == name) found = all[i];
    // Only the array is released; the row it pointed to stays with the table, so the result
    // remains usable.
    releaseHook(all, "NO_FILE", 0);
    return found;
}

// A category A at 0.5 with one row x reads "A:0:0.5 x:1:0.5".
std::string TableScene::rows() {
    int32_t n = 0;
    TemplateSelectionTable::Entry** all = table.getRows(&n);
    std::string text;
    for (int32_t i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += rowName(all[i]) + ":" + std::to_string(all[i]->getLevel()) + ":" + shareText(all[i]->getShare());
    }
    releaseHook(all, "NO_FILE", 0);
    return text;
}

std::vector<std::string> TableScene::calls() const { return names.apply(log.calls); }

// Words are split at whitespace, so a name containing a space cannot be addressed. A failed
// assertion leaves this method at once, without performing the rest of the step.
void TableScene::run(const std::string& step) {
    std::vector<std::string> w;
    std::istringstream in(step);
    for (std::string word; in >> word;) w.push_back(word);
    ASSERT_FALSE(w.empty()) << step;
    const std::string& verb = w[0];
    double value = 0.0;
    // The value is parsed as part of the condition, so a malformed number falls through to the
    // final branch and fails as an unreadable step.
    if (verb == "set" && w.size() == 3 && shareValue(w[2], &value)) {
        TemplateSelectionTable::Entry* row = rowNamed(w[1]);
        ASSERT_NE(row, nullptr) << step;
        row->setShare(value);
    } else if (verb == "remove") {
        // All names are resolved before anything is removed, so each refers to the rows as they
        // stood at the start of the step.
        std::vector<TemplateSelectionTable::Entry*> given;
        for (std::size_t i = 1; i < w.size(); ++i) {
            given.push_back(rowNamed(w[i]));
            ASSERT_NE(given.back(), nullptr) << step;
        }
        table.removeEntries(given.data(), static_cast<int32_t>(given.size()));
    } else if (verb == "add") {
        std::vector<TOVscatter::Template*> given;
        for (std::size_t i = 1; i < w.size(); ++i) {
            given.push_back(templateNamed(w[i]));
            ASSERT_NE(given.back(), nullptr) << step;
        }
        // Refused entries come back null in the given array, so this copy is the only way left to
        // reach them.
        std::vector<TOVscatter::Template*> kept = given;
        table.addTemplates(given.data(), static_cast<int32_t>(given.size()));
        std::string result = "add=[";
        for (std::size_t i = 0; i < given.size(); ++i) {
            result += (i ? " " : "") + (given[i] ? names.apply(pointerText(given[i])) : std::string("null"));
            // Offset by one because the first word is the verb: entry 0 belongs to word 1.
            Slot& slot = *slots[w[i + 1]];
            if (!slot.plugin) continue;
            if (given[i]) {
                // From here on the rule set owns it. In "add T1 T1", if the first is taken and the
                // second comes back null, the cleared flag keeps the branch below from deleting a
                // template still held.
                slot.sceneOwned = false;
            } else if (slot.sceneOwned) {
                // Refused: still the caller's, who deletes it as the pane does.
                slot.destroyed = true;
                delete kept[i];
            }
        }
        // Appended after the call returned, so the result follows whatever addTemplates itself put
        // in the log.
        log.calls.push_back(result + "]");
    } else if (verb == "distribute" && w.size() == 1) {
        table.distributeEvenly();
    } else if (verb == "bind" && w.size() == 1) {
        table.setRuleSet(ruleSet);
    } else if (verb == "unbind" && w.size() == 1) {
        table.setRuleSet(nullptr);
    } else if (verb == "usable" && w.size() == 3) {
        TOVscatter::Template* content = templateNamed(w[1]);
        ASSERT_NE(content, nullptr) << step;
        auto* other = dynamic_cast<RecordingTemplate*>(content);
        ASSERT_NE(other, nullptr) << "a plug-in template is always usable: " << step;
        // Any word other than "1" means unusable. Only the template's flag changes here; the table
        // is not called.
        other->usable = w[2] == "1";
    } else if (verb == "emptyName" && w.size() == 2) {
        table.setEmptyName(TLabelArg(w[1].c_str()));
    } else {
        FAIL() << "unreadable step: " << step;
    }
}

}  // namespace table_test

// The share table against the library's rule set: one table of cases, each
// giving the templates the rule set holds, the rows and shares after binding,
// the steps, and then the rows (name, level, share) and every call the rule
// set made to its host object and its templates, in order. Each case also
// ends with every row, template and entry released exactly once.
#include <gtest/gtest.h>

#include <cmath>

#include "CountingHooks.h"
#include "Memory.h"
#include "PluginStateTest.h"
#include "RecordingRuleSet.h"
#include "TableScene.h"

namespace table_test {
namespace {

using namespace testhost;

// One row of the table below. The steps run on a table that is already bound, so calls covers only
// what the steps caused.
struct Case {
    const char* title;
    // Declared in this order, which need not be the order of the rows: T1 "b" before T2 "a" still
    // gives a, then b.
    std::vector<TemplateDeclared> templates;
    // Each row reads name:level:share. Categories and <Empty> stand at level 0, templates at level
    // 1.
    std::string before;
    // Text commands for TableScene::run. All of them act on the same scene, so a later step starts
    // from the shares an earlier one left.
    std::vector<std::string> steps;
    std::string after;
    // The lines of all steps together, in order. An empty list asserts that nothing was written,
    // not that the calls go unchecked.
    std::vector<std::string> calls;
};

// Two first templates and <Empty> make three equal parts.
const double third = 1.0 / 3.0;

// Builds the expected line for a changed share. The numbers go through toText, so a case can give
// computed values such as 0.8 / 3 instead of spelled-out digits.
std::string pc(const char* name, double from, double to) {
    return std::string("S.templatePercentChanged(") + name + ", " + toText(from) + ", " + toText(to) + ")";
}

// The expected shares follow a few sums. An even distribution divides what hidden templates leave
// by the visible templates plus one for <Empty>: 1 / 5 = 0.2 for four, (1 - 0.2) / 3 for two
// beside a hidden 0.2. A category or <Empty> scales in proportion: lowering <Empty> from 0.5 to
// 0.4 leaves 0.6 for rows that held 0.5, so 0.3 becomes 0.36. Where all rows are at 0 there is no
// proportion, so each template gets the same part: 0.8 / 4 = 0.2.
const std::vector<Case> cases = {
    {"binding two plug-in templates of one category; binding again writes nothing",
     {{"T1", "A", "b", 0.3}, {"T2", "A", "a", 0.2}},
     "TOV-A:0:0.5 a:1:0.2 b:1:0.3 <Empty>:0:0.5",
     {"bind"},
     "TOV-A:0:0.5 a:1:0.2 b:1:0.3 <Empty>:0:0.5",
     {}},
    {"category keys: the prefix alone without a category name, case-sensitive order",
     {{"H1", "", "oak", 0.1, true, "GEO"},
      {"H2", "trees", "elm", 0.1},
      {"H3", "Trees", "ash", 0.1},
      {"T1", "", "fir", 0.1}},
     "GEO:0:0.1 oak:1:0.1 HOST-Trees:0:0.1 ash:1:0.1 HOST-trees:0:0.1 elm:1:0.1 TOV:0:0.1 fir:1:0.1 <Empty>:0:0.6",
     {"emptyName Leer"},
     "GEO:0:0.1 oak:1:0.1 HOST-Trees:0:0.1 ash:1:0.1 HOST-trees:0:0.1 elm:1:0.1 TOV:0:0.1 fir:1:0.1 Leer:0:0.6",
     {}},
    {"a rise beyond what is free gets what <Empty> holds, and the rule set receives it",
     {{"H1", "Trees", "oak", 0.1}, {"H2", "Trees", "pine", 0.65}},
     "HOST-Trees:0:0.75 oak:1:0.1 pine:1:0.65 <Empty>:0:0.25",
     {"set oak 0.9"},
     "HOST-Trees:0:1 oak:1:0.35 pine:1:0.65 <Empty>:0:0",
     {pc("H1", 0.1, 0.35)}},
    {"a negative share becomes 0 and goes back to <Empty>",
     {{"H1", "Trees", "oak", 0.3}},
     "HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.7",
     {"set oak -5"},
     "HOST-Trees:0:0 oak:1:0 <Empty>:0:1",
     {pc("H1", 0.3, 0)}},
    {"a category takes its rise from <Empty> and scales its rows",
     {{"H1", "Trees", "oak", 0.2}, {"H2", "Trees", "pine", 0.1}},
     "HOST-Trees:0:0.3 oak:1:0.2 pine:1:0.1 <Empty>:0:0.7",
     {"set HOST-Trees 0.6"},
     "HOST-Trees:0:0.6 oak:1:0.4 pine:1:0.2 <Empty>:0:0.4",
     {pc("H1", 0.2, 0.4), pc("H2", 0.1, 0.2)}},
    {"a category at 0 shares its new share equally",
     {{"H1", "Trees", "a", 0}, {"H2", "Trees", "b", 0}, {"H3", "Trees", "c", 0}},
     "HOST-Trees:0:0 a:1:0 b:1:0 c:1:0 <Empty>:0:1",
     {"set HOST-Trees 0.3"},
     "HOST-Trees:0:0.3 a:1:0.1 b:1:0.1 c:1:0.1 <Empty>:0:0.7",
     {pc("H1", 0, 0.1), pc("H2", 0, 0.1), pc("H3", 0, 0.1)}},
    {"<Empty> set lower scales every top-level row",
     {{"H1", "Trees", "oak", 0.3}, {"T1", "A", "a", 0.2}},
     "HOST-Trees:0:0.3 oak:1:0.3 TOV-A:0:0.2 a:1:0.2 <Empty>:0:0.5",
     {"set <Empty> 0.4"},
     "HOST-Trees:0:0.36 oak:1:0.36 TOV-A:0:0.24 a:1:0.24 <Empty>:0:0.4",
     {pc("H1", 0.3, 0.36), pc("T1", 0.2, 0.24)}},
    {"<Empty> set lower with every row at 0 shares by template count",
     {{"H1", "One", "x", 0}, {"H2", "Three", "a", 0}, {"H3", "Three", "b", 0}, {"H4", "Three", "c", 0}},
     "HOST-One:0:0 x:1:0 HOST-Three:0:0 a:1:0 b:1:0 c:1:0 <Empty>:0:1",
     {"set <Empty> 0.2"},
     "HOST-One:0:0.2 x:1:0.2 HOST-Three:0:0.6 a:1:0.2 b:1:0.2 c:1:0.2 <Empty>:0:0.2",
     {pc("H1", 0, 0.2), pc("H2", 0, 0.2), pc("H3", 0, 0.2), pc("H4", 0, 0.2)}},
    {"distributing evenly over four templates: 0 first, then the even share",
     {{"H1", "Trees", "a", 0.5}, {"H2", "Trees", "b", 0}, {"T1", "A", "c", 0.1}, {"T2", "A", "d", 0}},
     "HOST-Trees:0:0.5 a:1:0.5 b:1:0 TOV-A:0:0.1 c:1:0.1 d:1:0 <Empty>:0:0.4",
     {"distribute"},
     "HOST-Trees:0:0.4 a:1:0.2 b:1:0.2 TOV-A:0:0.4 c:1:0.2 d:1:0.2 <Empty>:0:0.2",
     {pc("H1", 0.5, 0), pc("T1", 0.1, 0), pc("H1", 0, 0.2), pc("H2", 0, 0.2), pc("T1", 0, 0.2), pc("T2", 0, 0.2)}},
    {"removing the only template of a category removes the category",
     {{"H1", "Trees", "oak", 0.3}, {"H2", "Rocks", "granite", 0.2}},
     "HOST-Rocks:0:0.2 granite:1:0.2 HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.5",
     {"remove oak"},
     "HOST-Rocks:0:0.2 granite:1:0.2 <Empty>:0:0.8",
     {"S.templateRemoved(H1, 0.3)", "H1.removeOwner(S)"}},
    {"a category with one of its rows, a row given twice, and <Empty>, in one removal",
     {{"H1", "Trees", "oak", 0.3},
      {"H2", "Trees", "pine", 0.2},
      {"T1", "Rocks", "granite", 0.1},
      {"T2", "Rocks", "slate", 0.1}},
     "HOST-Trees:0:0.5 oak:1:0.3 pine:1:0.2 TOV-Rocks:0:0.2 granite:1:0.1 slate:1:0.1 <Empty>:0:0.3",
     {"remove HOST-Trees oak granite granite <Empty>"},
     "TOV-Rocks:0:0.1 slate:1:0.1 <Empty>:0:0.9",
     {"S.templateRemoved(H1, 0.3)", "H1.removeOwner(S)", "S.templateRemoved(H2, 0.2)", "H2.removeOwner(S)",
      "S.templateRemoved(T1, 0.1)"}},
    {"<Empty> alone cannot be removed",
     {{"H1", "Trees", "oak", 0.3}},
     "HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.7",
     {"remove <Empty>"},
     "HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.7",
     {}},
    {"the first templates of a rule set are distributed evenly",
     {{"H1", "Trees", "oak"}, {"T1", "A", "a"}},
     "<Empty>:0:1",
     {"add H1 T1"},
     "HOST-Trees:0:0.3333333333333333 oak:1:0.3333333333333333 TOV-A:0:0.3333333333333333 a:1:0.3333333333333333 "
     "<Empty>:0:0.3333333333333333",
     {"S.templateAdded(H1, 0)", "H1.addOwner(S)", "S.templateAdded(T1, 0)", pc("H1", 0, third), pc("T1", 0, third),
      "add=[H1 T1]"}},
    {"later templates join at 0; held, duplicate and unusable ones are refused",
     {{"H1", "Trees", "oak", 0.4},
      {"T1", "A", "a", 0.2, true, "", 7},
      {"H2", "Trees", "pine"},
      {"H9", "Trees", "oak copy", notHeld, true, "HOST", 1000},  // compares equal to H1
      {"T2", "A", "a", notHeld, true, "", 7},                    // compares equal to T1
      {"H3", "Trees", "birch", notHeld, false}},
     "HOST-Trees:0:0.4 oak:1:0.4 TOV-A:0:0.2 a:1:0.2 <Empty>:0:0.4",
     {"add H2 H9 T2 H3 H1"},
     "HOST-Trees:0:0.4 oak:1:0.4 pine:1:0 TOV-A:0:0.2 a:1:0.2 <Empty>:0:0.4",
     {"S.templateAdded(H2, 0)", "H2.addOwner(S)", "add=[H2 null null null null]"}},
    {"an unusable template has no row and its share stays taken",
     {{"H1", "Trees", "oak", 0.3, false}, {"H2", "Trees", "pine", 0.2}},
     "HOST-Trees:0:0.2 pine:1:0.2 <Empty>:0:0.5",
     {"set pine 0.9"},
     "HOST-Trees:0:0.7 pine:1:0.7 <Empty>:0:0",
     {pc("H2", 0.2, 0.7)}},
    {"a template that became unusable is counted as held when the table is bound again",
     {{"H1", "Trees", "oak", 0.3}, {"H2", "Trees", "pine", 0.2}},
     "HOST-Trees:0:0.5 oak:1:0.3 pine:1:0.2 <Empty>:0:0.5",
     {"usable H1 0", "bind", "set <Empty> 0"},
     "HOST-Trees:0:0.7 pine:1:0.7 <Empty>:0:0",
     {pc("H2", 0.2, 0.7)}},
    {"distributing evenly shares out only what the hidden templates leave",
     {{"H1", "Trees", "oak", 0.2, false}, {"H2", "Trees", "pine", 0.1}, {"H3", "Trees", "fir", 0}},
     "HOST-Trees:0:0.1 fir:1:0 pine:1:0.1 <Empty>:0:0.7",
     {"distribute"},
     "HOST-Trees:0:0.5333333333333333 fir:1:0.26666666666666666 pine:1:0.26666666666666666 "
     "<Empty>:0:0.26666666666666666",
     {pc("H2", 0.1, 0), pc("H3", 0, 0.8 / 3), pc("H2", 0, 0.8 / 3)}},
    {"rows at 0.7 and 0.1 set to 0 leave the category funding again",
     {{"H1", "Trees", "a", 0.7}, {"H2", "Trees", "b", 0.1}},
     "HOST-Trees:0:0.8 a:1:0.7 b:1:0.1 <Empty>:0:0.2",
     {"set a 0", "set b 0", "set a 0.5", "set HOST-Trees 0.4"},
     "HOST-Trees:0:0.4 a:1:0.4 b:1:0 <Empty>:0:0.6",
     {pc("H1", 0.7, 0), pc("H2", 0.1, 0), pc("H1", 0, 0.5), pc("H1", 0.5, 0.4)}},
    {"a share that is not a number counts as 0, on every kind of row",
     {{"H1", "Trees", "oak", 0.3}, {"H2", "Rocks", "granite", 0.2}},
     "HOST-Rocks:0:0.2 granite:1:0.2 HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.5",
     {"set oak nan", "set <Empty> nan", "set HOST-Rocks nan"},
     "HOST-Rocks:0:0 granite:1:0 HOST-Trees:0:0 oak:1:0 <Empty>:0:1",
     {pc("H1", 0.3, 0), pc("H2", 0.2, 1), pc("H2", 1, 0)}},
    {"an infinite share is cut to what <Empty> holds",
     {{"H1", "Trees", "oak", 0.3}},
     "HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.7",
     {"set oak inf", "set HOST-Trees -inf"},
     "HOST-Trees:0:0 oak:1:0 <Empty>:0:1",
     {pc("H1", 0.3, 1), pc("H1", 1, 0)}},
    {"small changes are written once they add up past the threshold",
     {{"H1", "Trees", "oak", 0.3}},
     "HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.7",
     {"set oak 0.30000006", "set oak 0.30000012"},
     "HOST-Trees:0:0.30000012 oak:1:0.30000012 <Empty>:0:0.69999988",
     {pc("H1", 0.3, 0.30000012)}},
    {"binding nothing leaves <Empty> alone at 1; rows are deleted, nothing is written",
     {{"H1", "Trees", "oak", 0.3}},
     "HOST-Trees:0:0.3 oak:1:0.3 <Empty>:0:0.7",
     {"unbind"},
     "<Empty>:0:1",
     {}},
};

// GoogleTest finds this overload through the namespace of Case and prints the title for a failing
// case, instead of a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

// The cases share nothing but the constant table, as GoogleTest builds a new fixture for each of
// them.
class TableCases : public PluginStateTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TableCases, RowsSharesAndCalls) {
    const Case& c = GetParam();
    // Declared outside the inner block, so it is in place before the scene allocates and still
    // there after the scene is destroyed.
    CountingHooks hooks;
    hooks.setPoisoning(true);
    {
        // The inner block ends the scene's life before the counts are read. Without it, rows still
        // owned by the table would show up as live.
        TableScene scene;
        // Every template is declared before the table is bound, as the before text describes the
        // rows that this first binding makes.
        for (const TemplateDeclared& declared : c.templates) scene.declare(declared);
        scene.table.setRuleSet(scene.ruleSet);
        // Drops what declaring and the first binding logged. A "bind" step comes after this, so a
        // second binding that wrote something would be seen.
        scene.log.clear();
        // Checked before the steps run, so that a wrong start isn't mistaken for a wrong step. The
        // actual rows are printed on failure.
        EXPECT_TRUE(sameText(scene.rows(), c.before)) << scene.rows();
        for (const std::string& step : c.steps) scene.run(step);
        EXPECT_TRUE(sameText(scene.rows(), c.after)) << scene.rows();
        EXPECT_TRUE(sameLines(scene.calls(), c.calls));
        // Whatever the table shows, the rule set holds: every share as written.
        int32_t n = 0;
        // The call hands over an array that is released below. The rows in it stay with the table.
        TemplateSelectionTable::Entry** rows = scene.table.getRows(&n);
        for (int32_t i = 0; i < n; ++i) {
            // The cast gives null for categories and <Empty>, which have no template whose share
            // could be compared.
            auto* row = dynamic_cast<TemplateSelectionTable::EntryTemplate*>(rows[i]);
            if (row) {
                // The tolerance leaves room for changes too small to be written. In the threshold
                // case, 0.3 to 0.30000006 is a step of 6e-8 and causes no call; at 0.30000012 the
                // sum is 1.2e-7 and one call reports the whole change from 0.3.
                EXPECT_NEAR(scene.ruleSet->getTemplatePercent(row->getTemplate()), row->getShare(), 1e-7);
            }
        }
        // Gives back only the array, through the hook that counts it; left out, it would fail the
        // live count at the end.
        releaseHook(rows, "NO_FILE", 0);
    }
    // Blocks the hooks still hold go first, as the live count after it must come to zero.
    hooks.releaseHeld();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
    EXPECT_EQ(hooks.poisonViolations, 0);
}

// Makes one test per element, numbered by position. A new case needs only its entry in the table,
// but inserting it in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Edges, TableCases, ::testing::ValuesIn(cases));

// A rule set of another kind whose shares add up past 1: each row gets what
// <Empty> still grants, the rule set is told the lower share, and <Empty> is
// not credited for what it never gave.
class OverfullRuleSet : public RuleSetDefaults, public Recorder {
public:
    // Gives the templates 0.7, 0.6, 0.5 and so on by position, so three of them claim 1.8 in
    // total. The templates stay the caller's and must outlive this object.
    explicit OverfullRuleSet(std::vector<TOVscatter::Template*> held) : contents(std::move(held)) {
        for (std::size_t i = 0; i < contents.size(); ++i) shares.push_back(0.7 - 0.1 * double(i));
    }
    // Returns a new array on each call and sets the count with it. Whoever asks must release the
    // array.
    TOVscatter::Template** getTemplates(int32_t* count) const override {
        // Taken from the allocation hook because the receiver gives it back through the matching
        // release hook; memory from new would not fit that.
        auto** array = static_cast<TOVscatter::Template**>(
            allocateHook(contents.size() * sizeof(TOVscatter::Template*), "NO_FILE", 0));
        for (std::size_t i = 0; i < contents.size(); ++i) array[i] = contents[i];
        *count = static_cast<int32_t>(contents.size());
        return array;
    }
    int32_t getTemplateCount() const override { return static_cast<int32_t>(contents.size()); }
    // Looks the template up by address and answers from the same position in shares, or 0 for a
    // template that is not held.
    double getTemplatePercent(TOVscatter::Template* t) const override {
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (contents[i] == t) return shares[i];
        return 0.0;
    }
    // Records the call before looking for the template, so a write for one that is not held would
    // appear in the log too, though it changes no share.
    void setTemplatePercent(TOVscatter::Template* t, double share) override {
        record("setTemplatePercent", t, share);
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (contents[i] == t) shares[i] = share;
    }
    // Runs parallel to shares: the entry at an index there belongs to the template at that index
    // here, so the two must keep the same length and order.
    std::vector<TOVscatter::Template*> contents;
    std::vector<double> shares;
};

// The rows are granted in order out of 1: a takes 0.7, b wants 0.6 but only 0.3 is left, and c
// gets 0.
TEST_F(PluginStateTest, RowsOfAnOverfullRuleSetAreGrantedOnce) {
    // Declared before the rule set and the table, so they are destroyed after both, which keep
    // pointers to them.
    RecordingTemplate a(1), b(2), c(3);
    // The contents name the rows and so put them in the order a, b, c that the indexes below rely
    // on.
    a.content = "a", b.content = "b", c.content = "c";
    OverfullRuleSet held({&a, &b, &c});  // 0.7, 0.6, 0.5
    TemplateSelectionTable table;
    table.setRuleSet(&held);
    int32_t n = 0;
    TemplateSelectionTable::Entry** rows = table.getRows(&n);
    // The category, its three templates and <Empty>. This stops the test on another count, since
    // the checks below index up to 4.
    ASSERT_EQ(n, 5);
    std::vector<double> shares;
    // Copied out, so the array can be released before any of the checks.
    for (int32_t i = 0; i < n; ++i) shares.push_back(rows[i]->getShare());
    releaseHook(rows, "NO_FILE", 0);
    // A category shows the sum of what its rows were granted, 0.7 + 0.3 + 0, and not the 1.8 the
    // rule set claimed.
    EXPECT_NEAR(shares[0], 1.0, 1e-12);  // the category
    EXPECT_NEAR(shares[1], 0.7, 1e-12);
    EXPECT_NEAR(shares[2], 0.3, 1e-12);
    EXPECT_NEAR(shares[3], 0.0, 1e-12);
    EXPECT_NEAR(shares[4], 0.0, 1e-12);  // <Empty>
    // No line for a, which kept its full share. The first value is written as 1.0 - 0.7 because
    // the lines are compared as strings, and in double that difference is not exactly the literal
    // 0.3.
    EXPECT_EQ(held.calls(), (std::vector<std::string>{held.entry("setTemplatePercent", &b, 1.0 - 0.7),
                                                      held.entry("setTemplatePercent", &c, 0.0)}));
    EXPECT_NEAR(held.shares[1], 0.3, 1e-12);
    EXPECT_EQ(held.shares[2], 0.0);
}

TEST_F(PluginStateTest, UnboundTableHoldsEmptyAloneAndWritesNothing) {
    TemplateSelectionTable table;
    RecordingTemplate t(1);
    // addTemplates works on this array in place and overwrites a refused entry with null, which is
    // how the caller learns of the refusal.
    TOVscatter::Template* given[] = {&t};
    table.addTemplates(given, 1);
    EXPECT_EQ(given[0], nullptr);  // refused: still the caller's
    table.distributeEvenly();
    // With no other row there is nobody to take the remaining 0.7, so <Empty> must stay at 1.
    table.emptyRow().setShare(0.3);
    int32_t n = 0;
    TemplateSelectionTable::Entry** rows = table.getRows(&n);
    ASSERT_EQ(n, 1);
    // The very object emptyRow returns, not a copy of it.
    EXPECT_EQ(rows[0], &table.emptyRow());
    EXPECT_EQ(rows[0]->getKind(), 3);
    EXPECT_EQ(rowName(rows[0]), "<Empty>");
    // Compared exactly, as no sum has touched this share.
    EXPECT_EQ(rows[0]->getShare(), 1.0);
    releaseHook(rows, "NO_FILE", 0);
    // The refused template was not told of an owner either.
    EXPECT_TRUE(t.calls().empty());
}

// Every allocation the table makes may fail: adding then refuses the
// template (the rule set stays as it was) and binding counts the template
// without a row as held; nothing leaks either way.
class TableFailures : public PluginStateTest, public ::testing::WithParamInterface<const char*> {};

// Refuses one allocation per round, a later one each time, until a round passes in which the step
// runs out of allocations before the refusal is due.
TEST_P(TableFailures, RefusedAllocationsLeaveTableAndRuleSetAgreeing) {
    std::string step = GetParam();
    int refused = 0;
    for (int skip = 0; skip < 12; ++skip) {
        // A new counter for each round, so no count carries over from the round before.
        CountingHooks hooks;
        bool failed = false;
        {
            TableScene scene;
            scene.declare({"H1", "Trees", "oak", 0.25});
            // For "bind" the templates are already held and the binding inside the step must make
            // their rows. For "add" they are known to the scene but not held, and the step adds
            // them. The shares 0.25, 0.5 and 0.125 are exact in binary and leave 0.125 free.
            scene.declare({"H2", "Rocks", "granite", step == "bind" ? 0.5 : notHeld});
            scene.declare({"T1", "A", "a", step == "bind" ? 0.125 : notHeld});
            // For "bind" the first binding has to be the step itself, so that the refused
            // allocation falls into it.
            if (step != "bind") scene.table.setRuleSet(scene.ruleSet);
            // Armed only after the setup, so the setup cannot use up the skipped allocations or
            // the refusal.
            hooks.failAfterFrom("TemplateSelectionTable", skip, 1);
            scene.run(step);
            // Nothing pending means that the refusal was used. It must be read before the next
            // line disarms the hooks.
            failed = hooks.pendingFailures() == 0;
            // Without this, a refusal that was not used could hit getRows below.
            hooks.failNext(0);
            // Shares of templates without a row appear in no category, so they are added here to
            // let the whole come to 1.
            double sum = scene.table.emptyRow().getShare() + scene.table.getHiddenShare();
            int32_t n = 0;
            TemplateSelectionTable::Entry** rows = scene.table.getRows(&n);
            for (int32_t i = 0; i < n; ++i) {
                // Only level 0 counts, since a category already contains its templates, and
                // <Empty> is left out because the sum started with it.
                if (rows[i]->getLevel() == 0 && rows[i] != &scene.table.emptyRow()) sum += rows[i]->getShare();
                if (auto* row = dynamic_cast<TemplateSelectionTable::EntryTemplate*>(rows[i])) {
                    EXPECT_NEAR(scene.ruleSet->getTemplatePercent(row->getTemplate()), row->getShare(), 1e-7);
                }
            }
            releaseHook(rows, "NO_FILE", 0);
            EXPECT_NEAR(sum, 1.0, 1e-12) << step << " failing after " << skip;
            // What the rule set holds includes the hidden templates, so it must be all that
            // <Empty> does not have.
            EXPECT_NEAR(scene.ruleSet->getPercentSum(), 1.0 - scene.table.emptyRow().getShare(), 1e-7);
            // Every template the rule set holds has a row or is counted as held.
            int32_t held = scene.ruleSet->getTemplateCount();
            int32_t shown = static_cast<int32_t>(scene.table.getTemplateCount());
            // A refused "add" leaves the template out of the rule set as well, so both counts
            // agree. A refused row in "bind" cannot take the template out of the rule set, so
            // there the table may show fewer.
            if (step != "bind") {
                EXPECT_EQ(held, shown) << step << " failing after " << skip;
            } else {
                EXPECT_LE(shown, held);
            }
        }
        EXPECT_EQ(hooks.live(), 0) << step << " failing after " << skip;
        EXPECT_EQ(hooks.foreignReleases, 0);
        if (!failed) break;  // every allocation of the step has been refused once
        ++refused;
    }
    // Guards the loop itself: if the refusals never reached the table, every check above would
    // pass without testing anything.
    EXPECT_GE(refused, 3) << step;
}

// Each string is both the parameter and the command the scene runs; "bind" is also compared by
// name to choose the setup.
INSTANTIATE_TEST_SUITE_P(Steps, TableFailures, ::testing::Values("add H2 T1", "bind"));

}  // namespace
}  // namespace table_test

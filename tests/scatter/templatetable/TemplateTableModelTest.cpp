// Long random sequences over two library rule sets of a few hundred
// templates in a dozen categories, of both providers: shares set on any row
// (below 0, above 1, not a number, exactly 0 and 1, decimal fractions whose
// sums round), removals of random row sets, additions with duplicates,
// unusable templates and empty category names, distributing evenly, usability
// changes and rebinding. After every step the table must share out exactly
// what the rule set leaves, agree with the rule set row by row, and have
// deleted what it removed, once. Counting hooks with poisoning watch every
// release, so that a row freed twice or read after its end shows on both
// targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "CountingHooks.h"
#include "Memory.h"
#include "PluginStateTest.h"
#include "TableScene.h"

namespace table_test {
namespace {

using namespace testhost;
using Entry = TemplateSelectionTable::Entry;

class Random {
public:
    explicit Random(uint32_t seed) : engine(seed) {}
    uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(engine() % n) : 0; }
    double unit() { return static_cast<double>(engine() >> 5) / 134217728.0; }  // [0, 1)
    bool chance(uint32_t percent) { return below(100) < percent; }

private:
    std::mt19937 engine;
};

struct PluginItem {
    int32_t key;
    std::string category, content;
};

class World {
public:
    explicit World(uint32_t seed) : random(seed) {
        const char* prefixes[] = {"HOST", "ALT"};
        const char* categories[] = {"A", "B", "C", ""};
        for (int i = 0; i < 240; ++i) {
            auto t = std::make_unique<RecordingTemplate>(static_cast<uint32_t>(i + 1), &log, "H" + std::to_string(i));
            t->prefix = prefixes[i % 2];
            t->category = categories[(i / 2) % 4];
            t->content = "c" + std::to_string(i % 37);  // repeated names stand side by side
            hostTemplates.push_back(std::move(t));
        }
        // Small categories, whose rows are easily all set to 0 one by one.
        for (int i = 0; i < 30; ++i) {
            auto t = std::make_unique<RecordingTemplate>(static_cast<uint32_t>(500 + i), &log, "K" + std::to_string(i));
            t->prefix = "ONE";
            t->category = "k" + std::to_string(i / 2);
            t->content = "k" + std::to_string(i);
            hostTemplates.push_back(std::move(t));
        }
        // Other objects comparing equal to some of the above: duplicates.
        for (int i = 0; i < 20; ++i) {
            auto t =
                std::make_unique<RecordingTemplate>(static_cast<uint32_t>(i * 7 + 1), &log, "D" + std::to_string(i));
            t->content = "dup";
            duplicates.push_back(std::move(t));
        }
        for (int i = 0; i < 60; ++i)
            pluginItems.push_back({i + 1, i % 3 == 2 ? "" : (i % 3 ? "B" : "A"), "p" + std::to_string(i % 23)});
        for (int s = 0; s < 2; ++s) {
            hosts.push_back(std::make_unique<RecordingRuleSetHost>(&log, "S" + std::to_string(s)));
            ruleSets.push_back(new RuleSet);
            ruleSets.back()->setHostObject(hosts.back().get());
        }
        // Each rule set starts with some templates of its own, a few of them
        // held while not usable.
        for (RuleSet* set : ruleSets) {
            for (int i = 0; i < 200; ++i) {
                RecordingTemplate* t = hostTemplates[random.below(270)].get();
                set->addTemplate(t, random.chance(50) ? 0.0 : random.unit() * 0.05);
            }
            for (int i = 0; i < 30; ++i) {
                TemplateTovId* p = makePlugin(pluginItems[random.below(60)]);
                if (!set->addTemplate(p, random.unit() * 0.05)) delete p;
            }
        }
        for (int i = 0; i < 8; ++i) hostTemplates[random.below(240)]->usable = false;
        bound = random.below(2);
        table.setRuleSet(ruleSets[bound]);
        log.clear();
    }

    ~World() {
        table.setRuleSet(nullptr);
        for (RuleSet* set : ruleSets) delete set;
    }

    // A new one each time, as each pick in the content browser is; those
    // with equal items compare equal.
    TemplateTovId* makePlugin(const PluginItem& item) {
        return makePluginTemplate(item.key, item.category, item.content);
    }

    std::vector<Entry*> rows() {
        int32_t n = 0;
        Entry** all = table.getRows(&n);
        std::vector<Entry*> out(all, all + n);
        releaseHook(all, "NO_FILE", 0);
        return out;
    }

    RuleSet* current() { return ruleSets[bound]; }

    double value() {
        switch (random.below(12)) {
            case 0:
                return -random.unit() * 3.0;
            case 1:
                return 1.0 + random.unit() * 3.0;
            case 2:
                return std::nan("");
            case 3:
            case 4:
                return 0.0;
            case 5:
                return 1.0;
            case 6:
                return random.chance(50) ? INFINITY : -INFINITY;
            case 7:
            case 8:
                return static_cast<double>(random.below(11)) / 10.0;  // 0.7, 0.1, ...: sums that round
            case 9:
                return random.unit() * 1e-7;
            default:
                return random.unit() * 0.3;
        }
    }

    Random random;
    CallLog log;
    std::vector<std::unique_ptr<RecordingTemplate>> hostTemplates, duplicates;
    std::vector<PluginItem> pluginItems;
    std::vector<std::unique_ptr<RecordingRuleSetHost>> hosts;
    std::vector<RuleSet*> ruleSets;
    uint32_t bound = 0;
    // The category a share was set in last; compared only with live rows.
    const Entry* focus = nullptr;
    // Declared last, so that it goes first.
    TemplateSelectionTable table;
};

std::string describe(Entry* row) {
    return rowName(row) + "(" + std::to_string(row->getKind()) + ":" + toText(row->getShare()) + ")";
}

// Everything that must hold after every step.
::testing::AssertionResult invariants(World& w) {
    std::vector<Entry*> rows = w.rows();
    TemplateSelectionTable& table = w.table;
    RuleSet* set = w.current();
    if (rows.empty() || rows.back() != &table.emptyRow()) return ::testing::AssertionFailure() << "<Empty> not last";
    double top = 0.0, templateShares = 0.0;
    uint32_t templateRows = 0;
    std::set<TOVscatter::Template*> shown;
    TemplateSelectionTable::EntryCategory* category = nullptr;
    double childSum = 0.0;
    uint32_t children = 0;
    auto closeCategory = [&]() -> ::testing::AssertionResult {
        if (!category) return ::testing::AssertionSuccess();
        if (children == 0) return ::testing::AssertionFailure() << "category without rows " << describe(category);
        if (std::fabs(category->getShare() - childSum) > 1e-12)
            return ::testing::AssertionFailure() << describe(category) << " holds its rows' " << childSum;
        if (category->getTemplateCount() != static_cast<int32_t>(children))
            return ::testing::AssertionFailure() << describe(category) << " counts " << category->getTemplateCount();
        return ::testing::AssertionSuccess();
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Entry* row = rows[i];
        double share = row->getShare();
        if (!(share >= 0.0 && share <= 1.0))
            return ::testing::AssertionFailure() << "share out of range " << describe(row);
        if (row->getTable() != &table) return ::testing::AssertionFailure() << "row of no table " << describe(row);
        switch (row->getKind()) {
            case 2: {
                auto r = closeCategory();
                if (!r) return r;
                if (row->getLevel() != 0 || row->getParent())
                    return ::testing::AssertionFailure() << "category below another " << describe(row);
                category = static_cast<TemplateSelectionTable::EntryCategory*>(row);
                childSum = 0.0;
                children = 0;
                top += share;
                break;
            }
            case 1: {
                auto* t = static_cast<TemplateSelectionTable::EntryTemplate*>(row);
                if (row->getLevel() != 1 || !category || row->getParent() != category)
                    return ::testing::AssertionFailure() << "template row not below its category " << describe(row);
                if (!set->hasTemplate(t->getTemplate()))
                    return ::testing::AssertionFailure() << "row of a template the rule set lacks " << describe(row);
                double held = set->getTemplatePercent(t->getTemplate());
                if (std::fabs(held - share) > 1e-7)
                    return ::testing::AssertionFailure() << describe(row) << " while the rule set holds " << held;
                if (!shown.insert(t->getTemplate()).second)
                    return ::testing::AssertionFailure() << "two rows for one template " << describe(row);
                childSum += share;
                ++children;
                ++templateRows;
                templateShares += share;
                break;
            }
            default:
                if (i + 1 != rows.size() || row->getLevel() != 0)
                    return ::testing::AssertionFailure() << "<Empty> misplaced";
        }
    }
    auto r = closeCategory();
    if (!r) return r;
    if (table.getTemplateCount() != templateRows)
        return ::testing::AssertionFailure() << "table counts " << table.getTemplateCount() << " of " << templateRows;
    // What the rule set holds without a row is what the table keeps aside.
    int32_t n = 0;
    TOVscatter::Template** held = set->getTemplates(&n);
    double hidden = 0.0;
    int32_t hiddenCount = 0;
    for (int32_t i = 0; i < n; ++i)
        if (!shown.count(held[i])) hidden += set->getTemplatePercent(held[i]), ++hiddenCount;
    releaseHook(held, "NO_FILE", 0);
    if (static_cast<uint32_t>(n) != templateRows + static_cast<uint32_t>(hiddenCount))
        return ::testing::AssertionFailure() << "rule set counts " << n;
    if (std::fabs(hidden - table.getHiddenShare()) > 1e-9)
        return ::testing::AssertionFailure()
               << "hidden " << hidden << " but the table keeps " << table.getHiddenShare();
    double empty = table.emptyRow().getShare();
    if (std::fabs(top + empty + hidden - 1.0) > 1e-9)
        return ::testing::AssertionFailure() << "rows " << top << " + <Empty> " << empty << " + hidden " << hidden;
    double slack = 1e-7 * (templateRows + 1);
    if (std::fabs(set->getPercentSum() - (templateShares + hidden)) > slack)
        return ::testing::AssertionFailure()
               << "rule set's sum " << set->getPercentSum() << " against " << templateShares + hidden;
    return ::testing::AssertionSuccess();
}

// One random step; *what says what it did, for the failure message.
::testing::AssertionResult step(World& w, CountingHooks& hooks, std::string* what) {
    std::vector<Entry*> rows = w.rows();
    Random& rnd = w.random;
    uint32_t kind = rnd.below(100);
    std::ostringstream said;
    if (kind < 45) {
        // Half the time a row of the category touched last, to 0 or to a
        // decimal fraction: rows of one category driven to 0 one by one.
        std::vector<Entry*> near;
        for (Entry* r : rows)
            if (w.focus && (r == w.focus || r->getParent() == w.focus)) near.push_back(r);
        bool local = !near.empty() && rnd.chance(50);
        Entry* row = local ? near[rnd.below(static_cast<uint32_t>(near.size()))]
                           : rows[rnd.below(static_cast<uint32_t>(rows.size()))];
        double v = local ? (rnd.chance(50) ? 0.0 : static_cast<double>(rnd.below(11)) / 10.0) : w.value();
        w.focus = row->getKind() == 2 ? row : row->getParent();
        said << "set " << describe(row) << " to " << v;
        *what = said.str();
        row->setShare(v);
        return ::testing::AssertionSuccess();
    }
    if (kind < 50) {
        // Every row of one category to 0, one at a time, as an artist
        // clears a category: what is left of the category is rounding.
        std::vector<Entry*> categories;
        for (Entry* r : rows)
            if (r->getKind() == 2) categories.push_back(r);
        if (categories.empty()) return ::testing::AssertionSuccess();
        Entry* category = categories[rnd.below(static_cast<uint32_t>(categories.size()))];
        std::vector<Entry*> members;
        for (Entry* r : rows)
            if (r->getParent() == category) members.push_back(r);
        for (std::size_t i = members.size(); i > 1; --i) std::swap(members[i - 1], members[rnd.below(uint32_t(i))]);
        said << "clear " << describe(category) << " row by row";
        *what = said.str();
        for (Entry* m : members) m->setShare(0.0);
        w.focus = category;
        return ::testing::AssertionSuccess();
    }
    if (kind < 63) {
        // Random rows, sometimes a category with some of its rows, <Empty>,
        // or a row twice.
        std::vector<Entry*> given;
        uint32_t count = 1 + rnd.below(3);
        for (uint32_t i = 0; i < count; ++i) given.push_back(rows[rnd.below(static_cast<uint32_t>(rows.size()))]);
        if (rnd.chance(20)) given.push_back(given.front());
        if (rnd.chance(20)) given.push_back(&w.table.emptyRow());
        std::set<Entry*> gone;
        for (Entry* g : given) {
            if (g->getKind() == 3) continue;
            gone.insert(g);
            if (g->getKind() == 2)
                for (Entry* r : rows)
                    if (r->getParent() == g) gone.insert(r);
        }
        // A category whose every row goes, goes too.
        for (Entry* r : rows) {
            if (r->getKind() != 2) continue;
            bool all = true;
            for (Entry* c : rows)
                if (c->getParent() == r && !gone.count(c)) all = false;
            if (all) gone.insert(r);
        }
        std::size_t templatesGone = 0;
        for (Entry* g : gone) templatesGone += g->getKind() == 1;
        said << "remove";
        for (Entry* g : given) said << " " << describe(g);
        *what = said.str();
        int64_t foreign = hooks.foreignReleases;
        w.log.clear();
        w.table.removeEntries(given.data(), static_cast<int32_t>(given.size()));
        std::vector<Entry*> after = w.rows();
        std::vector<Entry*> expected;
        for (Entry* r : rows)
            if (!gone.count(r)) expected.push_back(r);
        if (after != expected) return ::testing::AssertionFailure() << "rows left other than expected";
        for (Entry* g : gone)
            if (hooks.isLive(g)) return ::testing::AssertionFailure() << "a removed row was not deleted";
        if (hooks.foreignReleases != foreign) return ::testing::AssertionFailure() << "a block released twice";
        std::size_t removedCalls = 0;
        for (const std::string& c : w.log.calls) removedCalls += c.find(".templateRemoved(") != std::string::npos;
        if (removedCalls != templatesGone)
            return ::testing::AssertionFailure() << removedCalls << " templates left the rule set of " << templatesGone;
        return ::testing::AssertionSuccess();
    }
    if (kind < 82) {
        // Additions: templates of both providers, some held already, some
        // equal to held ones, some unusable, some without a category.
        std::vector<TOVscatter::Template*> given;
        std::vector<bool> fresh;
        uint32_t count = 1 + rnd.below(16);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t pick = rnd.below(10);
            if (pick < 5) {
                given.push_back(w.hostTemplates[rnd.below(static_cast<uint32_t>(w.hostTemplates.size()))].get());
                fresh.push_back(false);
            } else if (pick < 6) {
                given.push_back(w.duplicates[rnd.below(static_cast<uint32_t>(w.duplicates.size()))].get());
                fresh.push_back(false);
            } else {
                given.push_back(w.makePlugin(w.pluginItems[rnd.below(static_cast<uint32_t>(w.pluginItems.size()))]));
                fresh.push_back(true);
            }
        }
        said << "add " << given.size();
        *what = said.str();
        int32_t before = w.current()->getTemplateCount();
        uint32_t rowsBefore = w.table.getTemplateCount();
        std::vector<TOVscatter::Template*> kept = given;
        w.table.addTemplates(given.data(), static_cast<int32_t>(given.size()));
        int32_t accepted = 0;
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (given[i]) {
                if (given[i] != kept[i]) return ::testing::AssertionFailure() << "an entry was replaced";
                if (!kept[i]->isUsable()) return ::testing::AssertionFailure() << "an unusable template was taken";
                ++accepted;
            } else if (fresh[i]) {
                delete kept[i];  // refused: still ours
            }
        }
        if (w.current()->getTemplateCount() != before + accepted)
            return ::testing::AssertionFailure() << "the rule set took other than " << accepted;
        if (w.table.getTemplateCount() != rowsBefore + static_cast<uint32_t>(accepted))
            return ::testing::AssertionFailure() << "the table made other rows than " << accepted;
        return ::testing::AssertionSuccess();
    }
    if (kind < 86) {
        *what = "distribute";
        w.table.distributeEvenly();
        return ::testing::AssertionSuccess();
    }
    if (kind < 93) {
        // Another provider's template changes its mind (the plug-in's are
        // always usable); the table learns of it when bound again.
        RecordingTemplate* t = w.hostTemplates[rnd.below(static_cast<uint32_t>(w.hostTemplates.size()))].get();
        t->usable = !t->usable;
        *what = "usability";
        return ::testing::AssertionSuccess();
    }
    w.bound = rnd.chance(50) ? w.bound : 1 - w.bound;
    said << "bind S" << w.bound;
    *what = said.str();
    w.table.setRuleSet(w.current());
    return ::testing::AssertionSuccess();
}

class TableModel : public PluginStateTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TableModel, LongRandomSequencesKeepEveryInvariant) {
    CountingHooks hooks;
    hooks.setPoisoning(true);
    {
        World world(GetParam());
        ASSERT_TRUE(invariants(world)) << "after binding";
        for (int i = 0; i < 2500; ++i) {
            std::string what;
            ASSERT_TRUE(step(world, hooks, &what)) << "step " << i << ": " << what;
            ASSERT_TRUE(invariants(world)) << "step " << i << ": " << what;
            world.log.clear();
        }
    }
    hooks.releaseHeld();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
    EXPECT_EQ(hooks.poisonViolations, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TableModel, ::testing::Values(1u, 2u, 3u, 20250611u));

}  // namespace
}  // namespace table_test

/*
 * Keeps a tree of category rows with template rows below them, and moves shares between those rows
 * and one balancing row, EntryEmpty. A request enters at setShare, becomes a difference and climbs
 * through adjust to EntryEmpty::adjust, which clamps it; the granted amount comes back, settle
 * sums the category again and writeThrough passes template shares to the rule set. Loading and
 * adding both go through prepare, which does the allocating, and then link. Removal has two
 * passes: rows are unlinked into a RemovedList, then removeEntries deletes them. Apart from
 * rounding, the top-level rows, EntryEmpty and hiddenShare add up to 1.
 */
#include "TemplateSelectionTable.h"

#include <cmath>
#include <new>

#include "Memory.h"

namespace {

// Changes of a share this small are not written to the rule set, and a
// category asked to change by less keeps its rows as they are.
constexpr double threshold = 1e-7;

double notNaN(double value) { return std::isnan(value) ? 0.0 : value; }

// A count that never goes below 0.
void lower(uint32_t& count, int32_t by) {
    if (by <= 0) return;
    // Compares before subtracting because the count is unsigned: 2 lowered by 3 gives 0 instead of
    // wrapping round to a huge number.
    count = count > static_cast<uint32_t>(by) ? count - static_cast<uint32_t>(by) : 0;
}

void raise(uint32_t& count, int32_t by) {
    if (by > 0) count += static_cast<uint32_t>(by);
}

}  // namespace

// ---- lists

void TemplateSelectionTable::RemovedList::append(Entry* row) {
    row->nextRemoved = nullptr;
    if (last)
        last->nextRemoved = row;
    else
        first = row;
    last = row;
}

// ---- rows

double TemplateSelectionTable::Entry::sanitized(double wanted) {
    return std::isnan(wanted) || wanted < 0.0 ? 0.0 : wanted;
}

void TemplateSelectionTable::Entry::setParent(EntryCategory* category, const RBTreeIterator<Entry>& at) {
    parent = category;
    node = at;
    node.setOrder(2);
    level = category ? category->getLevel() + 1 : 0;
}

void TemplateSelectionTable::Entry::unlinkNode() {
    EntryTree* tree = node.tree();
    EntryTree::Node* held = node.node();
    node = RBTreeIterator<Entry>(2);
    if (!tree || !held) return;
    EntryTree::Node standIn;
    tree->removeNode(held, &standIn);
    delete held;
}

// The difference is funded first and only the granted part is added. With 0.3 left in the empty
// row, a request for +0.5 makes it give up 0.3, so granted is 0.3. A row with neither parent nor
// table is granted nothing.
double TemplateSelectionTable::Entry::adjust(double delta) {
    delta = notNaN(delta);
    double granted = 0.0;
    if (parent)
        granted = parent->adjust(delta);
    else if (table)
        granted = -table->empty.adjust(-delta);
    share += granted;
    if (share < 0.0) share = 0.0;
    // The category has already added the granted amount to its own share; summing its rows again
    // replaces that running figure, so rounding does not build up.
    if (parent) parent->settle();
    return granted;
}

double TemplateSelectionTable::Entry::setShare(double wanted) {
    double v = sanitized(wanted);
    if (v == share) return share;
    adjust(v - share);
    return share;
}

void TemplateSelectionTable::Entry::remove(RemovedList& list) {
    if (!table) return;
    // Kept in a local because setTable(nullptr) at the end clears the member. That cleared table
    // is also what turns a second remove of the same row into a no-op.
    TemplateSelectionTable* owner = table;
    list.append(this);
    if (parent) {
        EntryCategory* category = parent;
        // Must run while parent is still set, since removeChild ignores a row whose parent is not
        // this category. It hands back the share and lowers the counts, so this branch does
        // neither.
        category->removeChild(this);
        parent = nullptr;
        // An emptied category is removed in the same pass. It joins the list after its last row,
        // and its share is 0 by then because settle summed no rows.
        if (category->hasNoChildren()) category->remove(list);
    } else {
        unlinkNode();
        owner->empty.adjust(share);
        lower(owner->templateCount, getTemplateCount());
    }
    setTable(nullptr);
}

// ---- template rows

TLabelArg TemplateSelectionTable::EntryTemplate::getName() const {
    return content ? TLabelArg(content->contentName()) : TLabelArg();
}

void TemplateSelectionTable::EntryTemplate::remove(RemovedList& list) {
    if (!table) return;
    // The template may delete itself when the rule set lets it go: it is
    // not touched afterwards.
    TOVscatter::Template* leaving = content;
    // Cleared before the rule set is called, so the row holds no pointer to a template that may be
    // gone when the call returns.
    content = nullptr;
    if (leaving && table->ruleSet) table->ruleSet->removeTemplate(leaving);
    Entry::remove(list);
}

void TemplateSelectionTable::EntryTemplate::writeThrough() {
    TOVscatter::RuleSet* target = table ? table->ruleSet : nullptr;
    if (!target || !content) return;
    // Measured against the last written value, not the previous share, so small steps add up: two
    // rises of 6e-8 differ by 1.2e-7 and are written. The negated test also returns when the
    // difference is not a number.
    if (!(std::fabs(share - written) > threshold)) return;
    target->setTemplatePercent(content, share);
    // The rule set may cut a rise (its own budget is the final word): the
    // row follows it, so that the two never disagree.
    double kept = sanitized(target->getTemplatePercent(content));
    written = kept;
    // If 0.4 was written and 0.3 kept, the row drops by 0.1, which goes back to the empty row.
    // During a category's redistribution the drop passes through unfunded, and the category
    // settles it at the end.
    if (kept != share) adjust(kept - share);
}

double TemplateSelectionTable::EntryTemplate::setShare(double wanted) {
    Entry::setShare(wanted);
    writeThrough();
    return share;
}

// ---- category rows

TemplateSelectionTable::EntryCategory::EntryCategory(TemplateSelectionTable* owner, TLabel& key)
    : children(compareEntries, nullptr) {
    table = owner;
    name.takeFrom(key);
}

TemplateSelectionTable::EntryCategory::EntryCategory(TLabelArg key)
    : name(key.encoding(), const_cast<void*>(key.data()), 0, false), children(compareEntries, nullptr) {}

TemplateSelectionTable::EntryCategory::~EntryCategory() { children.clear(true); }

double TemplateSelectionTable::EntryCategory::childSum() const {
    double sum = 0.0;
    for (EntryTree::Node* n = children.first(); n; n = EntryTree::successor(n)) sum += n->item->getShare();
    // Capped at 1 because adding many rounded shares can end slightly above it.
    return sum > 1.0 ? 1.0 : sum;
}

void TemplateSelectionTable::EntryCategory::settle() {
    // Skipped during redistribution, when some rows hold new shares and others old ones, so their
    // sum would mean nothing yet.
    if (!redistributing) share = childSum();
}

double TemplateSelectionTable::EntryCategory::adjust(double delta) {
    delta = notNaN(delta);
    // Grants the whole difference and leaves both this share and the empty row alone, because
    // setShare has already funded the total that is being spread.
    if (redistributing) return delta;
    if (!table) return 0.0;
    double granted = -table->empty.adjust(-delta);
    share += granted;
    if (share < 0.0) share = 0.0;
    return granted;
}

void TemplateSelectionTable::EntryCategory::collectRows(RowList& list) {
    list.append(this);
    for (EntryTree::Node* n = children.first(); n; n = EntryTree::successor(n)) n->item->collectRows(list);
}

void TemplateSelectionTable::EntryCategory::remove(RemovedList& list) {
    if (!table) return;
    if (hasNoChildren()) {
        Entry::remove(list);
        return;
    }
    // The last row's removal removes the category as well.
    while (EntryTree::Node* n = children.first()) n->item->remove(list);
}

// Funds the new total once, then scales the rows to it. With old 0.4, wanted 0.6 and 0.1 in the
// empty row, now is 0.5, and rows at 0.1 and 0.3 become 0.125 and 0.375. Rows that held
// practically nothing have no proportions to keep and get equal parts.
double TemplateSelectionTable::EntryCategory::setShare(double wanted) {
    if (hasNoChildren() || !table) return share;
    double old = share;
    Entry::setShare(wanted);
    double now = share;
    if (std::fabs(old - now) < threshold) {
        // Too small a change to spread: what was taken goes back.
        if (now != old) table->empty.adjust(now - old);
        share = old;
        return share;
    }
    // The rows' changes are funded by what the category took, not again
    // by "<Empty>".
    redistributing = true;
    double count = static_cast<double>(children.count());
    for (EntryTree::Node* n = children.first(); n; n = EntryTree::successor(n)) {
        Entry* child = n->item;
        if (old < threshold)
            child->setShare(now / count);
        else
            child->setShare((child->getShare() / old) * now);
    }
    redistributing = false;
    // Rounding, or a row that the rule set cut, leaves the rows' sum apart
    // from what was taken: the difference is settled with "<Empty>".
    double sum = childSum();
    // If now is 0.5 but the rule set cut the rows to a sum of 0.425, the remaining 0.075 returns
    // to the empty row.
    if (sum != now) table->empty.adjust(now - sum);
    share = sum;
    return share;
}

void TemplateSelectionTable::EntryCategory::setShareAll(double wanted) {
    // Each row asks separately and is funded in tree order, so when the empty row runs short the
    // later rows get less.
    for (EntryTree::Node* n = children.first(); n; n = EntryTree::successor(n)) n->item->setShareAll(wanted);
}

// The child arrives with its share preset but not yet funded. If it holds 0.5 and the empty row
// has only 0.2, it is linked with 0.2, and writeThrough, seeing 0.5 as last written, passes the
// lower share on.
bool TemplateSelectionTable::EntryCategory::addChild(Entry* child, EntryTree::Node* reuse) {
    if (!child) return false;
    EntryTree::Node* made = reuse;
    if (!made) {
        made = new (std::nothrow) EntryTree::Node;
        if (!made) return false;
    }
    *made = EntryTree::Node();
    made->item = child;
    RBTreeIterator<Entry> at(2);
    children.insert(child, made, false, nullptr, nullptr, &at);
    double wanted = child->share;
    double granted = adjust(wanted);
    // The row holds what was granted; a template row tells the rule set
    // when that is less than it held.
    child->share = granted;
    child->setParent(this, at);
    int32_t added = child->getTemplateCount();
    raise(childTemplateCount, added);
    if (parent)
        raise(parent->childTemplateCount, added);
    else if (table)
        raise(table->templateCount, added);
    settle();
    // Comes last because a cut by the rule set calls adjust on the child, which needs its parent
    // set and its share already funded.
    if (child->getKind() == templateKind) static_cast<EntryTemplate*>(child)->writeThrough();
    return true;
}

void TemplateSelectionTable::EntryCategory::removeChild(Entry* child) {
    if (!child || child->parent != this) return;
    double given = child->share;
    // Unlinked before settle, which would otherwise still count this row's share in the category.
    child->unlinkNode();
    int32_t leaving = child->getTemplateCount();
    lower(childTemplateCount, leaving);
    if (parent)
        lower(parent->childTemplateCount, leaving);
    else if (table)
        lower(table->templateCount, leaving);
    adjust(-given);
    settle();
}

// ---- the "<Empty>" row

TemplateSelectionTable::EntryEmpty::EntryEmpty()
    : name(TLabel::narrowEncoding, const_cast<char*>("<Empty>"), 0, false) {
    share = 1.0;
}

// Returns the change actually made, with its sign, so callers negate it to learn what they were
// granted. At share 0.3, a delta of -0.5 leaves 0 and returns -0.3.
double TemplateSelectionTable::EntryEmpty::adjust(double delta) {
    delta = notNaN(delta);
    double top = table ? table->ceiling() : 1.0;
    double n = share + delta;
    double applied;
    if (n > top) {
        applied = top - share;
        share = top;
    } else if (n < 0.0) {
        applied = -share;
        share = 0.0;
    } else {
        applied = delta;
        share = n;
    }
    return applied;
}

// Never assigns its own share: it resizes the other rows, and their adjust calls move this one.
// All rows scale in the same direction, so a rise cannot outrun what is available. The result is
// read back because the rule set may have cut a row.
double TemplateSelectionTable::EntryEmpty::setShare(double wanted) {
    if (!table || table->rows.count() == 0) return share;
    double top = table->ceiling();
    double s = sanitized(wanted);
    if (s > top) s = top;
    double held = top - share;  // what the other rows hold
    double target = top - s;    // what they are to hold
    // With nothing held there is no ratio to scale by, so the target is split by template count: a
    // target of 0.6 over categories with 1 and 2 templates gives 0.2 and 0.4.
    if (held < threshold) {
        double d = static_cast<double>(table->templateCount);
        if (d < threshold) d = static_cast<double>(table->rows.count());
        for (EntryTree::Node* n = table->rows.first(); n; n = EntryTree::successor(n))
            n->item->setShare((n->item->getTemplateCount() * target) / d);
    } else {
        // Going from 0.6 held to a target of 0.3 gives a factor of 0.5, which keeps the
        // proportions between the rows.
        double factor = target / held;
        for (EntryTree::Node* n = table->rows.first(); n; n = EntryTree::successor(n))
            n->item->setShare(n->item->getShare() * factor);
    }
    return share;
}

// ---- the table

TemplateSelectionTable::TemplateSelectionTable() : rows(compareEntries, nullptr) { empty.setTable(this); }

TemplateSelectionTable::~TemplateSelectionTable() { rows.clear(true); }

double TemplateSelectionTable::ceiling() const {
    double top = 1.0 - hiddenShare;
    return top < 0.0 ? 0.0 : top > 1.0 ? 1.0 : top;
}

double TemplateSelectionTable::ruleSetShare(TOVscatter::Template* content) const {
    if (!ruleSet || !content) return 0.0;
    double held = ruleSet->getTemplatePercent(content);
    return std::isnan(held) || held < 0.0 ? 0.0 : held;
}

void TemplateSelectionTable::hide(double share) {
    if (!(share > 0.0)) return;
    // Only what the empty row really gave up is counted as hidden. Hiding 0.2 of a full 1 leaves
    // the empty row at 0.8 and lowers the ceiling to 0.8 as well.
    double taken = -empty.adjust(-share);
    hiddenShare += taken;
}

int32_t TemplateSelectionTable::compareEntries(const Entry* key, const Entry* item, void*) {
    int32_t a = key->getKind(), b = item->getKind();
    if (a != b) return a < b ? -1 : 1;
    int32_t c = TLabel::compare(key->getName(), item->getName());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Does all allocating for one template without touching the tree or the counts, so a failure can
// be undone by discard alone. An existing category is reused, and only a missing one is created.
bool TemplateSelectionTable::prepare(TOVscatter::Template* content, Prepared& out) {
    out = Prepared();
    // The category key: the type prefix, and "-" and the category name
    // when there is one, in UTF-16 so that no character is lost.
    TLabel key;
    if (key.assign(TLabelArg(content->typePrefix())) < 0) return false;
    TLabelArg category(content->categoryName());
    if (category.length() > 0) {
        if (key.append("-") < 0 || key.append(category) < 0) return false;
    }
    // The probe only views the key's text, so the search has to finish before the key is handed to
    // a new category.
    EntryCategory probe{TLabelArg(key)};
    out.category = static_cast<EntryCategory*>(rows.find(&probe));
    out.row = TOV_NEW EntryTemplate(content);
    out.rowNode = TOV_NEW EntryTree::Node;
    if (!out.row || !out.rowNode) {
        discard(out);
        return false;
    }
    if (!out.category) {
        out.category = TOV_NEW EntryCategory(this, key);
        // Set before the node is checked, so that discard also frees the category when only its
        // node could not be had.
        out.newCategory = out.category != nullptr;
        out.categoryNode = TOV_NEW EntryTree::Node;
        if (!out.category || !out.categoryNode) {
            discard(out);
            return false;
        }
    }
    return true;
}

void TemplateSelectionTable::discard(Prepared& prepared) {
    delete prepared.row;
    delete prepared.rowNode;
    // A category found in the tree belongs to the table and must survive; only one made by prepare
    // is deleted here.
    if (prepared.newCategory) delete prepared.category;
    delete prepared.categoryNode;
    prepared = Prepared();
}

void TemplateSelectionTable::link(Prepared& prepared, double share) {
    EntryCategory* category = prepared.category;
    if (prepared.newCategory) {
        EntryTree::Node* made = prepared.categoryNode;
        *made = EntryTree::Node();
        made->item = category;
        RBTreeIterator<Entry> at(2);
        rows.insert(category, made, false, nullptr, nullptr, &at);
        // Stores the iterator that unlinkNode later uses to find the category's node, and leaves
        // the level at 0.
        category->setParent(nullptr, at);
    }
    prepared.row->table = this;
    prepared.row->share = share;
    // Marks the share as already known to the rule set, so addChild writes it back only if the
    // empty row could not fund it in full.
    prepared.row->written = share;
    category->addChild(prepared.row, prepared.rowNode);
    prepared = Prepared();
}

void TemplateSelectionTable::addTemplatesToTable(TOVscatter::Template* const* templates, int32_t n) {
    if (!templates) return;
    for (int32_t i = 0; i < n; ++i) {
        TOVscatter::Template* content = templates[i];
        if (!content) continue;
        double share = ruleSetShare(content);
        Prepared prepared;
        if (!content->isUsable() || !prepare(content, prepared)) {
            hide(share);
            continue;
        }
        link(prepared, share);
    }
}

void TemplateSelectionTable::setRuleSet(TOVscatter::RuleSet* bound) {
    // Deletes the rows without calling their remove, so the previous rule set keeps its templates.
    // The counts and shares are therefore reset by hand below.
    rows.clear(true);
    templateCount = 0;
    hiddenShare = 0.0;
    ruleSet = bound;
    empty.share = 1.0;
    if (!bound) return;
    int32_t n = 0;
    TOVscatter::Template** held = bound->getTemplates(&n);
    if (!held) return;
    addTemplatesToTable(held, n);
    // Releases the array that getTemplates returned, not the templates in it.
    releaseHook(held, "NO_FILE", 0);
}

void TemplateSelectionTable::addTemplates(TOVscatter::Template** templates, int32_t n) {
    if (!templates || n <= 0) return;
    if (!ruleSet) {
        for (int32_t i = 0; i < n; ++i) templates[i] = nullptr;
        return;
    }
    // Read before the loop, because the additions below change the count.
    bool wasEmpty = ruleSet->getTemplateCount() == 0;
    for (int32_t i = 0; i < n; ++i) {
        TOVscatter::Template* content = templates[i];
        if (!content) continue;
        Prepared prepared;
        // A template without a row would hold a share nobody sees: it is
        // refused as a duplicate is.
        if (!content->isUsable() || !prepare(content, prepared)) {
            templates[i] = nullptr;
            continue;
        }
        if (!ruleSet->addTemplate(content, 0.0)) {
            discard(prepared);
            templates[i] = nullptr;
            continue;
        }
        link(prepared, ruleSetShare(content));
    }
    if (wasEmpty) distributeEvenly();
}

void TemplateSelectionTable::distributeEvenly() {
    // Returns every share first, so that each row's rise can be funded whatever the rows held
    // before.
    empty.setShare(1.0);
    // The extra 1 is the empty row's own part: three templates under a ceiling of 0.8 get 0.2
    // each, and 0.2 stays with it.
    double s = ceiling() / (static_cast<double>(templateCount) + 1.0);
    for (EntryTree::Node* n = rows.first(); n; n = EntryTree::successor(n)) n->item->setShareAll(s);
}

TemplateSelectionTable::Entry** TemplateSelectionTable::getRows(int32_t* n) {
    if (n) *n = 0;
    // One slot per category and template, plus one for the empty row: 2 categories with 5
    // templates need 8. The sum is made in 64 bits so it cannot wrap before it is checked against
    // the signed count.
    uint64_t room = uint64_t(rows.count()) + templateCount + 1;
    if (room > uint64_t(INT32_MAX)) return nullptr;
    Entry** array = static_cast<Entry**>(operator new[](room * sizeof(Entry*), TOV_SOURCE_NAME, __LINE__));
    if (!array) return nullptr;
    RowList list;
    list.rows = array;
    list.room = static_cast<int32_t>(room);
    for (EntryTree::Node* node = rows.first(); node; node = EntryTree::successor(node)) node->item->collectRows(list);
    list.append(&empty);
    if (n) *n = list.count;
    return array;
}

void TemplateSelectionTable::removeEntries(Entry* const* given, int32_t n) {
    if (!given || n <= 0) return;
    RemovedList list;
    for (int32_t i = 0; i < n; ++i) {
        Entry* row = given[i];
        // Rows of another table, and rows removed already, are left alone.
        if (row && row->table == this) row->remove(list);
    }
    // Deletion waits until here because the given array may name a row twice, or a category
    // together with its rows. The loop above still reads such a row's table after it was removed.
    for (Entry* row = list.first; row;) {
        Entry* next = row->nextRemoved;
        delete row;
        row = next;
    }
}

void TemplateSelectionTable::setEmptyName(TLabelArg text) {
    TLabel copy;
    // Copying into a local first leaves the old name in place when the copy fails.
    if (copy.setLabel(text) < 0) return;
    empty.name.takeFrom(copy);
}

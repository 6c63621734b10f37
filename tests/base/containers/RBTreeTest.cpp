/*
 * Tests a red-black tree of Item pointers against a std::multiset driven by the same random
 * operations, and then in fixed cases for refusals, failing memory, deletion order and broken
 * invariants. In the random runs an operation changes tree, multiset and node map together, and a
 * full comparison follows before the next step. The fixed cases compare a snapshot before and
 * after a call that must change nothing, or count allocations through hooks. Item::deletions and
 * Item::deletionLog are shared by the whole process, so a test sets them just before it measures.
 * The cases that end the process run as death tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "CountingHooks.h"
#include "RBTree.h"
#include "TOVbase.h"
#include "TreeChecks.h"

namespace {

using namespace treetest;
using testhost::CountingHooks;

// Looks at the key alone, so items with one key form a single run in the multiset. Telling them
// apart takes a pointer comparison.
struct ByKey {
    bool operator()(const Item* a, const Item* b) const { return a->key < b->key; }
};

// Left, node, right gives the nodes in key order. The recursion is as deep as the tree, so it
// suits balanced trees and not the long chain built further down.
void collectNodes(Node* x, std::vector<Node*>& out) {
    if (!x) return;
    collectNodes(x->left, out);
    out.push_back(x);
    collectNodes(x->right, out);
}

// The tree beside a std::multiset that keeps the same sequence: a new equal
// item goes before its equals, as lower_bound as the hint places it.
class TreeModel {
public:
    Tree tree{compareItems, nullptr};
    std::multiset<Item*, ByKey> model;
    // Lets check prove that a removal relinks nodes and does not copy an item from one node into
    // another. The pointers serve as keys and may outlive their node for a moment, so nothing here
    // dereferences them.
    std::map<Node*, Item*> homes;  // each linked node and the item it was linked with
    // Owns the items until the model dies, also those already removed from the tree. That is why
    // the tree is told not to delete in this class, and why a removed item can still be compared.
    std::vector<std::unique_ptr<Item>> pool;
    // Keys, indexes and the choice of operation all draw from this one generator, so a seed fixes
    // the whole run and a failing step can be repeated.
    std::mt19937 random;
    int keyRange;

    TreeModel(unsigned seed, int keys) : random(seed), keyRange(keys) {}
    // Members die in reverse order, so pool frees the items before the tree's destructor runs.
    // Emptying the tree here keeps that destructor from deleting them a second time.
    ~TreeModel() { tree.clear(false); }

    // Both bounds are inclusive: a keyRange of 6 gives keys 0 to 5. keyRange must be at least 1.
    int randomKey() { return std::uniform_int_distribution<int>(0, keyRange - 1)(random); }
    // n must not be 0, since n - 1 would wrap to the largest size_t. The callers return early when
    // the model is empty.
    size_t randomIndex(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    // The serial is the pool's size before the push, so the first item gets 0 and a serial is also
    // the item's index in pool.
    Item* newItem() {
        pool.push_back(std::make_unique<Item>(randomKey(), int(pool.size())));
        return pool.back().get();
    }

    void insert(bool unique) {
        Item* item = newItem();
        // The iterator starts out attached to the tree, so the null tree and node expected after a
        // refusal must come from the call itself.
        Iterator out(&tree, 5);
        out.reset();
        bool held = model.count(item) > 0;
        // The flags sit in different places: add takes uniqueness second and deletion of a refused
        // item third, while insert takes a ready node second and uniqueness third.
        bool linked = unique ? tree.add(item, true, false, nullptr, nullptr, &out)
                             : tree.insert(item, nullptr, false, nullptr, nullptr, &out);
        // A refusal is right in one case only, when uniqueness is asked for and the key is already
        // held. A duplicate without that flag must be linked.
        ASSERT_EQ(linked, !(unique && held));
        if (!linked) {
            EXPECT_EQ(out.tree(), nullptr);
            EXPECT_EQ(out.node(), nullptr);
            return;
        }
        ASSERT_EQ(out.tree(), &tree);
        ASSERT_NE(out.node(), nullptr);
        ASSERT_EQ(out.item(), item);
        homes[out.node()] = item;
        model.insert(model.lower_bound(item), item);
    }

    // Searches homes by item and never touches the tree, so it works before a removal as well as
    // after it, as long as the entry has not been erased. An item is linked at most once here, so
    // there is at most one match.
    Node* nodeHolding(const Item* item) {
        for (auto& [node, held] : homes)
            if (held == item) return node;
        return nullptr;
    }

    void removeHeld() {
        if (model.empty()) return;
        Item* item = *std::next(model.begin(), long(randomIndex(model.size())));
        Node* node = nodeHolding(item);
        ASSERT_TRUE(tree.remove(item, false));
        homes.erase(node);
        // Erasing by key would drop the whole run of equals, and find could give a different one
        // of them. With three items of key 5, this walk passes the others until the pointer itself
        // matches.
        for (auto it = model.lower_bound(item); it != model.end(); ++it)
            if (*it == item) {
                model.erase(it);
                break;
            }
    }

    // A key object the tree does not hold takes the first equal node on the
    // way down, the same one find gives.
    void removeByKey() {
        Item key(randomKey(), -1);
        // Asked before the removal, because afterwards find would give another equal item or none.
        Item* expected = tree.find(&key);
        EXPECT_EQ(expected == nullptr, model.count(&key) == 0);
        ASSERT_EQ(tree.remove(&key, false), expected != nullptr);
        if (!expected) return;
        homes.erase(nodeHolding(expected));
        for (auto it = model.lower_bound(&key); it != model.end(); ++it)
            if (*it == expected) {
                model.erase(it);
                return;
            }
        FAIL() << "the removed item was not among the equal ones";
    }

    void look() {
        Item key(randomKey(), -1);
        Item* found = tree.find(&key);
        ASSERT_EQ(tree.contains(&key), model.count(&key) > 0);
        if (model.count(&key) == 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->key, key.key);
        }
        Node* at;
        // The result tells on which side of at the key belongs: above 0 is right, otherwise left.
        // With a single node of key 5, a key of 7 gives that node and its empty right side. In an
        // empty tree at is null and there is no side to check.
        int32_t c = tree.locate(&key, true, &at);
        // With allowEqual the search goes on past equal items, to where a new
        // node would hang.
        if (at) {
            EXPECT_EQ(c > 0 ? at->right : at->left, nullptr);
        }
    }

    void removeThroughIterator() {
        if (model.empty()) return;
        std::vector<Item*> sequence(model.begin(), model.end());
        size_t index = randomIndex(sequence.size());
        // Order 2 is the sorted one, the same that check compares with the multiset, so index
        // steps of next lead to sequence[index].
        Iterator it(&tree, 2);
        it.reset();
        for (size_t i = 0; i < index; ++i) it.next(false);
        ASSERT_EQ(it.item(), sequence[index]);
        // Mode 0 moves on to the next item, 1 goes back to the previous one, 2 leaves the iterator
        // on none. With three items and index 1 these expect sequence[2], sequence[0] and null.
        // Mode 0 on the last item and mode 1 on the first also end on null.
        int mode = int(randomIndex(3));
        Item* expected = nullptr;
        if (mode == 0 && index + 1 < sequence.size()) expected = sequence[index + 1];
        if (mode == 1 && index > 0) expected = sequence[index - 1];
        // Must be read before the removal, since the iterator then stands elsewhere and the map
        // entry could not be found through it.
        Node* node = it.node();
        ASSERT_TRUE(it.remove(false, mode == 0, mode == 2));
        EXPECT_EQ(it.item(), expected);
        homes.erase(node);
        for (auto m = model.lower_bound(sequence[index]); m != model.end(); ++m)
            if (*m == sequence[index]) {
                model.erase(m);
                break;
            }
    }

    // Soundness comes first, as the later steps walk the links. Equal sizes together with a map
    // entry for each node found mean that the tree holds exactly the nodes that were linked and
    // not yet removed.
    void check(int step) {
        ASSERT_TRUE(isSound(tree)) << "after step " << step;
        std::vector<Item*> want(model.begin(), model.end());
        ASSERT_EQ(reference(tree, 2), want) << "after step " << step;
        std::vector<Node*> nodes;
        collectNodes(tree.root(), nodes);
        ASSERT_EQ(nodes.size(), homes.size()) << "after step " << step;
        for (Node* node : nodes) {
            auto home = homes.find(node);
            ASSERT_TRUE(home != homes.end()) << "a node that was never linked, after step " << step;
            ASSERT_EQ(home->second, node->item) << "an item moved to another node, after step " << step;
        }
    }
};

struct ModelCase {
    unsigned seed;
    int keyRange;  // small ranges give many equal items
    int steps;
};

TEST(RBTreeModel, MatchesMultisetAfterEveryOperation) {
    const ModelCase cases[] = {{1, 6, 4000}, {2, 60, 6000}, {3, 1000000, 6000}, {4, 2, 3000}};
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", keys " << c.keyRange);
        TreeModel m(c.seed, c.keyRange);
        std::uniform_int_distribution<int> pick(0, 99);
        for (int step = 0; step < c.steps; ++step) {
            // Grow for the first half, then shrink, so that the tree both
            // grows to a few hundred items and drains again.
            int growth = step < c.steps / 2 ? 70 : 20;
            // With growth 70, 0 to 34 inserts, 35 to 69 inserts uniquely, 70 to 84 removes a held
            // item, 85 to 94 removes by key and 95 to 99 removes through an iterator. With growth
            // 20 the limits are 10, 20, 35, 45 and 55, and the rest goes to look or, at 99 on
            // every seventh step, to a full clear.
            int p = pick(m.random);
            if (p < growth / 2)
                m.insert(false);
            else if (p < growth)
                m.insert(true);
            else if (p < growth + 15)
                m.removeHeld();
            else if (p < growth + 25)
                m.removeByKey();
            else if (p < growth + 35)
                m.removeThroughIterator();
            else if (p == 99 && step % 7 == 0) {
                // The three must be emptied together or the next check fails. The items stay in
                // pool, so nothing is deleted.
                m.tree.clear(false);
                m.model.clear();
                m.homes.clear();
            } else
                m.look();
            // A failed ASSERT returns only from the method it stands in, so the loop has to ask
            // for itself. Going on would compare a tree and a model that have already parted.
            if (testing::Test::HasFatalFailure()) return;
            m.check(step);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(RBTree, EmptyTree) {
    Tree tree(compareItems, nullptr);
    Item key(1, 0);
    // A non-null start shows that locate writes null itself. The pointer is never followed.
    Node* at = reinterpret_cast<Node*>(&key);
    EXPECT_EQ(tree.locate(&key, false, &at), 1);
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(tree.find(&key), nullptr);
    EXPECT_FALSE(tree.contains(&key));
    EXPECT_FALSE(tree.remove(&key, true));
    EXPECT_FALSE(tree.removeNode(nullptr));
    EXPECT_EQ(tree.count(), 0u);
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.first(), nullptr);
    EXPECT_EQ(tree.last(), nullptr);
}

TEST(RBTree, FirstInsertionIsRootFirstAndLastAndBlack) {
    Tree tree(compareItems, nullptr);
    Item a(1, 0);
    ASSERT_TRUE(tree.add(&a, true, false));
    EXPECT_EQ(tree.root(), tree.first());
    EXPECT_EQ(tree.root(), tree.last());
    EXPECT_EQ(tree.root()->item, &a);
    EXPECT_EQ(tree.root()->colour, Tree::black);
    // The item lives on the stack, while the tree's destructor deletes what it still holds, so the
    // tree has to let go of it first. The other tests with local items end the same way.
    tree.clear(false);
}

TEST(RBTree, EqualItemGoesBeforeItsEqualsUnlessUniquenessRefusesIt) {
    Tree tree(compareItems, nullptr);
    Item a(5, 0), b(5, 1), c(5, 2), low(1, 3), high(9, 4);
    for (Item* item : {&low, &high, &a, &b}) ASSERT_TRUE(tree.insert(item, nullptr, false, nullptr, nullptr, nullptr));
    // b came after a with the same key 5 and so stands before it, between the keys 1 and 9.
    EXPECT_EQ(reference(tree, 2), (std::vector<Item*>{&low, &b, &a, &high}));
    Snapshot before = snapshot(tree);
    EXPECT_FALSE(tree.insert(&c, nullptr, true, nullptr, nullptr, nullptr));
    EXPECT_TRUE(snapshot(tree) == before);
    tree.clear(false);
}

TEST(RBTree, AddDeletesARefusedItemOnlyWhenAsked) {
    Tree tree(compareItems, nullptr);
    ASSERT_TRUE(tree.add(new Item(5, 0), true, true));
    Item::deletions = 0;
    // Refused without the delete flag, this item still belongs to the test. Deleting it by hand
    // counts too, hence the counter goes back to 0 before the next measurement.
    Item* kept = new Item(5, 1);
    EXPECT_FALSE(tree.add(kept, true, false));
    EXPECT_EQ(Item::deletions, 0);
    delete kept;
    Item::deletions = 0;
    EXPECT_FALSE(tree.add(new Item(5, 2), true, true));
    EXPECT_EQ(Item::deletions, 1);
    EXPECT_EQ(tree.count(), 1u);
    Item::deletions = 0;
}

// Travels through the tree as the untyped data pointer. answer is set by the test and returned by
// precheck, and the other fields are what the last call saw.
struct PrecheckLog {
    int calls = 0;
    bool answer = true;
    Node* node = nullptr;
    Tree* tree = nullptr;
    int32_t order = 0;
    Item* item = nullptr;
};

// Runs before the new node is linked, so position names the future parent and not the item's own
// node. Returning false refuses the insertion.
bool precheck(const RBTreeConstIterator<Item>& position, Item* item, void* data) {
    PrecheckLog* log = static_cast<PrecheckLog*>(data);
    ++log->calls;
    log->node = position.node();
    log->tree = position.tree();
    log->order = position.order();
    log->item = item;
    return log->answer;
}

TEST(RBTree, PrecheckSeesTheParentAndCanRefuse) {
    Tree tree(compareItems, nullptr);
    Item a(5, 0), b(7, 1), c(9, 2);
    PrecheckLog log;
    Iterator out(&tree, 2);
    out.reset();

    // Empty tree: the iterator is on this tree but on no node.
    log.answer = false;
    EXPECT_FALSE(tree.insert(&a, nullptr, false, precheck, &log, &out));
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.tree, &tree);
    EXPECT_EQ(log.node, nullptr);
    EXPECT_EQ(log.order, 2);
    EXPECT_EQ(log.item, &a);
    EXPECT_EQ(tree.count(), 0u);
    EXPECT_EQ(out.tree(), nullptr);
    EXPECT_EQ(out.node(), nullptr);

    log.answer = true;
    // The refusal took out off the tree; a successful insertion attaches it again, with no reset
    // in between.
    ASSERT_TRUE(tree.insert(&a, nullptr, false, precheck, &log, &out));
    EXPECT_EQ(out.tree(), &tree);
    EXPECT_EQ(out.item(), &a);

    // The parent that b would hang from is a's node.
    log.answer = false;
    Snapshot before = snapshot(tree);
    EXPECT_FALSE(tree.add(&b, false, false, precheck, &log, &out));
    EXPECT_EQ(log.node, tree.root());
    EXPECT_TRUE(snapshot(tree) == before);
    EXPECT_EQ(out.node(), nullptr);

    // Uniqueness refuses before the precheck is asked.
    log.calls = 0;
    Item equal(5, 3);
    EXPECT_FALSE(tree.insert(&equal, nullptr, true, precheck, &log, nullptr));
    EXPECT_EQ(log.calls, 0);

    log.answer = true;
    ASSERT_TRUE(tree.add(&b, false, false, precheck, &log, nullptr));
    ASSERT_TRUE(tree.add(&c, false, false, precheck, &log, nullptr));
    // When asked about 9, the tree was 5 with 7 to its right, so the parent was b's node. The
    // rotation that lifts 7 to the root comes after the precheck.
    EXPECT_EQ(log.node->item, &b);
    EXPECT_TRUE(isSound(tree));
    tree.clear(false);
}

TEST(RBTree, FailedNodeAllocationLeavesTheTreeUnchanged) {
    // Declared before the tree and so destroyed after it, which keeps the hooks in place for as
    // long as the tree allocates and frees nodes.
    CountingHooks hooks;
    std::vector<std::unique_ptr<Item>> items;
    Tree tree(compareItems, nullptr);
    for (int i = 0; i < 20; ++i) {
        // 3 and 20 share no factor, so the keys 0 to 19 come once each in a scattered order: i = 7
        // gives 21 % 20 = 1.
        items.push_back(std::make_unique<Item>(i * 3 % 20, i));
        ASSERT_TRUE(tree.add(items.back().get(), false, false));
    }
    Snapshot before = snapshot(tree);
    // Key 4 is already held, from i = 8 with 24 % 20, but uniqueness is off in both calls below.
    // Only the missing node can refuse the item.
    Item extra(4, 99);
    Iterator out(&tree, 2);
    out.reset();
    hooks.failNext(1);
    EXPECT_FALSE(tree.insert(&extra, nullptr, false, nullptr, nullptr, &out));
    EXPECT_TRUE(snapshot(tree) == before);
    EXPECT_EQ(out.node(), nullptr);
    EXPECT_EQ(out.tree(), nullptr);

    // add counts a missing node as a refusal.
    Item::deletions = 0;
    // Created before the failure is armed, so that the next request is the tree's own and not the
    // one for this item.
    Item* refused = new Item(4, 100);
    hooks.failNext(1);
    EXPECT_FALSE(tree.add(refused, false, true));
    EXPECT_EQ(Item::deletions, 1);
    Item::deletions = 0;
    EXPECT_TRUE(snapshot(tree) == before);
    int64_t live = hooks.live();
    tree.clear(false);
    EXPECT_EQ(hooks.live(), live - 20);  // nothing but the twenty nodes was left
}

// A node without children needs the removal's stand-in; when it cannot be
// had, neither the links nor first, last and count have moved.
TEST(RBTree, RemovalThatCannotGetItsStandInLeavesTheTreeAsItWas) {
    CountingHooks hooks;
    std::vector<std::unique_ptr<Item>> items;
    Tree tree(compareItems, nullptr);
    for (int i = 0; i < 31; ++i) {
        items.push_back(std::make_unique<Item>(i * 7 % 31, i));
        ASSERT_TRUE(tree.add(items.back().get(), true, false));
    }
    std::vector<Node*> nodes;
    collectNodes(tree.root(), nodes);
    int leaves = 0, inner = 0;
    // The list is taken once while the loop removes and adds again. It stays usable because a
    // removal takes away the node of its own item only, and that node is not visited again. The
    // shape may change, so the number of children is read at each node's turn.
    for (Node* node : nodes) {
        Item* item = node->item;
        bool leaf = !node->left && !node->right;
        bool twoChildren = node->left && node->right;
        // The successor is the leftmost node of the right subtree and has no left child, so a
        // missing right child makes it a leaf. With 2 above 1 and 3, removing 2 moves 3 up, and
        // the place that 3 leaves has no child to fill it.
        bool twoWithLeafSuccessor = twoChildren && !Tree::successor(node)->right;
        Snapshot before = snapshot(tree);
        hooks.failNext(1);
        bool removed = tree.remove(item, false);
        // A removal that needed no memory leaves the failure armed, and it would then strike the
        // add below.
        hooks.failNext(0);
        if (leaf || twoWithLeafSuccessor) {
            // the node that actually leaves its place has no children
            ++leaves;
            EXPECT_FALSE(removed) << item->key;
            EXPECT_TRUE(snapshot(tree) == before) << item->key;
        } else {  // one child, or a successor with a right child: no stand-in
            ++inner;
            EXPECT_TRUE(removed) << item->key;
            EXPECT_TRUE(tree.add(item, true, false));
        }
        ASSERT_TRUE(isSound(tree));
    }
    // Guards against a tree shape in which one of the two branches was never tried.
    EXPECT_GT(leaves, 0);
    EXPECT_GT(inner, 0);

    // The same through an iterator, which then stays where it was.
    Iterator it(&tree, 2);
    it.reset();
    while (it.node()->left || it.node()->right) it.next(false);
    Node* leaf = it.node();
    Snapshot before = snapshot(tree);
    hooks.failNext(1);
    EXPECT_FALSE(it.remove(false, true, false));
    EXPECT_EQ(it.node(), leaf);
    EXPECT_TRUE(snapshot(tree) == before);
    // The first attempt used up the single failure, so the same call from the same position now
    // succeeds.
    EXPECT_TRUE(it.remove(false, true, false));
    EXPECT_TRUE(isSound(tree));
    int64_t live = hooks.live();
    tree.clear(false);
    // One of the 31 nodes went with the removal, so clearing gives back 30.
    EXPECT_EQ(hooks.live(), live - 30);  // no stand-in was left behind
}

// With the caller's stand-in no removal needs memory: a tree emptied in
// any order while every allocation fails stays sound, and the stand-in
// comes back unlinked. Swapping exchanges whole trees without allocating.
TEST(RBTree, RemovalWithAGivenStandInNeedsNoMemoryAndSwapMovesWholeTrees) {
    std::vector<std::unique_ptr<Item>> items;
    Tree tree(compareItems, nullptr), other(compareItems, nullptr);
    for (int i = 0; i < 40; ++i) {
        items.push_back(std::make_unique<Item>(i * 17 % 40, i));
        ASSERT_TRUE(tree.add(items.back().get(), true, false));
    }
    // The same item sits in both trees, which works because items owns it and neither tree is
    // asked to delete.
    ASSERT_TRUE(other.add(items[0].get(), true, false));
    // Set up once both trees are filled, so the armed failures can meet only the swap and the
    // removals.
    CountingHooks hooks;
    hooks.failNext(1000);
    // The checks' own bookkeeping is no part of the tree's.
    auto sound = [](const Tree& t) {
        // Keeps the checks from using up failures, which would spoil the count of 1000 expected at
        // the end.
        CountingHooks::Sparing spare;
        return isSound(t);
    };
    tree.swap(other);
    EXPECT_EQ(tree.count(), 1u);
    EXPECT_EQ(other.count(), 40u);
    EXPECT_TRUE(sound(tree));
    EXPECT_TRUE(sound(other));
    // One node on the stack serves all forty removals. It must come back with no links each time,
    // or the next removal would start from stale ones.
    Node standIn;
    for (int i = 0; i < 40; ++i) {
        Node* node = other.root();
        // Goes i % 5 levels down, left where possible, and stops early at a leaf. The removals
        // thus take the root, inner nodes and leaves in turn.
        for (int step = 0; step < i % 5 && (node->left || node->right); ++step)
            node = node->left ? node->left : node->right;
        ASSERT_TRUE(other.removeNode(node, &standIn));
        EXPECT_EQ(standIn.parent, nullptr);
        EXPECT_EQ(standIn.left, nullptr);
        EXPECT_EQ(standIn.right, nullptr);
        // removeNode only unlinks the node, so freeing it is left to the caller. The item is not
        // touched.
        delete node;
        ASSERT_TRUE(sound(other));
    }
    EXPECT_EQ(other.count(), 0u);
    EXPECT_EQ(other.root(), nullptr);
    EXPECT_EQ(hooks.pendingFailures(), 1000) << "nothing asked for memory";
    hooks.failNext(0);
    tree.clear(false);
}

// With several equal items, removing one the tree holds takes that very
// object; a key object it does not hold takes the equal item find gives.
TEST(RBTree, RemovingAHeldItemAmongEqualsTakesThatObject) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        Tree tree(compareItems, nullptr);
        std::vector<Item*> held;
        for (int i = 0; i < 40; ++i) {
            // Fourteen values of i are multiples of 3, and i = 7 brings its own 7, so fifteen of
            // the forty items share that key.
            held.push_back(new Item(i % 3 == 0 ? 7 : i, i));
            ASSERT_TRUE(tree.add(held.back(), false, false));
        }
        std::mt19937 random(seed);
        std::shuffle(held.begin(), held.end(), random);
        std::vector<int> log;
        Item::deletionLog = &log;
        for (size_t i = 0; i < held.size() / 2; ++i) {
            // Copied first, because the removal deletes the item.
            int serial = held[i]->serial;
            ASSERT_TRUE(tree.remove(held[i], true));
            ASSERT_EQ(log.back(), serial);
            // Items 0 to i are gone, so the rest begins at i + 1. Both lists are sorted by
            // address, since one is shuffled and the other in key order.
            std::vector<Item*> rest(held.begin() + long(i) + 1, held.end()), inTree = reference(tree, 2);
            std::sort(rest.begin(), rest.end());
            std::sort(inTree.begin(), inTree.end());
            ASSERT_EQ(inTree, rest);
            ASSERT_TRUE(isSound(tree));
        }
        Item key(7, -1);
        Item* equal = tree.find(&key);
        ASSERT_NE(equal, nullptr);
        int serial = equal->serial;
        // The key is on the stack, so the delete flag has to apply to the item found and not to
        // the key passed in. The log shows which one it was.
        ASSERT_TRUE(tree.remove(&key, true));
        EXPECT_EQ(log.back(), serial);
        // log dies before the tree, whose destructor still deletes the remaining items. A pointer
        // left set would have them write to a dead vector.
        Item::deletionLog = nullptr;
    }
}

// Ends on an empty tree, so the local items need no clear before the destructor.
TEST(RBTree, RemovingFirstLastAndTheOnlyNode) {
    Tree tree(compareItems, nullptr);
    Item items[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    for (Item& item : items) ASSERT_TRUE(tree.add(&item, true, false));
    ASSERT_TRUE(tree.remove(&items[0], false));
    EXPECT_EQ(tree.first()->item, &items[1]);
    ASSERT_TRUE(tree.remove(&items[3], false));
    EXPECT_EQ(tree.last()->item, &items[2]);
    ASSERT_TRUE(tree.remove(&items[1], false));
    ASSERT_TRUE(tree.remove(&items[2], false));
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.first(), nullptr);
    EXPECT_EQ(tree.last(), nullptr);
    EXPECT_EQ(tree.count(), 0u);
}

TEST(RBTree, ClearDeletesChildrenBeforeParentsLeftBeforeRight) {
    CountingHooks hooks;
    std::vector<int> log;
    // Reserved before live is read. The log holds at most 50 entries, so it never grows and its
    // buffer cannot disturb the comparison at the end.
    log.reserve(100);
    int64_t live = hooks.live();
    {
        Tree tree(compareItems, nullptr);
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(tree.add(new Item((i * 37) % 50, (i * 37) % 50), true, false));
        std::vector<int> postOrder;
        // Order 3 gives children before their parent, left before right. Serials are copied
        // because the items will be gone when the lists are compared.
        for (Item* item : reference(tree, 3)) postOrder.push_back(item->serial);
        Item::deletionLog = &log;
        tree.clear(true);
        EXPECT_EQ(log, postOrder);
        EXPECT_TRUE(isSound(tree));
        EXPECT_EQ(tree.root(), nullptr);
        EXPECT_EQ(tree.first(), nullptr);
        EXPECT_EQ(tree.count(), 0u);

        // The destructor deletes what is still held, null items excepted.
        log.clear();
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(tree.add(new Item(i, i), true, false));
    }
    EXPECT_EQ(log.size(), 10u);
    EXPECT_EQ(hooks.live(), live);
    Item::deletionLog = nullptr;
}

// The heights follow 2 * (floor(log2(n + 1)) + 1). For n = 6, log2(7) rounds down to 2 and gives
// 6; for n = 7 it is 3 and gives 8. Negative counts give 0, and the last case reaches 2^32 for n +
// 1, so the sum must not be done in 32 bits.
TEST(RBTree, MaxHeight) {
    const struct {
        int64_t n;
        uint32_t height;
    } cases[] = {{-5, 0}, {-1, 0}, {0, 2}, {1, 4}, {2, 4}, {3, 6}, {6, 6}, {7, 8}, {1000000, 40}, {4294967295LL, 66}};
    for (const auto& c : cases) EXPECT_EQ(Tree::maxHeight(c.n), c.height) << c.n;
}

// Broken invariants: the message goes to the message hook alone and the
// process ends with the library's fatal status.
class StderrMessages : public TOVbase::MessageHandler {
public:
    bool message(int32_t level, bool flag, const StringRef* module, const StringRef* text) override {
        return print(level, flag, module, text);
    }
    // Prints the format as it stands and leaves the arguments unread, so a placeholder would
    // appear unexpanded.
    bool messageV(int32_t level, bool flag, const StringRef* module, const StringRef* format, va_list) override {
        return print(level, flag, module, format);
    }

private:
    static bool print(int32_t level, bool flag, const StringRef* module, const StringRef* text) {
        std::fprintf(stderr, "level %d flag %d module %s: %s\n", int(level), int(flag), module->narrowText(),
                     text->narrowText());
        // The process ends soon after the message, and the death test reads this stream to match
        // the text.
        std::fflush(stderr);
        return true;
    }
};

// Has static storage because the library keeps a plain pointer to it. The functions below set that
// pointer in the death test's child process, so the parent's handler stays as it was.
StderrMessages stderrMessages;

// A left rotation lifts the right child into the node's place, and a lone root has none.
void rotateLeftAtALeaf() {
    TOVbase::messageHandler = &stderrMessages;
    Tree tree(compareItems, nullptr);
    Item a(1, 0);
    tree.add(&a, true, false);
    tree.rotateLeft(tree.root());
}

void rotateRightAtALeaf() {
    TOVbase::messageHandler = &stderrMessages;
    Tree tree(compareItems, nullptr);
    Item a(1, 0), b(2, 1);
    tree.add(&a, true, false);
    tree.add(&b, true, false);  // a black root with a red right child
    tree.rotateRight(tree.root());
}

void fixRemoveWithoutSibling(bool withHandler) {
    TOVbase::messageHandler = withHandler ? &stderrMessages : nullptr;
    Tree tree(compareItems, nullptr);
    Item a(1, 0), b(2, 1);
    tree.add(&a, true, false);
    tree.add(&b, true, false);
    Node* child = tree.root()->right;
    child->colour = Tree::black;  // black, and its parent has no other child
    tree.fixRemove(child);
}

// A reused node brings its own children along, so a tree can be made that
// counts one node but holds a chain of twenty: too deep for the walk's stack.
bool visitAll(Iterator&, void*) { return true; }

void walkATreeDeeperThanItsCount() {
    TOVbase::messageHandler = &stderrMessages;
    Tree tree(compareItems, nullptr);
    // Twenty-one nodes: the one that gets linked and twenty below it.
    static Item items[21];
    Node* chain = nullptr;
    for (Item& item : items) {
        Node* node = new Node;
        node->item = &item;
        // The chain grows upwards, each new node taking the previous one as its left child. The
        // last node made is therefore the top, the one handed to insert.
        node->left = chain;
        if (chain) chain->parent = node;
        chain = node;
    }
    tree.insert(&items[0], chain, false, nullptr, nullptr, nullptr);
    // For a count of 1 maxHeight gives 4, far below the 21 levels that the walk has to go down.
    tree.traverse(2, visitAll, nullptr);
}

TEST(RBTreeDeathTest, BrokenInvariantsEndTheProcessThroughTheMessageHook) {
    // A log left by an earlier run would say nothing about this one, so its absence is checked at
    // the end only if it was absent here.
    bool logBefore = std::filesystem::exists("TOVbase.exit.log");
    const int status = TOVbase::fatalExitStatus;
    EXPECT_EXIT(rotateLeftAtALeaf(), testing::ExitedWithCode(status),
                "level 7 flag 0 module TOVbase: rotateLeft:  y == NULL!!!");
    EXPECT_EXIT(rotateRightAtALeaf(), testing::ExitedWithCode(status),
                "level 7 flag 0 module TOVbase: rotateRight:  y == NULL!!!");
    // The expected text is a regular expression, so the parentheses and the final dot are escaped.
    EXPECT_EXIT(fixRemoveWithoutSibling(true), testing::ExitedWithCode(status),
                "level 7 flag 0 module TOVbase: RBTree::fixRemove\\(\\) assert\\(w != NULL\\) failed\\.");
    EXPECT_EXIT(walkATreeDeeperThanItsCount(), testing::ExitedWithCode(status),
                "level 7 flag 0 module TOVbase: RBTree::traverse\\(\\) stack overflow\\.");
    // Without a handler the message is dropped; the end is the same.
    EXPECT_EXIT(fixRemoveWithoutSibling(false), testing::ExitedWithCode(status), "");
    if (!logBefore) {
        EXPECT_FALSE(std::filesystem::exists("TOVbase.exit.log"));
    }
}

}  // namespace

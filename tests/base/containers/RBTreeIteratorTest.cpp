/*
 * Checks the red-black tree's iterators, callback walks and array listings against sequences that
 * reference computes for the same tree and order code, then removal through an iterator, then
 * copying with assign. OwnedTree builds trees of varied shape whose items belong to the test, so
 * its trees are told not to delete them, save in one removal mode. isSound checks a tree after it
 * has changed. For the copy tests CloneLog supplies ready-made clones and notes the order in which
 * they are asked for, while CountingHooks makes single allocations fail and shows whether anything
 * is left over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "CountingHooks.h"
#include "RBTree.h"
#include "TreeChecks.h"

namespace {

using namespace treetest;
using testhost::CountingHooks;

// Code 2 is the in-order walk, and a negative code gives the exact reverse of its positive one.
const int orders[] = {1, 2, 3, -1, -2, -3};

// A tree of n items in a shuffled order, with some removed again, so that the
// shapes vary; the items are owned here, not by the tree.
struct OwnedTree {
    Tree tree{compareItems, nullptr};
    std::vector<std::unique_ptr<Item>> items;

    OwnedTree(int n, unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < n + n / 3; ++i) items.push_back(std::make_unique<Item>(int(random() % 1000), i));
        std::vector<Item*> order;
        for (auto& item : items) order.push_back(item.get());
        std::shuffle(order.begin(), order.end(), random);
        for (Item* item : order) tree.add(item, false, false);
        // For n = 12, sixteen items are offered and those at places 0, 3, 6 and 9 are taken out
        // again. The step of 3 stays below the size, so no place comes up twice.
        for (int i = 0; i < n / 3; ++i) tree.remove(order[size_t(i) * 3 % order.size()], false);
    }
    // Members are destroyed in reverse order of declaration, so items would go while the tree
    // still points at them. Clearing without deleting first empties the tree and leaves each item
    // to its unique_ptr alone.
    ~OwnedTree() { tree.clear(false); }
};

std::vector<Item*> iterate(Tree& tree, int order) {
    std::vector<Item*> out;
    Iterator it(&tree, order);
    for (it.reset(); it.node(); it.next(false)) {
        out.push_back(it.item());
        if (out.size() > tree.count()) break;  // a step that loops
    }
    return out;
}

std::vector<Item*> iterateBackwards(Tree& tree, int order) {
    std::vector<Item*> out;
    Iterator it(&tree, order);
    it.reset();
    it.prev(true);  // from the first node to the last
    for (; it.node(); it.prev(false)) {
        out.push_back(it.item());
        if (out.size() > tree.count()) break;
    }
    return out;
}

// Matches the tree's visitor signature; returning true lets the walk go on, and data is the vector
// that receives the items.
bool collect(Iterator& position, void* data) {
    static_cast<std::vector<Item*>*>(data)->push_back(position.item());
    return true;
}

std::vector<Item*> walk(Tree& tree, int order) {
    std::vector<Item*> out;
    EXPECT_TRUE(tree.traverse(order, collect, &out));
    return out;
}

TEST(RBTreeOrders, IteratorsAndWalksAgreeWithTheRecursiveDefinitions) {
    const int sizes[] = {0, 1, 2, 3, 4, 7, 8, 15, 33, 100, 257};
    for (int n : sizes) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            OwnedTree owned(n, seed);
            Tree& tree = owned.tree;
            ASSERT_TRUE(isSound(tree));
            for (int order : orders) {
                SCOPED_TRACE(testing::Message() << "size " << n << ", seed " << seed << ", order " << order);
                std::vector<Item*> want = reference(tree, order);
                ASSERT_EQ(want.size(), tree.count());
                EXPECT_EQ(iterate(tree, order), want);
                EXPECT_EQ(walk(tree, order), want);
                std::vector<Item*> reversed(want.rbegin(), want.rend());
                EXPECT_EQ(iterateBackwards(tree, order), reversed);
                EXPECT_EQ(iterate(tree, -order), reversed);
                int32_t count = -1;
                Item** array = tree.toArray(&count, order);
                EXPECT_EQ(count, int32_t(want.size()));
                EXPECT_EQ(array == nullptr, want.empty());
                if (array) {
                    EXPECT_EQ(std::vector<Item*>(array, array + count), want);
                }
                delete[] array;
            }
        }
    }
}

TEST(RBTreeOrders, CodesOutsideTheSix) {
    CountingHooks hooks;
    OwnedTree owned(20, 9);
    Tree& tree = owned.tree;
    std::vector<Item*> inOrder = reference(tree, 2);
    for (int code : {0, 4, -4, 100, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(code);
        // Iterators walk in order 2 ...
        Iterator it(&tree, code);
        EXPECT_EQ(it.order(), 2);
        EXPECT_EQ(iterate(tree, code), inOrder);
        // Starts from -3 to show that a code outside the six sets the order to 2 and does not keep
        // the one before.
        Iterator moved(&tree, -3);
        moved.setOrder(code);
        EXPECT_EQ(moved.order(), 2);
        // ... walks visit nothing, and the array is null with a count of 0,
        // allocating nothing.
        int64_t allocations = hooks.allocations;
        EXPECT_TRUE(walk(tree, code).empty());
        int32_t count = -1;
        EXPECT_EQ(tree.toArray(&count, code), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(hooks.allocations, allocations);
    }
}

struct StopAfter {
    int limit;
    int calls = 0;
};

bool stopAfter(Iterator&, void* data) {
    StopAfter* stop = static_cast<StopAfter*>(data);
    // The call is counted before the comparison, so with limit 1 the first visit already refuses
    // and with limit k the k-th does.
    return ++stop->calls < stop->limit;
}

TEST(RBTreeOrders, AVisitorThatRefusesEndsTheWalk) {
    OwnedTree owned(40, 4);
    for (int order : orders)
        for (int k = 1; k <= int(owned.tree.count()); ++k) {
            StopAfter stop{k};
            // A walk that the visitor ends still returns true; false is for a walk that could not
            // get its stack.
            EXPECT_TRUE(owned.tree.traverse(order, stopAfter, &stop));
            EXPECT_EQ(stop.calls, k) << "order " << order;
        }
}

TEST(RBTreeOrders, WalkWithoutItsStackVisitsNothing) {
    CountingHooks hooks;
    OwnedTree owned(10, 2);
    std::vector<Item*> seen;
    // Armed only after the tree is built, so the refused allocation is the walk's.
    hooks.failNext(1);
    EXPECT_FALSE(owned.tree.traverse(2, collect, &seen));
    EXPECT_TRUE(seen.empty());
    int32_t count = -1;
    hooks.failAfter(1, 1);  // the array, then the walk's stack
    EXPECT_EQ(owned.tree.toArray(&count, 2), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(RBTreeIterator, ResetStepWrapAndEmptyTrees) {
    Tree empty(compareItems, nullptr);
    // An iterator with an order and no tree: reset and steps leave it without a node.
    Iterator none(2);
    none.reset();
    EXPECT_FALSE(none.isValid());
    none.next(true);
    EXPECT_EQ(none.item(), nullptr);
    for (int order : orders) {
        Iterator it(order);
        it.reset(&empty);
        EXPECT_EQ(it.tree(), &empty);
        EXPECT_EQ(it.node(), nullptr);
        it.next(true);
        it.prev(true);
        EXPECT_EQ(it.node(), nullptr);
        EXPECT_FALSE(it.isValid());
        EXPECT_FALSE(it.remove(true, true, false));
    }

    OwnedTree owned(12, 5);
    for (int order : orders) {
        SCOPED_TRACE(order);
        std::vector<Item*> want = reference(owned.tree, order);
        Iterator it(&owned.tree, order);
        EXPECT_EQ(it.node(), nullptr);  // made on a tree, but not yet on a node
        it.reset();
        EXPECT_EQ(it.item(), want.front());
        it.prev(false);
        EXPECT_EQ(it.node(), nullptr);  // before the first
        it.next(true);
        EXPECT_EQ(it.node(), nullptr);  // without a node nothing moves
        it.reset();
        it.prev(true);
        EXPECT_EQ(it.item(), want.back());
        it.next(false);
        EXPECT_EQ(it.node(), nullptr);  // past the last
        it.reset();
        it.prev(true);
        it.next(true);
        EXPECT_EQ(it.item(), want.front());  // wrapped
        Iterator copy(3);
        // The assignment must carry over the order together with the node: copy was made with
        // order 3, and the step below has to follow the order of it.
        copy = it;
        EXPECT_EQ(copy.node(), it.node());
        EXPECT_EQ(copy.order(), order);
        ++copy;
        EXPECT_EQ(copy.item(), want.size() > 1 ? want[1] : nullptr);
        // Setting the tree drops the node, even when it is the same tree, so a reset is needed
        // before the next step.
        copy.setTree(&owned.tree);
        EXPECT_EQ(copy.node(), nullptr);
        copy.setOrder(-order);
        copy.reset();
        EXPECT_EQ(copy.item(), want.back());
    }
}

// Removal through an iterator in each order: forward leaves it on the node
// that followed in its order, backward on the one before, detach on none;
// the rest of the tree keeps its items in sequence.
TEST(RBTreeIterator, RemovalInEachOrder) {
    const int n = 24;
    for (int order : orders) {
        for (int position = 0; position < n; ++position) {
            for (int mode = 0; mode < 3; ++mode) {
                SCOPED_TRACE(testing::Message() << "order " << order << ", position " << position << ", mode " << mode);
                OwnedTree owned(n, 11 + unsigned(position));
                Tree& tree = owned.tree;
                std::vector<Item*> sequence = reference(tree, order);
                if (position >= int(sequence.size())) continue;
                Iterator it(&tree, order);
                it.reset();
                for (int i = 0; i < position; ++i) it.next(false);
                Item* removed = it.item();
                Item* expected = nullptr;
                // Going forward from the last place or backward from the first there is no
                // neighbour, so the iterator must end without a node.
                if (mode == 0 && position + 1 < int(sequence.size())) expected = sequence[size_t(position) + 1];
                if (mode == 1 && position > 0) expected = sequence[size_t(position) - 1];
                std::vector<Item*> inOrder = reference(tree, 2);
                inOrder.erase(std::find(inOrder.begin(), inOrder.end(), removed));
                Item::deletions = 0;
                // Mode 0 keeps the item and steps forward, mode 1 deletes the item and steps
                // backward, mode 2 keeps the item and detaches.
                ASSERT_TRUE(it.remove(mode == 1, mode == 0, mode == 2));
                EXPECT_EQ(Item::deletions, mode == 1 ? 1 : 0);
                Item::deletions = 0;
                if (mode == 1) {
                    // The tree has deleted the item, so its unique_ptr must let go without
                    // deleting it again. Only the addresses are compared; the item itself is no
                    // longer read.
                    for (auto& item : owned.items)
                        if (item.get() == removed) (void)item.release();
                }
                EXPECT_EQ(it.item(), expected);
                EXPECT_EQ(it.tree(), &tree);
                EXPECT_TRUE(isSound(tree));
                EXPECT_EQ(reference(tree, 2), inOrder);
            }
        }
    }
}

TEST(RBTreeIterator, RemovingEveryItemWhileWalking) {
    for (int order : orders) {
        OwnedTree owned(60, 21);
        Iterator it(&owned.tree, order);
        for (int guard = 0; owned.tree.count() > 0 && guard < 100; ++guard) {
            // A removal may reshape the tree. In an order that depends on the shape, nodes can
            // then lie before the iterator, so it may run off the end with items left and has to
            // start again.
            if (!it.node()) it.reset();
            ASSERT_TRUE(it.remove(false, true, false));
            ASSERT_TRUE(isSound(owned.tree));
        }
        EXPECT_EQ(owned.tree.count(), 0u) << order;
    }
}

// Clones come from spare items made beforehand, so that a failure injected
// into the tree's allocations never reaches them.
struct CloneLog {
    std::vector<Item*> sources;
    std::vector<Item*> spare;
    explicit CloneLog(const Tree& source) {
        for (uint32_t i = 0; i < source.count(); ++i) spare.push_back(new Item);
        // Room for every source item, so that logging a clone takes no allocation while a refusal
        // is armed.
        sources.reserve(source.count());
    }
    ~CloneLog() {
        // Only the clones not handed out are deleted here; the others belong to the tree that
        // asked for them.
        for (Item* item : spare) delete item;
    }
    CloneLog(const CloneLog&) = delete;
    CloneLog& operator=(const CloneLog&) = delete;
};

Item* cloneItem(Item* item, void* data) {
    CloneLog* log = static_cast<CloneLog*>(data);
    log->sources.push_back(item);
    // Needs a spare to be left: one was made per source item, so a log serves one full copy.
    Item* clone = log->spare.back();
    log->spare.pop_back();
    clone->key = item->key;
    clone->serial = item->serial + 1000;
    return clone;
}

int32_t reverseItems(const Item* a, const Item* b, void* context) { return compareItems(b, a, context); }

// The pre-order of the source with, at each node, the right child before the
// left: the order in which a copy asks for its clones.
std::vector<Item*> cloneOrder(const Tree& tree) {
    std::vector<Item*> out;
    std::vector<Node*> pending;
    if (tree.root()) {
        out.push_back(tree.root()->item);
        pending.push_back(tree.root());
    }
    // Children are noted when their parent is popped, and the left subtree is popped first. For
    // root 4 with children 2 (1, 3) and 6 (5, 7) the result is 4, 6, 2, 3, 1, 7, 5.
    while (!pending.empty()) {
        Node* s = pending.back();
        pending.pop_back();
        if (s->right) out.push_back(s->right->item);
        if (s->left) out.push_back(s->left->item);
        if (s->right) pending.push_back(s->right);
        if (s->left) pending.push_back(s->left);
    }
    return out;
}

TEST(RBTreeAssign, CopiesShapeColoursFirstLastAndCount) {
    CountingHooks hooks;
    for (int n : {0, 1, 2, 5, 31, 100}) {
        SCOPED_TRACE(n);
        OwnedTree source(n, 3);
        // Begins with the opposite comparison, so that the searches further down work only if
        // assign took over that of the source.
        Tree copy(reverseItems, nullptr);
        for (int i = 0; i < 5; ++i) copy.add(new Item(i, 500 + i), false, false);
        std::vector<int> deleted;
        Item::deletionLog = &deleted;
        CloneLog log(source.tree);
        ASSERT_TRUE(copy.assign(source.tree, cloneItem, &log));
        // Detached before deleted goes out of scope: copy was declared earlier and is destroyed
        // later, and the clones it then deletes would write to a vector that is gone.
        Item::deletionLog = nullptr;
        EXPECT_EQ(deleted.size(), 5u);  // this tree's own items went first
        EXPECT_EQ(log.sources, cloneOrder(source.tree));
        ASSERT_TRUE(isSound(copy));
        Snapshot want = snapshot(source.tree), got = snapshot(copy);
        ASSERT_EQ(got.nodes.size(), want.nodes.size());
        EXPECT_EQ(got.count, want.count);
        for (size_t i = 0; i < got.nodes.size(); ++i) {
            EXPECT_EQ(got.nodes[i].item->key, want.nodes[i].item->key);
            EXPECT_EQ(got.nodes[i].item->serial, want.nodes[i].item->serial + 1000);
            EXPECT_EQ(got.nodes[i].colour, want.nodes[i].colour);
            EXPECT_EQ(got.nodes[i].left == nullptr, want.nodes[i].left == nullptr);
            EXPECT_EQ(got.nodes[i].right == nullptr, want.nodes[i].right == nullptr);
        }
        if (n) {
            EXPECT_EQ(got.first->serial, want.first->serial + 1000);
            EXPECT_EQ(got.last->serial, want.last->serial + 1000);
        }
        // The copy took the comparison: it can be searched.
        for (auto& item : source.items) EXPECT_EQ(copy.contains(item.get()), source.tree.contains(item.get()));
        Item* self = copy.root() ? copy.root()->item : nullptr;
        // The spares are used up by now, and assign deletes the items its tree holds first, so it
        // has to notice itself before doing anything.
        ASSERT_TRUE(copy.assign(copy, cloneItem, &log));  // onto itself: nothing happens
        EXPECT_EQ(log.sources.size(), source.tree.count());
        EXPECT_EQ(copy.root() ? copy.root()->item : nullptr, self);
        EXPECT_EQ(copy.count(), source.tree.count());
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST(RBTreeAssign, FailedCopyLeavesThisTreeEmptyAndLeaksNothing) {
    CountingHooks hooks;
    OwnedTree source(30, 8);
    int64_t live = hooks.live();
    bool copied = false;
    for (int skip = 0; !copied && skip < 40; ++skip) {
        Tree copy(compareItems, nullptr);
        CloneLog log(source.tree);
        int before = Item::deletions;
        // The walk's stack, then one node per source node.
        hooks.failAfter(skip, 1);
        copied = copy.assign(source.tree, cloneItem, &log);
        hooks.failNext(0);
        if (copied) {
            // A copy takes one allocation for the stack and one per node: for 30 nodes the skips 0
            // to 30 fail and 31 succeeds.
            EXPECT_EQ(skip, int(source.tree.count()) + 1);
            EXPECT_EQ(copy.count(), source.tree.count());
            EXPECT_TRUE(isSound(copy));
            continue;
        }
        EXPECT_EQ(copy.count(), 0u);
        EXPECT_EQ(copy.root(), nullptr);
        EXPECT_EQ(copy.first(), nullptr);
        // Read while log still lives, so the spares that its destructor deletes are not in the
        // number.
        EXPECT_EQ(Item::deletions - before, int(log.sources.size()));  // every clone made was deleted
    }
    EXPECT_TRUE(copied);
    EXPECT_EQ(hooks.live(), live);
}

}  // namespace

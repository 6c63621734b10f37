// Items, an independent invariant checker and recursive reference walks for
// the tree tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "RBTree.h"

namespace treetest {

// Ordered by key only, so that distinct objects can compare equal.
struct Item {
    int key = 0;
    int serial = 0;
    Item() = default;
    Item(int k, int s) : key(k), serial(s) {}
    // Deletions are counted and logged here, so a test can tell which objects a tree operation
    // destroyed and in which order. Both statics are shared by all items and nothing here resets
    // them, so a test has to set its own starting values.
    virtual ~Item() {
        ++deletions;
        if (deletionLog) deletionLog->push_back(serial);
    }
    static inline int deletions = 0;
    // Not owned, and null means that no log is kept. While it is set, the vector has to outlive
    // every Item destroyed.
    static inline std::vector<int>* deletionLog = nullptr;
};

// Compares instead of subtracting, because a difference of two ints can overflow. Items with keys
// 5 and 5 give 0 whatever their serials.
inline int32_t compareItems(const Item* a, const Item* b, void*) {
    return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0);
}

using Tree = RBTree<Item>;
using Node = Tree::Node;
using Iterator = RBTreeIterator<Item>;

// What every operation must leave behind, checked from the links alone.
struct Checker {
    const Tree& tree;
    std::string fault;
    int nodes = 0;
    std::vector<Node*> inOrder;

    // Black nodes on every path below (and including) x, or -1 after a fault.
    int walk(Node* x, Node* parent) {
        if (!x) return 0;
        if (x->parent != parent) return fail("a parent link is wrong");
        if (x->colour != Tree::black && x->colour != Tree::red) return fail("a colour is neither red nor black");
        // The children's colours are read before the children are visited, so this node reports
        // the clash before either child runs its own checks.
        if (x->colour == Tree::red &&
            ((x->left && x->left->colour == Tree::red) || (x->right && x->right->colour == Tree::red)))
            return fail("a red node has a red child");
        // Bounds the recursion when links are damaged. With a count of 3 the fifth node stops the
        // walk here, while a fourth is left to the comparison in run().
        if (++nodes > int(tree.count()) + 1) return fail("more nodes are linked than counted");
        int left = walk(x->left, x);
        if (left < 0) return -1;
        // Appended between the two subtrees, so the list ends up in key order if the tree is
        // sound.
        inOrder.push_back(x);
        int right = walk(x->right, x);
        if (right < 0) return -1;
        if (left != right) return fail("black heights differ");
        // A black leaf gives 1 and a red leaf 0, so both sides of a parent can be compared without
        // knowing the tree's depth.
        return left + (x->colour == Tree::black ? 1 : 0);
    }
    // Keeps only the first fault, since later ones are often its consequences. The -1 lets walk()
    // report and return in one step.
    int fail(const char* text) {
        if (fault.empty()) fault = text;
        return -1;
    }

    testing::AssertionResult run() {
        Node* root = tree.root();
        if (root && root->colour != Tree::black) fail("the root is red");
        walk(root, nullptr);
        // Compared only after a clean walk, because a walk that broke off has not counted the
        // remaining nodes.
        if (fault.empty() && nodes != int(tree.count())) fail("count differs from the linked nodes");
        if (fault.empty()) {
            // Comparing neighbours is enough, as the ordering is transitive. Equal keys pass, so
            // duplicates are allowed.
            for (size_t i = 1; i < inOrder.size(); ++i)
                if (compareItems(inOrder[i - 1]->item, inOrder[i]->item, nullptr) > 0) fail("items are out of order");
            Node* first = inOrder.empty() ? nullptr : inOrder.front();
            Node* last = inOrder.empty() ? nullptr : inOrder.back();
            if (tree.first() != first) fail("first is not the leftmost node");
            if (tree.last() != last) fail("last is not the rightmost node");
        }
        if (!fault.empty()) return testing::AssertionFailure() << fault;
        return testing::AssertionSuccess();
    }
};

// Builds a new Checker for each call, because run() adds to nodes and inOrder without clearing
// them.
inline testing::AssertionResult isSound(const Tree& tree) { return Checker{tree, {}, 0, {}}.run(); }

// Order 1 lists a node before its subtrees, 2 between them and 3 after them. For a root 2 with
// children 1 and 3 that gives 2 1 3, then 1 2 3, then 1 3 2.
inline void referenceWalk(Node* x, int order, std::vector<Item*>& out) {
    if (!x) return;
    if (order == 1) out.push_back(x->item);
    referenceWalk(x->left, order, out);
    if (order == 2) out.push_back(x->item);
    referenceWalk(x->right, order, out);
    if (order == 3) out.push_back(x->item);
}

// The six orders from the plain recursive definitions; a negative order is
// its positive one read from the end.
inline std::vector<Item*> reference(const Tree& tree, int order) {
    std::vector<Item*> out;
    referenceWalk(tree.root(), order < 0 ? -order : order, out);
    if (order < 0) std::reverse(out.begin(), out.end());
    return out;
}

// Every node with its item, neighbours' items and colour: two equal
// snapshots mean an unchanged tree.
struct NodeShape {
    // Items are compared by address, so swapping two items with equal keys still shows up as a
    // change.
    const Item* item;
    const Item* parent;
    const Item* left;
    const Item* right;
    int colour;
    bool operator==(const NodeShape&) const = default;
};

struct Snapshot {
    std::vector<NodeShape> nodes;
    const Item* first;
    const Item* last;
    uint32_t count;
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(const Tree& tree) {
    Snapshot result{
        {}, tree.first() ? tree.first()->item : nullptr, tree.last() ? tree.last()->item : nullptr, tree.count()};
    std::vector<NodeShape>& out = result.nodes;
    std::vector<Node*> pending;
    if (tree.root()) pending.push_back(tree.root());
    auto itemOf = [](Node* n) -> const Item* { return n ? n->item : nullptr; };
    while (!pending.empty()) {
        Node* x = pending.back();
        pending.pop_back();
        out.push_back({x->item, itemOf(x->parent), itemOf(x->left), itemOf(x->right), x->colour});
        // The right child goes on the stack first, so that the left one is taken first. The nodes
        // are thus listed in a fixed pre-order, which the vector comparison depends on.
        if (x->right) pending.push_back(x->right);
        if (x->left) pending.push_back(x->left);
    }
    return result;
}

}  // namespace treetest

// The ordered container of the base library: a red-black tree of borrowed
// item pointers, ordered by a comparison function of its owner, with its two
// iterator classes and the whole-tree walks.
//
// The tree never copies an item: it stores the pointer and deletes items only
// where an operation is asked to (and in its destructor), through the
// deletion policy D. Equal items may stand side by side unless an insertion
// asks for uniqueness. An item stays in the node it was linked with for the
// node's whole life, so a node held by an iterator or an owner keeps pointing
// at the same item. Nothing recurses: walks over the whole tree run on an
// explicit stack, every other operation walks parent links.
//
// Order codes, shared by the iterators and the walks:
//    1 pre-order (node, left, right)       -1 pre-order read backwards
//    2 in-order (left, node, right)        -2 in-order read backwards
//    3 post-order (left, right, node)      -3 post-order read backwards
#pragma once

#include <cstdint>
#include <new>

#include "Deallocator.h"
#include "TOVbase.h"

template <class T, class D = Deallocator<T>>
class RBTree;
template <class T, class D = Deallocator<T>>
class RBTreeConstIterator;
template <class T, class D = Deallocator<T>>
class RBTreeIterator;

template <class T, class D>
class RBTree {
public:
    enum : uint8_t { black = 0, red = 1 };

    // One per item. A node is black until an insertion colours it red.
    struct Node {
        T* item = nullptr;  // borrowed
        Node* left = nullptr;
        Node* right = nullptr;
        Node* parent = nullptr;
        uint8_t colour = black;
    };

    // compare(key, item, context) > 0: the key sorts after the item; 0: equal;
    // < 0: before.
    using CompareFunction = int32_t (*)(const T* key, const T* item, void* context);
    // Refuses an insertion by returning false; the iterator stands (in order
    // 2) on the node that would become the new node's parent, or on no node.
    using PrecheckFunction = bool (*)(const RBTreeConstIterator<T, D>& parent, T* item, void* data);
    // Returns false to end the walk. It must not change the tree's links.
    using VisitFunction = bool (*)(RBTreeIterator<T, D>& position, void* data);
    using CloneFunction = T* (*)(T* item, void* data);

    // The context is passed to every comparison and never read.
    RBTree(CompareFunction compare, void* context) : compare_(compare), context_(context) {}
    // Deletes the items still held: a tree that only borrows its items must be
    // emptied without deletion first.
    virtual ~RBTree() { clear(true); }
    RBTree(const RBTree&) = delete;
    RBTree& operator=(const RBTree&) = delete;

    uint32_t count() const { return count_; }
    Node* root() const { return root_; }
    Node* first() const { return first_; }
    Node* last() const { return last_; }

    // The search under every other operation. Returns the last comparison
    // (1 for an empty tree) and sets *out to the node where it stopped: on a
    // node comparing equal (only without allowEqual, result 0), or on the
    // node that a new node would hang from. With allowEqual an equal item
    // sends the search left, so a new equal item goes before its equals.
    int32_t locate(const T* key, bool allowEqual, Node** out) const {
        Node* node = root_;
        if (!node) {
            *out = nullptr;
            return 1;
        }
        for (;;) {
            int32_t c = compare_(key, node->item, context_);
            if (c == 0 && !allowEqual) {
                *out = node;
                return 0;
            }
            Node* child = c > 0 ? node->right : node->left;
            if (!child) {
                *out = node;
                return c;
            }
            node = child;
        }
    }

    bool contains(const T* item) const {
        Node* node;
        return locate(item, false, &node) == 0;
    }

    // The item of the first node comparing equal on the way down, or null.
    T* find(const T* key) const {
        Node* node;
        return locate(key, false, &node) == 0 ? node->item : nullptr;
    }

    // Links the item (or the given node, whose item and children stay as
    // they are) into the tree. False when uniqueness or the precheck refuses
    // it, or when no node can be had; the tree is then unchanged and the out
    // iterator has no tree and no node. Otherwise the out iterator stands on
    // the new node.
    bool insert(T* item, Node* reuse, bool unique, PrecheckFunction precheck, void* precheckData,
                RBTreeIterator<T, D>* out) {
        if (out) {
            out->tree_ = nullptr;
            out->node_ = nullptr;
        }
        Node* parent;
        int32_t c = locate(item, !unique, &parent);
        if (unique && c == 0) return false;
        if (precheck) {
            RBTreeConstIterator<T, D> position(this, 2);
            position.node_ = parent;
            if (!precheck(position, item, precheckData)) return false;
        }
        Node* node = reuse;
        if (!node) {
            node = new (std::nothrow) Node;
            if (!node) return false;
            node->item = item;
        }
        node->parent = parent;
        if (out) {
            out->tree_ = this;
            out->node_ = node;
        }
        if (!parent) {
            root_ = first_ = last_ = node;
        } else if (c > 0) {
            parent->right = node;
            if (parent == last_) last_ = node;
        } else {
            parent->left = node;
            if (parent == first_) first_ = node;
        }
        ++count_;
        node->colour = red;
        fixInsert(node);
        return true;
    }

    // insert with a new node; an item that is not linked (refused, or no
    // node to be had) is deleted when deleteIfRejected is true.
    bool add(T* item, bool unique, bool deleteIfRejected, PrecheckFunction precheck = nullptr,
             void* precheckData = nullptr, RBTreeIterator<T, D>* out = nullptr) {
        bool linked = insert(item, nullptr, unique, precheck, precheckData, out);
        if (!linked && deleteIfRejected && item) D::free(item);
        return linked;
    }

    // Unlinks and releases a node comparing equal, deleting its item when
    // asked. When the tree holds this very object among several equal items,
    // its own node goes, so that the caller is never left with a pointer the
    // tree has deleted or still holds; otherwise the first node comparing
    // equal on the way down. False when none compares equal, or when the
    // removal cannot get its temporary node (the tree is then unchanged).
    bool remove(const T* item, bool deleteItem) {
        Node* node;
        if (locate(item, false, &node) != 0) return false;
        if (Node* holder = holderAmongEquals(node, item)) node = holder;
        if (!removeNode(node)) return false;
        if (deleteItem && node->item) D::free(node->item);
        delete node;
        return true;
    }

    // Unlinks a node of this tree and rebalances; neither the node nor its
    // item is released (the caller does both). When the node that leaves its
    // place (the node itself, or its successor) has no child, a temporary
    // stand-in takes that place while the tree rebalances; it is obtained
    // before any link changes, so that when it cannot be had the result is
    // false and the tree is as it was. A null node does nothing (false).
    bool removeNode(Node* z) { return removeNode(z, nullptr); }

    // The same with the stand-in given by the caller (a node of no tree, for
    // example one on the caller's stack), which is used instead of a new one
    // and comes back unlinked, not released. With a stand-in the removal
    // needs no memory and cannot fail: what must leave a tree whatever
    // happens (an object that is being destroyed) leaves it this way.
    bool removeNode(Node* z, Node* standIn) {
        if (!z) return false;
        Node* y = (z->left && z->right) ? leftmost(z->right) : z;
        Node* x = y->left ? y->left : y->right;
        Node* sentinel = nullptr;
        if (!x) {
            if (standIn) {
                *standIn = Node();
                sentinel = standIn;
            } else {
                sentinel = new (std::nothrow) Node;
                if (!sentinel) return false;
            }
            x = sentinel;
        }
        if (z == first_) first_ = successor(z);
        if (z == last_) last_ = predecessor(z);

        x->parent = y->parent;
        replaceChild(y, x);
        uint8_t removedColour = y->colour;
        if (y != z) {
            // The successor node takes z's place; items stay in their nodes.
            y->colour = z->colour;
            y->parent = z->parent;
            replaceChild(z, y);
            y->left = z->left;
            y->right = z->right;
            if (y->left) y->left->parent = y;
            if (y->right) y->right->parent = y;
            if (first_ == z) first_ = y;
            if (last_ == z) last_ = y;
        }
        z->parent = z->left = z->right = nullptr;
        if (removedColour == black) fixRemove(x);
        if (sentinel) {
            if (Node* p = sentinel->parent) {
                if (p->left == sentinel) p->left = nullptr;
                if (p->right == sentinel) p->right = nullptr;
            }
            if (root_ == sentinel) root_ = nullptr;
            if (sentinel == standIn)
                *standIn = Node();
            else
                delete sentinel;
        }
        --count_;
        return true;
    }

    // Exchanges the nodes of the two trees; each keeps its own comparison.
    // Nothing is allocated or compared. An owner empties a tree this way
    // before it tells anyone about the items that leave, so that what those
    // calls see is already the emptied tree.
    void swap(RBTree& other) {
        Node* r = root_;
        Node* f = first_;
        Node* l = last_;
        uint32_t c = count_;
        root_ = other.root_;
        first_ = other.first_;
        last_ = other.last_;
        count_ = other.count_;
        other.root_ = r;
        other.first_ = f;
        other.last_ = l;
        other.count_ = c;
    }

    // Releases every node, deleting each item first when asked: children
    // before parents, the left subtree before the right (post-order). It
    // walks parent links and needs no memory, so clearing (and destroying)
    // cannot fail.
    void clear(bool deleteItems) {
        if (Node* x = root_) {
            x = leafLeftFirst(x);
            for (;;) {
                if (deleteItems && x->item) D::free(x->item);
                delete x->left;
                x->left = nullptr;
                delete x->right;
                x->right = nullptr;
                Node* p = x->parent;
                if (!p) break;
                x = (x == p->right || !p->right) ? p : leafLeftFirst(p->right);
            }
            delete x;
        }
        root_ = first_ = last_ = nullptr;
        count_ = 0;
    }

    static Node* successor(Node* x) {
        if (!x) return nullptr;
        if (x->right) return leftmost(x->right);
        Node* p = x->parent;
        while (p && x == p->right) {
            x = p;
            p = p->parent;
        }
        return p;
    }

    static Node* predecessor(Node* x) {
        if (!x) return nullptr;
        if (x->left) return rightmost(x->left);
        Node* p = x->parent;
        while (p && x == p->left) {
            x = p;
            p = p->parent;
        }
        return p;
    }

    static bool isLeftChild(const Node* x) { return x && x->parent && x->parent->left == x; }
    static bool isRightChild(const Node* x) { return x && x->parent && x->parent->right == x; }

    // Rotations do not change the order, so first and last stay. Lifting a
    // missing child is a broken invariant and ends the process.
    void rotateLeft(Node* x) {
        Node* y = x->right;
        if (!y) brokenInvariant("rotateLeft:  y == NULL!!!");
        x->right = y->left;
        if (y->left) y->left->parent = x;
        y->parent = x->parent;
        replaceChild(x, y);
        y->left = x;
        x->parent = y;
    }

    void rotateRight(Node* x) {
        Node* y = x->left;
        if (!y) brokenInvariant("rotateRight:  y == NULL!!!");
        x->left = y->right;
        if (y->right) y->right->parent = x;
        y->parent = x->parent;
        replaceChild(x, y);
        y->right = x;
        x->parent = y;
    }

    // Rebalancing after the red node x was linked.
    void fixInsert(Node* x) {
        while (x->parent && x->parent->colour == red) {
            Node* p = x->parent;
            Node* g = p->parent;
            if (!g) break;  // a red root: colouring it black below is all it needs
            if (p != g->left) {
                Node* u = g->left;
                if (u && u->colour == red) {
                    p->colour = black;
                    u->colour = black;
                    g->colour = red;
                    x = g;
                } else if (x == p->left) {
                    x = p;
                    rotateRight(x);
                } else {
                    p->colour = black;
                    g->colour = red;
                    rotateLeft(g);
                }
            } else {
                Node* u = g->right;
                if (u && u->colour == red) {
                    p->colour = black;
                    u->colour = black;
                    g->colour = red;
                    x = g;
                } else if (x == p->right) {
                    x = p;
                    rotateLeft(x);
                } else {
                    p->colour = black;
                    g->colour = red;
                    rotateRight(g);
                }
            }
        }
        root_->colour = black;
    }

    // Rebalancing after a black node was unlinked; x took its place. A
    // missing sibling is a broken invariant and ends the process.
    void fixRemove(Node* x) {
        if (!x) return;
        while (x != root_ && x->colour == black) {
            Node* p = x->parent;
            if (x == p->left) {
                Node* w = sibling(p->right);
                if (w->colour == red) {
                    w->colour = black;
                    p->colour = red;
                    rotateLeft(p);
                    w = sibling(p->right);
                }
                if (!isRed(w->left) && !isRed(w->right)) {
                    w->colour = red;
                    x = p;
                } else {
                    if (!isRed(w->right)) {
                        w->left->colour = black;
                        w->colour = red;
                        rotateRight(w);
                        w = sibling(p->right);
                    }
                    w->colour = p->colour;
                    p->colour = black;
                    if (w->right) w->right->colour = black;
                    rotateLeft(p);
                    x = root_;
                }
            } else {
                Node* w = sibling(p->left);
                if (w->colour == red) {
                    w->colour = black;
                    p->colour = red;
                    rotateRight(p);
                    w = sibling(p->left);
                }
                if (!isRed(w->left) && !isRed(w->right)) {
                    w->colour = red;
                    x = p;
                } else {
                    if (!isRed(w->left)) {
                        w->right->colour = black;
                        w->colour = red;
                        rotateLeft(w);
                        w = sibling(p->left);
                    }
                    w->colour = p->colour;
                    p->colour = black;
                    if (w->left) w->left->colour = black;
                    rotateRight(p);
                    x = root_;
                }
            }
        }
        x->colour = black;
    }

    // Calls the visitor on every node in the given order until it returns
    // false. A code outside the six visits nothing. False only when the
    // walk's stack cannot be had, in which case nothing is visited.
    bool traverse(int32_t order, VisitFunction visitor, void* data) {
        RBTreeIterator<T, D> position(this, order);
        if (!root_ || !validOrder(order)) return true;
        struct Entry {
            Node* node;
            bool expanded;
        };
        // Enough for every order: a walk holds at most two entries per level,
        // and the red-black invariants bound the height by maxHeight.
        uint64_t size = 2 * uint64_t(maxHeight(count_)) + 2;
        Entry* stack = new (std::nothrow) Entry[size];
        if (!stack) return false;
        uint64_t top = 0;
        auto push = [&](Node* node) {
            if (!node) return;
            if (top == size) brokenInvariant("RBTree::traverse() stack overflow.");
            stack[top++] = Entry{node, false};
        };
        auto visit = [&](Node* node) {
            position.node_ = node;
            return visitor(position, data);
        };
        push(root_);
        while (top > 0) {
            Entry& entry = stack[top - 1];
            Node* node = entry.node;
            bool onward = true;
            switch (order) {
                case 1:  // children are read after the visit
                    onward = visit(node);
                    if (!onward) break;
                    --top;
                    push(node->right);
                    push(node->left);
                    break;
                case -3:
                    onward = visit(node);
                    if (!onward) break;
                    --top;
                    push(node->left);
                    push(node->right);
                    break;
                case 2:
                    if (entry.expanded) {
                        onward = visit(node);
                        if (!onward) break;
                        --top;
                        push(node->right);
                    } else {
                        entry.expanded = true;
                        push(node->left);
                    }
                    break;
                case -2:
                    if (entry.expanded) {
                        onward = visit(node);
                        if (!onward) break;
                        --top;
                        push(node->left);
                    } else {
                        entry.expanded = true;
                        push(node->right);
                    }
                    break;
                case 3:
                    if (entry.expanded) {
                        onward = visit(node);
                        --top;
                    } else {
                        entry.expanded = true;
                        push(node->right);
                        push(node->left);
                    }
                    break;
                case -1:
                    if (entry.expanded) {
                        onward = visit(node);
                        --top;
                    } else {
                        entry.expanded = true;
                        push(node->left);
                        push(node->right);
                    }
                    break;
            }
            if (!onward) break;
        }
        delete[] stack;
        return true;
    }

    // A newly allocated array of the items in the given order, which the
    // caller releases with delete[]; *outCount gets its length. Null with a
    // count of 0 for an empty tree, for an order outside the six, and when
    // the array or the walk's stack cannot be had.
    T** toArray(int32_t* outCount, int32_t order) {
        *outCount = 0;
        if (!count_ || !validOrder(order) || count_ > uint32_t(INT32_MAX)) return nullptr;
        T** array = new (std::nothrow) T*[count_];
        if (!array) return nullptr;
        ArrayFill fill{array, 0};
        if (!traverse(order, toArrayVisit, &fill)) {
            delete[] array;
            return nullptr;
        }
        *outCount = int32_t(count_);
        return array;
    }

    // Makes this tree a copy of the other, of the same shape and colours,
    // holding clone(item, cloneData) for each item; the items this tree held
    // are deleted first. The clone function is called for the root and then,
    // at each node, for its right child before its left child. Nothing
    // happens when the other tree is this one. False when a node or the
    // walk's stack cannot be had: the partial copy is then deleted and this
    // tree is left empty.
    bool assign(const RBTree& other, CloneFunction clone, void* cloneData) {
        if (&other == this) return true;
        clear(true);
        compare_ = other.compare_;
        context_ = other.context_;
        CopyState copy{this, &other, RBTreeIterator<T, D>(this, 1), clone, cloneData, false};
        bool walked = const_cast<RBTree&>(other).traverse(1, copyVisit, &copy);
        if (!walked || copy.failed) {
            clear(true);
            return false;
        }
        count_ = other.count_;
        return true;
    }

    // Twice the number of bits of n + 1: the red-black height bound.
    static uint32_t maxHeight(int64_t n) {
        if (n < 0) return 0;
        uint64_t rest = uint64_t(n) + 1;
        uint32_t bits = 0;
        while (rest) {
            rest >>= 1;
            ++bits;
        }
        return 2 * bits;
    }

private:
    friend class RBTreeConstIterator<T, D>;
    friend class RBTreeIterator<T, D>;

    struct ArrayFill {
        T** array;
        uint32_t next;
    };

    struct CopyState {
        RBTree* self;
        const RBTree* other;
        RBTreeIterator<T, D> position;  // on the copy of the source node being visited
        CloneFunction clone;
        void* cloneData;
        bool failed;
        bool fail() {
            failed = true;
            return false;
        }
    };

    [[noreturn]] static void brokenInvariant(const char* text) {
        TOVbase::message(7, false, "TOVbase", text);
        TOVbase::fatalEnd();
    }

    static bool validOrder(int32_t order) { return order >= -3 && order <= 3 && order != 0; }
    static bool isRed(const Node* x) { return x && x->colour == red; }

    static Node* sibling(Node* w) {
        if (!w) brokenInvariant("RBTree::fixRemove() assert(w != NULL) failed.");
        return w;
    }

    static Node* leftmost(Node* x) {
        while (x->left) x = x->left;
        return x;
    }
    static Node* rightmost(Node* x) {
        while (x->right) x = x->right;
        return x;
    }
    // Down to a node without children, to the left child where there is one.
    static Node* leafLeftFirst(Node* x) {
        for (;;) {
            if (x->left)
                x = x->left;
            else if (x->right)
                x = x->right;
            else
                return x;
        }
    }
    static Node* leafRightFirst(Node* x) {
        for (;;) {
            if (x->right)
                x = x->right;
            else if (x->left)
                x = x->left;
            else
                return x;
        }
    }

    // Puts `by` where `x` hangs (the root or a child link of x's parent);
    // `by`'s parent link is the caller's.
    void replaceChild(Node* x, Node* by) {
        Node* p = x->parent;
        if (!p)
            root_ = by;
        else if (p->left == x)
            p->left = by;
        else
            p->right = by;
    }

    // Equal items stand in one run of the in-order sequence: look along it
    // for the node that holds this very object.
    Node* holderAmongEquals(Node* equal, const T* item) const {
        if (equal->item == item) return equal;
        for (Node* n = predecessor(equal); n && compare_(item, n->item, context_) == 0; n = predecessor(n))
            if (n->item == item) return n;
        for (Node* n = successor(equal); n && compare_(item, n->item, context_) == 0; n = successor(n))
            if (n->item == item) return n;
        return nullptr;
    }

    Node* firstNode(int32_t order) const {
        switch (order) {
            case 1:
            case -3:
                return root_;
            case 2:
                return first_;
            case -2:
                return last_;
            case 3:
                return first_ ? leafLeftFirst(first_) : nullptr;
            case -1:
                return last_ ? leafRightFirst(last_) : nullptr;
        }
        return nullptr;
    }

    // One step along an order from x; null at the end of the sequence.
    Node* stepFrom(Node* x, int32_t order) const {
        switch (order) {
            case 2:
                return x == last_ ? nullptr : successor(x);
            case -2:
                return x == first_ ? nullptr : predecessor(x);
            case 1:
                if (x->left) return x->left;
                if (x->right) return x->right;
                for (; x->parent; x = x->parent)
                    if (x == x->parent->left && x->parent->right) return x->parent->right;
                return nullptr;
            case -3:
                if (x->right) return x->right;
                if (x->left) return x->left;
                for (; x->parent; x = x->parent)
                    if (x == x->parent->right && x->parent->left) return x->parent->left;
                return nullptr;
            case 3: {
                Node* p = x->parent;
                if (!p) return nullptr;
                if (x == p->right || !p->right) return p;
                return leafLeftFirst(p->right);
            }
            case -1: {
                Node* p = x->parent;
                if (!p) return nullptr;
                if (x == p->left || !p->left) return p;
                return leafRightFirst(p->left);
            }
        }
        return nullptr;
    }

    static bool toArrayVisit(RBTreeIterator<T, D>& position, void* data) {
        ArrayFill* fill = static_cast<ArrayFill*>(data);
        fill->array[fill->next++] = position.item();
        return true;
    }

    // Both trees are walked in pre-order and each node's children are made
    // before the walk reaches them, so the copy's iterator always stands on
    // the copy of the source node being visited.
    static bool copyVisit(RBTreeIterator<T, D>& source, void* data) {
        CopyState& copy = *static_cast<CopyState*>(data);
        RBTree& self = *copy.self;
        Node* s = source.node();
        if (!copy.position.node()) {
            Node* made = new (std::nothrow) Node;
            if (!made) return copy.fail();
            made->item = copy.clone(s->item, copy.cloneData);
            self.root_ = self.first_ = self.last_ = made;
            copy.position.node_ = made;
        }
        Node* d = copy.position.node();
        if (s->right) {
            Node* made = new (std::nothrow) Node;
            if (!made) return copy.fail();
            made->item = copy.clone(s->right->item, copy.cloneData);
            made->colour = s->right->colour;
            made->parent = d;
            d->right = made;
            if (s->right == copy.other->last_) self.last_ = made;
        }
        if (s->left) {
            Node* made = new (std::nothrow) Node;
            if (!made) return copy.fail();
            made->item = copy.clone(s->left->item, copy.cloneData);
            made->colour = s->left->colour;
            made->parent = d;
            d->left = made;
            if (s->left == copy.other->first_) self.first_ = made;
        }
        copy.position.next(false);
        return true;
    }

    uint32_t count_ = 0;
    Node* root_ = nullptr;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    CompareFunction compare_;
    void* context_;
};

// Reads a position in a tree; what an insertion's precheck is given.
template <class T, class D>
class RBTreeConstIterator {
public:
    using Tree = RBTree<T, D>;
    using Node = typename RBTree<T, D>::Node;

    explicit RBTreeConstIterator(int32_t order = 2) : order_(normalise(order)) {}
    RBTreeConstIterator(Tree* tree, int32_t order) : tree_(tree), order_(normalise(order)) {}
    virtual ~RBTreeConstIterator() = default;
    RBTreeConstIterator(const RBTreeConstIterator&) = default;
    RBTreeConstIterator& operator=(const RBTreeConstIterator&) = default;

    // The node stays where it is.
    void setOrder(int32_t order) { order_ = normalise(order); }
    // That tree, no node.
    void setTree(Tree* tree) {
        tree_ = tree;
        node_ = nullptr;
    }
    T* item() const { return node_ ? node_->item : nullptr; }
    Node* node() const { return node_; }
    Tree* tree() const { return tree_; }
    int32_t order() const { return order_; }
    bool isValid() const { return tree_ && node_; }

    // Iterators take any code: the six stay, every other value means 2.
    static int32_t normalise(int32_t order) { return Tree::validOrder(order) ? order : 2; }

protected:
    friend class RBTree<T, D>;

    Node* node_ = nullptr;  // null before a reset, past the end, or on an empty tree
    Tree* tree_ = nullptr;
    int32_t order_;
};

// Steps through a tree along its order and removes through its position;
// what walks give their visitors and insertions hand back. Steps follow
// parent links and allocate nothing.
template <class T, class D>
class RBTreeIterator : public RBTreeConstIterator<T, D> {
    using Base = RBTreeConstIterator<T, D>;

public:
    using typename Base::Node;
    using typename Base::Tree;

    explicit RBTreeIterator(int32_t order = 2) : Base(order) {}
    RBTreeIterator(Tree* tree, int32_t order) : Base(tree, order) {}
    ~RBTreeIterator() override = default;
    RBTreeIterator(const RBTreeIterator&) = default;
    RBTreeIterator& operator=(const RBTreeIterator&) = default;

    // Sets a non-null tree first, then stands on the first node of the
    // order, or on no node when there is no tree or it is empty.
    void reset(Tree* tree = nullptr) {
        if (tree) this->setTree(tree);
        this->node_ = this->tree_ ? this->tree_->firstNode(this->order_) : nullptr;
    }

    // One step along the order. Without a tree or a node nothing moves. When
    // the step leaves the sequence and wrap is true, back to the first node.
    void next(bool wrap) {
        if (!this->tree_ || !this->node_) return;
        this->node_ = this->tree_->stepFrom(this->node_, this->order_);
        if (!this->node_ && wrap) reset();
    }

    RBTreeIterator& operator++() {
        next(false);
        return *this;
    }

    // One step back: the step of the reversed order, so that with wrap the
    // first node leads to the last.
    void prev(bool wrap) {
        int32_t order = this->order_;
        this->order_ = -order;
        next(wrap);
        this->order_ = order;
    }

    // Takes the current node out of its tree. The iterator moves first: to no
    // node with detach, else one step forward or back (without wrap); then
    // the node is unlinked, its item deleted when asked, and the node
    // released. False, with tree and iterator unchanged, when the iterator is
    // not valid or the tree cannot unlink the node for lack of memory.
    bool remove(bool deleteItem, bool forward, bool detach) {
        if (!this->isValid()) return false;
        Node* old = this->node_;
        Node* then = nullptr;
        if (!detach) then = this->tree_->stepFrom(old, forward ? this->order_ : -this->order_);
        if (!this->tree_->removeNode(old)) return false;
        this->node_ = then;
        if (deleteItem && old->item) D::free(old->item);
        delete old;
        return true;
    }
};

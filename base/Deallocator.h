// How the containers free an item, a key or a value that they were asked to
// delete. The containers hold borrowed pointers and never decide on their own
// how a pointee dies; this policy does, so that the base library needs
// nothing from the types it holds beyond their own destructors.
#pragma once

#include <type_traits>

// The default policy is a plain delete-expression, which covers every kind the
// library holds: an object of a class with a virtual destructor dies through
// it (also when held through a base pointer), a plain record or an integer is
// destroyed and its block goes back through the release hook, and a standard
// list releases its nodes and then itself. A null pointer does nothing. A
// class or key type that must die differently supplies its own policy (a
// class with a static free taking a pointer) as the container's parameter, or
// specialises this one.
template <class T>
struct Deallocator {
    static void free(T* pointer) {
        static_assert(!std::is_polymorphic_v<T> || std::has_virtual_destructor_v<T>,
                      "an object held through a base without a virtual destructor cannot be deleted through it");
        delete pointer;
    }
};

#include "Types.h"

#include <iterator>
#include <list>
#include <new>

#include "Memory.h"

namespace TOVbase::Types {

namespace {

// Each chain exists only while it holds an entry.
std::list<Factory>* factories = nullptr;
std::list<Comparator>* comparators = nullptr;

template <class F>
void registerIn(std::list<F>*& chain, F function, bool add) {
    if (add) {
        if (!chain) chain = TOV_NEW std::list<F>();
        if (!chain) return;
        try {
            chain->push_back(function);
        } catch (const std::bad_alloc&) {
            // Out of memory: the function stays unregistered.
        }
    } else if (chain) {
        for (auto it = chain->begin(); it != chain->end(); ++it)
            if (*it == function) {
                chain->erase(it);
                break;
            }
    }
    if (chain && chain->empty()) {
        delete chain;
        chain = nullptr;
    }
}

// The entry at an index, looked up afresh: a function called from the chain
// may itself register or remove functions.
template <class F>
F entryAt(std::list<F>* chain, std::size_t index) {
    if (!chain || index >= chain->size()) return nullptr;
    return *std::next(chain->begin(), static_cast<std::ptrdiff_t>(index));
}

}  // namespace

TOVapi::Param* createParam(int32_t typeCode) {
    for (std::size_t i = 0;; ++i) {
        Factory factory = entryAt(factories, i);
        if (!factory) return nullptr;
        if (TOVapi::Param* made = factory(typeCode)) return made;
    }
}

int32_t compareParams(const TOVapi::Param* a, const TOVapi::Param* b) {
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    int32_t codeA = a->typeCode(), codeB = b->typeCode();
    if (codeA != codeB) return codeA > codeB ? 1 : -1;
    if (codeA == 0) return 0;
    for (std::size_t i = 0;; ++i) {
        Comparator comparator = entryAt(comparators, i);
        if (!comparator) return 0;
        if (int32_t order = comparator(a, b)) return order;
    }
}

void registerFactory(Factory factory, bool add) { registerIn(factories, factory, add); }

void registerComparator(Comparator comparator, bool add) { registerIn(comparators, comparator, add); }

}  // namespace TOVbase::Types

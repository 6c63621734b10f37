#include "Types.h"

#include <iterator>
#include <list>
#include <new>

#include "ByteArray.h"
#include "IdString.h"
#include "Memory.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "TransformMatrix.h"

namespace TOVbase::Types {

namespace {

struct CodeName {
    int32_t code;
    const char* name;
};

// The names of the host's whole data model, of which the library builds only
// a few kinds; in code order.
constexpr CodeName names[] = {
    {0, "NULL"},
    {1, "bool"},
    {2, "char"},
    {3, "uchar"},
    {4, "short"},
    {5, "ushort"},
    {6, "int"},
    {7, "uint"},
    {8, "float"},
    {9, "double"},
    {11, "string"},
    {12, "mlist"},
    {13, "mesh"},
    {16, "texture"},
    {17, "list"},
    {18, "id"},
    {20, "parray"},
    {22, "list"},
    {24, "checksum"},
    {26, "textureMesh"},
    {30, "null"},
    {31, "transformMatrix"},
    {32, "bitmap"},
    {33, "static"},
    {34, "listbox"},
    {35, "combobox"},
    {36, "button"},
    {37, "checkbox"},
    {38, "textedit"},
    {39, "intedit"},
    {40, "realedit"},
    {41, "slider"},
    {42, "rollout"},
    {43, "bitmap"},
    {45, "vector"},
    {46, "constantcontrol"},
    {49, "fileChooser"},
    {50, "symlink"},
    {51, "license"},
    {54, "imageControl"},
    {55, "filter"},
    {58, "imageControl"},
    {59, "list"},
    {63, "rollout"},
    {66, "imageControl"},
    {70, "list"},
    {75, "time"},
    {76, "textedit"},
    {80, "mesh"},
    {10013, "licenseTable"},
    {10054, "project"},
    {10066, "downloadQueue"},
    {10073, "bulletin"},
    {10076, "permgroup"},
    {10083, "ReportConnections"},
    {10084, "ReportInstall"},
    {10085, "ReportLicenses"},
    {10086, "ReportSelection"},
};

// Looked up from the front: the first entry of a name is its code.
constexpr CodeName codes[] = {
    {1, "bool"},
    {2, "char"},
    {3, "uchar"},
    {4, "short"},
    {5, "ushort"},
    {6, "int"},
    {7, "uint"},
    {8, "float"},
    {9, "double"},
    {45, "vector"},
    {11, "string"},
    {18, "id"},
    {20, "parray"},
    {75, "time"},
    {30, "null"},
    {59, "list"},
    {12, "mlist"},
    {24, "checksum"},
    {100001, "watermark"},
    {51, "license"},
    {32, "bitmap"},
    {36, "button"},
    {37, "checkbox"},
    {35, "combobox"},
    {46, "constantcontrol"},
    {39, "intedit"},
    {34, "listbox"},
    {40, "realedit"},
    {63, "rollout"},
    {49, "fileChooser"},
    {41, "slider"},
    {33, "static"},
    {76, "textedit"},
    {66, "imageControl"},
    {55, "filter"},
    {70, "tvertList"},
    {70, "textureMeshList"},
    {100002, "mesh"},
    {100003, "textureMesh"},
    {70, "textureList"},
    {16, "texture"},
    {31, "transformMatrix"},
    {50, "symlink"},
    {10013, "licenseTable"},
    {10054, "project"},
    {10066, "downloadQueue"},
    {10073, "bulletin"},
    {100004, "currDateStr"},
    {10076, "permgroup"},
    {10083, "ReportConnections"},
    {10084, "ReportInstall"},
    {10085, "ReportLicenses"},
    {10086, "ReportSelection"},
};

const char noTypeName[] = "NO_TYPE_NAME";

// Each chain exists only while it holds an entry.
std::list<Factory>* factories = nullptr;
std::list<Comparator>* comparators = nullptr;

// A null function is never an entry: the look-up below reads a null entry
// as the end of the chain, which would hide every later one.
template <class F>
bool registerIn(std::list<F>*& chain, F function, bool add) {
    if (!function) return false;
    bool changed = false;
    if (add) {
        if (!chain) chain = TOV_NEW std::list<F>();
        if (!chain) return false;
        try {
            chain->push_back(function);
            changed = true;
        } catch (const std::bad_alloc&) {
            // Out of memory: the function stays unregistered.
        }
    } else if (chain) {
        for (auto it = chain->begin(); it != chain->end(); ++it)
            if (*it == function) {
                chain->erase(it);
                changed = true;
                break;
            }
    }
    if (chain && chain->empty()) {
        delete chain;
        chain = nullptr;
    }
    return changed;
}

// The entry at an index, looked up afresh: a function called from the chain
// may itself register or remove functions.
template <class F>
F entryAt(std::list<F>* chain, std::size_t index) {
    if (!chain || index >= chain->size()) return nullptr;
    return *std::next(chain->begin(), static_cast<std::ptrdiff_t>(index));
}

// Calls f with a null pointer of the PrimParam class that a primitive code
// (1 to 9) names, so that the type of a code is chosen in one place; other()
// for every other code.
template <class F, class G>
auto withPrimType(int32_t code, F&& f, G&& other) {
    switch (code) {
        case 1:
            return f(static_cast<PrimParam<bool>*>(nullptr));
        case 2:
            return f(static_cast<PrimParam<char>*>(nullptr));
        case 3:
            return f(static_cast<PrimParam<unsigned char>*>(nullptr));
        case 4:
            return f(static_cast<PrimParam<short>*>(nullptr));
        case 5:
            return f(static_cast<PrimParam<unsigned short>*>(nullptr));
        case 6:
            return f(static_cast<PrimParam<int>*>(nullptr));
        case 7:
            return f(static_cast<PrimParam<unsigned int>*>(nullptr));
        case 8:
            return f(static_cast<PrimParam<float>*>(nullptr));
        case 9:
            return f(static_cast<PrimParam<double>*>(nullptr));
        default:
            return other();
    }
}

TOVapi::Param* createBuiltIn(int32_t code) {
    return withPrimType(
        code, [](auto* type) -> TOVapi::Param* { return TOV_NEW std::remove_pointer_t<decltype(type)>(); },
        [code]() -> TOVapi::Param* {
            switch (code) {
                case 11:
                case 100004:
                    return TOV_NEW TLabel();  // empty, UTF-16, owning its buffer
                case 20:
                case 10004:
                    return TOV_NEW ParamArray();
                case 18:
                    return TOV_NEW IdString();
                case 21:
                    return TOV_NEW ByteArray();
                case 31:
                    return TOV_NEW TransformMatrix();  // the identity
                default:
                    return nullptr;
            }
        });
}

int32_t sign(int32_t order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

int32_t compareByChain(const TOVapi::Param* a, const TOVapi::Param* b) {
    for (std::size_t i = 0;; ++i) {
        Comparator comparator = entryAt(comparators, i);
        if (!comparator) return 0;
        if (int32_t order = comparator(a, b)) return order;
    }
}

}  // namespace

TLabelArg typeName(int32_t typeCode) {
    for (const CodeName& entry : names)
        if (entry.code == typeCode) return TLabelArg(entry.name);
    return TLabelArg(noTypeName);
}

int32_t typeCode(TLabelArg name) {
    // A label of no known encoding compares equal to everything: it has no code.
    if (!name.data() || (name.encoding() != TLabel::narrowEncoding && name.encoding() != TLabel::wideEncoding))
        return -1;
    for (const CodeName& entry : codes)
        if (name.compareWith(StringRef(entry.name), false, -1, 0, 0) == 0) return entry.code;
    return -1;
}

bool buildsItself(int32_t code) {
    return (code >= 1 && code <= 9) || code == 11 || code == 100004 || code == 18 || code == 20 || code == 10004 ||
           code == 21 || code == 31;
}

TOVapi::Param* createParam(int32_t typeCode) {
    // The factories are never asked for these, even when the allocation fails.
    if (buildsItself(typeCode)) return createBuiltIn(typeCode);
    for (std::size_t i = 0;; ++i) {
        Factory factory = entryAt(factories, i);
        if (!factory) return nullptr;
        if (TOVapi::Param* made = factory(typeCode)) return made;
    }
}

TOVapi::Param* createParamByName(TLabelArg name) { return createParam(typeCode(name)); }

int32_t compareParams(const TOVapi::Param* a, const TOVapi::Param* b) {
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    int32_t codeA = a->typeCode(), codeB = b->typeCode();
    if (codeA != codeB) return codeA > codeB ? 1 : -1;
    if (codeA == 0) return 0;
    // The library's own classes compare by value; an object that only carries
    // one of their codes is not taken for one of them.
    auto byValue = [a, b](auto* type) -> int32_t {
        using Prim = std::remove_pointer_t<decltype(type)>;
        auto* x = dynamic_cast<const Prim*>(a);
        auto* y = dynamic_cast<const Prim*>(b);
        if (!x || !y) return compareByChain(a, b);
        auto u = x->getValue(), v = y->getValue();
        if constexpr (std::is_same_v<decltype(u), char>) {
            auto su = static_cast<signed char>(u), sv = static_cast<signed char>(v);
            return su < sv ? -1 : su > sv ? 1 : 0;
        } else {
            // Either value not a number: neither comparison holds, so 0.
            return u < v ? -1 : u > v ? 1 : 0;
        }
    };
    return withPrimType(codeA, byValue, [a, b, codeA]() -> int32_t {
        if (codeA == TLabel::labelTypeCode) {
            auto* x = dynamic_cast<const TLabel*>(a);
            auto* y = dynamic_cast<const TLabel*>(b);
            if (x && y) return sign(x->compareWith(refOf(*y), false, -1, 0, 0));
        }
        if (codeA == IdString::idTypeCode) {
            auto* x = dynamic_cast<const IdString*>(a);
            auto* y = dynamic_cast<const TOVapi::ID*>(b);
            if (x && y) return x->compare(y);
        }
        return compareByChain(a, b);
    });
}

bool registerFactory(Factory factory, bool add) { return registerIn(factories, factory, add); }

bool registerComparator(Comparator comparator, bool add) { return registerIn(comparators, comparator, add); }

}  // namespace TOVbase::Types

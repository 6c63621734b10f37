/*
 * Puts names in place of logged addresses and compares log texts with room for rounding.
 * PointerNames keys its map by the same text that pointerText writes into an entry, so apply can
 * look an address up as it stands, without parsing it. sameNumbers shares no state with it: it
 * cuts both texts into words and compares them pair by pair.
 */
#include "LogNames.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "CallLog.h"

namespace testhost {

namespace {

bool readNumber(const std::string& text, double* value) {
    if (text == "nan") return *value = std::nan(""), true;
    if (text == "inf") return *value = INFINITY, true;
    if (text == "-inf") return *value = -INFINITY, true;
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole word must be read: "12" is a number, "12ab" is not, as strtod stops at the "a".
    // The value may have been written even when the answer is false.
    return end && *end == '\0';
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        // Separators are dropped, so "f(1, 2)" and "f 1 2" both give f, 1, 2.
        if (c != ' ' && c != ':' && c != ',' && c != '(' && c != ')' && c != '[' && c != ']') {
            current += c;
            continue;
        }
        if (!current.empty()) out.push_back(current);
        current.clear();
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace

void PointerNames::name(const void* pointer, const std::string& shown) { names[pointerText(pointer)] = shown; }

std::string PointerNames::apply(const std::string& entry) const {
    std::string named;
    for (std::size_t i = 0; i < entry.size();) {
        if (entry[i] != '@') {
            named += entry[i++];
            continue;
        }
        // Takes the longest run of hex digits, so a name given to "@1f" never replaces the start
        // of "@1f0".
        std::size_t end = i + 1;
        while (end < entry.size() && std::isxdigit(static_cast<unsigned char>(entry[end]))) ++end;
        const std::string text = entry.substr(i, end - i);
        auto known = names.find(text);
        named += known == names.end() ? text : known->second;
        i = end;
    }
    return named;
}

std::vector<std::string> PointerNames::apply(const std::vector<std::string>& entries) const {
    std::vector<std::string> out;
    for (const std::string& e : entries) out.push_back(apply(e));
    return out;
}

bool sameNumbers(const std::string& a, const std::string& b, double tolerance) {
    std::vector<std::string> x = words(a), y = words(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i]) continue;
        double u, v;
        if (!readNumber(x[i], &u) || !readNumber(y[i], &v)) return false;
        if (std::isnan(u) && std::isnan(v)) continue;
        // Written as a negation because a difference with one NaN is NaN and fails every
        // comparison: "nan" against "1" must count as different.
        if (!(std::fabs(u - v) <= tolerance)) return false;
    }
    return true;
}

}  // namespace testhost

// Reading call logs back: names for the addresses in their entries, and a
// comparison of texts whose numbers may differ by rounding.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testhost {

// Each "@hex" address (as pointerText writes it) that was given a name
// becomes that name; other addresses stay as they are.
class PointerNames {
public:
    void name(const void* pointer, const std::string& shown);
    std::string apply(const std::string& entry) const;
    std::vector<std::string> apply(const std::vector<std::string>& entries) const;

private:
    std::map<std::string, std::string> names;  // pointer text -> name
};

// Whether the texts agree word by word (words split at blanks and at the
// punctuation of log entries), words that both read as numbers ("nan",
// "inf" and "-inf" too) within the tolerance.
bool sameNumbers(const std::string& a, const std::string& b, double tolerance);

}  // namespace testhost

// The library's texts under a process locale other than "C", as a host that
// calls setlocale(LC_ALL, "") may set one: numbers, month and day names and
// the texts read back must be those of the "C" locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ParamArray.h"
#include "PrimParam.h"
#include "TLabel.h"
#include "Time.h"

namespace {

using TOVbase::Time;

// The first of these that the runtime accepts and that writes numbers with a
// decimal comma: POSIX names natively, the Windows runtime's own under wine.
const char* const germanNames[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German", "deu"};

// Sets a German locale for the process while it lives, "C" again afterwards.
class GermanLocale {
public:
    GermanLocale() {
        for (const char* name : germanNames)
            if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                name_ = name;
                return;
            }
        std::setlocale(LC_ALL, "C");
    }
    ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    const char* name() const { return name_; }

private:
    const char* name_ = nullptr;
};

std::string narrow(TLabel& label) {
    const char* text = label.cstr(true);
    return text;
}

std::string taken(TLabelPtrRet&& text) {
    TLabel label(std::move(text));
    return narrow(label);
}

std::string formatted(const char* format, double value) {
    TLabel label;
    label.format(format, value);
    return narrow(label);
}

std::string printed(const TOVapi::Param& value) {
    std::ostringstream out;
    value.print(out, 0, 0);
    return out.str();
}

std::string number(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

struct TextCase {
    const char* name;
    std::function<std::string()> text;
    std::string expected;
};

std::vector<TextCase> textCases() {
    // -2147483648 s is 13 December 1901 (a Friday), 1000000000 s 9 September
    // 2001 (a Sunday): December and Friday have other names in German.
    const int64_t december1901 = INT32_MIN;
    return {
        {"fixed", [] { return formatted("%.2f", 1.5); }, "1.50"},
        {"exponent", [] { return formatted("%e", -12345.678); }, "-1.234568e+04"},
        {"general", [] { return formatted("%g", 0.25); }, "0.25"},
        {"alternate", [] { return formatted("%#.0f", 2.0); }, "2."},
        {"wide fixed",
         [] {
             TLabel label(u"");
             label.format(u"%08.3f", 3.14159);
             return narrow(label);
         },
         "0003.142"},
        {"reads a point", [] { return number(TLabel("1.5").toDouble(nullptr)); }, "1.5"},
        {"stops at a comma", [] { return number(TLabel("1,5").toDouble(nullptr)); }, "1"},
        {"reads UTF-16", [] { return number(TLabel(u"  -2.5e3x").toDouble(nullptr)); }, "-2500"},
        {"hexadecimal real", [] { return number(TLabel("0x1.8p1").toDouble(nullptr)); }, "3"},
        {"integer", [] { return std::to_string(TLabel(" -42 ").toLong(10, nullptr)); }, "-42"},
        {"set time",
         [] {
             TLabel label;
             label.setTime(INT32_MIN, TLabel::narrowEncoding);
             return narrow(label);
         },
         "13 Dec 1901 20:45:52"},
        {"asc time", [december1901] { return taken(Time::toAscString(december1901)); }, "Fri Dec 13 20:45:52 1901"},
        {"RFC 1123 time", [december1901] { return taken(Time::toRfc1123String(december1901)); },
         "Fri, 13 Dec 1901 20:45:52 GMT"},
        {"parsed time",
         [] {
             int64_t seconds = 0;
             bool ok = Time::parseAscString(TLabelArg("Sun Sep 09 01:46:40 2001"), seconds);
             return std::string(ok ? "" : "refused ") + std::to_string(seconds);
         },
         "1000000000"},
        {"primitive", [] { return printed(PrimParam<double>(2.5)); }, "2.5"},
        {"array",
         [] {
             TOVbase::ParamArray array;
             array.resize(1, 0, false);
             array.adopt(new PrimParam<float>(0.5f), 0);
             return printed(array);
         },
         "< # ParamArray w/ 1 entries\n   float 0.5\n>"},
    };
}

TEST(Locale, TextsAreThoseOfTheCLocale) {
    const std::vector<TextCase> cases = textCases();
    std::vector<std::string> inC;
    for (const TextCase& c : cases) inC.push_back(c.text());
    GermanLocale german;
    ASSERT_NE(german.name(), nullptr) << "no German locale here: scripts/setup builds de_DE.UTF-8";
    // The locale is in effect: the runtime's own conversion writes a comma.
    char runtime[16];
    std::snprintf(runtime, sizeof runtime, "%.1f", 1.5);
    ASSERT_STREQ(runtime, "1,5") << german.name();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(inC[i], cases[i].expected);
        EXPECT_EQ(cases[i].text(), cases[i].expected) << "under " << german.name();
    }
}

}  // namespace

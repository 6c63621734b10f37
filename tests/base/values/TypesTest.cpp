// The type registry: names and codes, creation by code and by name, the
// factory chain and the comparator chain. The chains are process-wide:
// every test removes what it registers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ByteArray.h"
#include "CountingHooks.h"
#include "IdString.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "TransformMatrix.h"
#include "Types.h"
#include "ValuesSupport.h"

namespace {

using namespace values_test;
using testhost::CountingHooks;
using testhost::HookRecord;
namespace Types = TOVbase::Types;

// Names are not unique: 13 and 80 are both mesh, and 17, 22, 59 and 70 are all list, so a name
// does not tell which code it came from. A code without a name gets the text NO_TYPE_NAME, not an
// empty label.
TEST(Types, NamesByCode) {
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {0, "NULL"},
        {1, "bool"},
        {3, "uchar"},
        {9, "double"},
        {11, "string"},
        {13, "mesh"},
        {80, "mesh"},
        {17, "list"},
        {22, "list"},
        {59, "list"},
        {70, "list"},
        {20, "parray"},
        {30, "null"},
        {31, "transformMatrix"},
        {42, "rollout"},
        {63, "rollout"},
        {38, "textedit"},
        {76, "textedit"},
        {54, "imageControl"},
        {75, "time"},
        {10086, "ReportSelection"},
        // Codes without a name, the library's own among them.
        {-5, "NO_TYPE_NAME"},
        {10, "NO_TYPE_NAME"},
        {21, "NO_TYPE_NAME"},
        {10004, "NO_TYPE_NAME"},
        {20001, "NO_TYPE_NAME"},
        {100002, "NO_TYPE_NAME"},
        {100004, "NO_TYPE_NAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TLabelArg name = Types::typeName(c.code);
        EXPECT_EQ(name.encoding(), TLabel::narrowEncoding);
        EXPECT_FALSE(name.isOwned()) << "a view of a constant text";
        EXPECT_EQ(nameOf(name), c.name);
    }
}

// This is not the inverse of typeName. Where several codes share a name one of them is chosen,
// list giving 59 and rollout 63, and some names lead to a code that typeName has no name for: mesh
// gives 100002, whose name is NO_TYPE_NAME. The match is exact, blanks and case included, but not
// bound to an encoding: "string" and u"string" both give 11. A text that matches nothing, or a
// label without text, gives -1.
TEST(Types, CodesByName) {
    const struct {
        TLabelArg name;
        int32_t code;
    } cases[] = {
        {"rollout", 63},
        {"list", 59},
        {"textedit", 76},
        {"imageControl", 66},
        {"bitmap", 32},
        {"mesh", 100002},
        {"textureMesh", 100003},
        {"watermark", 100001},
        {"currDateStr", 100004},
        {"tvertList", 70},
        {"textureList", 70},
        {"null", 30},
        {"parray", 20},
        {"string", 11},
        {u"string", 11},
        {"ReportSelection", 10086},
        {u"double", 9},
        {u"id", 18},
        // Case matters, and some names have no code.
        {"Int", -1},
        {"String", -1},
        {"TLabel", -1},
        {"NULL", -1},
        {"ByteArray", -1},
        {"", -1},
        {"int ", -1},
        {TLabelArg(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.name));
        EXPECT_EQ(Types::typeCode(c.name), c.code);
    }
}

// Creates each built-in kind by its code and checks its starting state. Two codes are aliases:
// 100004 builds a TLabel and 10004 a ParamArray, and the object then reports the code of its
// class, 11 or 20, not the one it was made from.
TEST(Types, TheLibraryBuildsItsOwnKinds) {
    const struct {
        int32_t code;
        const char* className;
    } cases[] = {
        {1, "PrimParam<bool>"},
        {2, "PrimParam<char>"},
        {3, "PrimParam<unsigned char>"},
        {4, "PrimParam<short>"},
        {5, "PrimParam<unsigned short>"},
        {6, "PrimParam<int>"},
        {7, "PrimParam<unsigned int>"},
        {8, "PrimParam<float>"},
        {9, "PrimParam<double>"},
        {11, "TLabel"},
        {100004, "TLabel"},
        {20, "ParamArray"},
        {10004, "ParamArray"},
        {21, "ByteArray"},
        {18, "IdString"},
        {31, "TransformMatrix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(Types::buildsItself(c.code));
        CountingHooks hooks;
        std::unique_ptr<TOVapi::Param> made(Types::createParam(c.code));
        // Copied at once, because a later allocation would replace the record.
        HookRecord allocation = hooks.lastAllocation;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(allocation.fileName(), "Types") << "allocated with the registry's source position";
        EXPECT_EQ(nameOf(made->typeName()), c.className);
        if (auto* label = dynamic_cast<TLabel*>(made.get())) {
            EXPECT_EQ(label->data(), nullptr);
            EXPECT_EQ(label->encoding(), TLabel::wideEncoding);
            EXPECT_TRUE(label->isOwned());
        }
        if (auto* array = dynamic_cast<TOVbase::ParamArray*>(made.get())) {
            EXPECT_EQ(array->count(), 0);
        }
        if (auto* block = dynamic_cast<TOVbase::ByteArray*>(made.get())) {
            EXPECT_EQ(block->getLength(), 0);
        }
        if (auto* transform = dynamic_cast<TOVbase::TransformMatrix*>(made.get())) {
            EXPECT_TRUE(transform->isIdentity(0.0));
        }
        if (auto* id = dynamic_cast<TOVbase::IdString*>(made.get())) {
            EXPECT_EQ(id->length(), 0);
            EXPECT_EQ(id->data(), nullptr);
        }
        EXPECT_EQ(made->typeCode(), c.code == 100004 ? 11 : c.code == 10004 ? 20 : c.code);
        // A kind whose name leads back to its code is also made by that name.
        TLabelArg name = Types::typeName(c.code);
        // Names that lead elsewhere are left out: 21, 10004 and 100004 share NO_TYPE_NAME, which
        // cannot lead back to all three. "string" does lead back to 11, so that TLabel is also
        // made by name.
        if (Types::typeCode(name) == c.code) {
            std::unique_ptr<TOVapi::Param> byName(Types::createParamByName(name));
            ASSERT_NE(byName, nullptr) << nameOf(name);
            EXPECT_EQ(nameOf(byName->typeName()), c.className);
        }
    }
    // Having a name is not enough: 75 is called time, yet building it is left to the factories.
    for (int32_t code : {0, 10, 75, 20001, -1}) EXPECT_FALSE(Types::buildsItself(code)) << code;
}

// Factories that record what they were asked for.
std::vector<std::pair<int, int32_t>> asked;

// Each set of template arguments gives a separate function, so entries can be registered and
// removed one by one. The made value has the tag as its only byte, which shows later which factory
// built it; for a code other than Makes the answer is null, and the next factory is asked.
template <int Tag, int32_t Makes>
TOVapi::Param* recordingFactory(int32_t code) {
    // The record is global because the factories are plain functions and have no object to keep it
    // in. It notes the request before the answer, so refusals show too.
    asked.push_back({Tag, code});
    return code == Makes ? new ScriptedParam(code, Bytes(1, static_cast<char>(Tag))) : nullptr;
}

class TypesChain : public ::testing::Test {
protected:
    void SetUp() override { asked.clear(); }
};

// createParam walks the chain in order of registration until a factory returns a value. first and
// second both make 75, so the winner shows the order; third makes 4242, so a request for that has
// to pass two null answers.
TEST_F(TypesChain, OtherCodesGoToTheFactoriesInOrder) {
    auto first = recordingFactory<1, 75>;
    auto second = recordingFactory<2, 75>;
    auto third = recordingFactory<3, 4242>;
    EXPECT_EQ(Types::createParam(75), nullptr) << "nothing registered";
    Types::registerFactory(first, true);
    Types::registerFactory(second, true);
    Types::registerFactory(third, true);

    std::unique_ptr<TOVapi::Param> made(Types::createParam(75));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(hex(writeAtOffset(*made).form), "01") << "the first registered factory wins";
    EXPECT_EQ(asked, (std::vector<std::pair<int, int32_t>>{{1, 75}}));

    asked.clear();
    made.reset(Types::createParam(4242));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int32_t>>{{1, 4242}, {2, 4242}, {3, 4242}}));

    // Built-in codes never reach the chain; unknown names ask it for -1.
    asked.clear();
    made.reset(Types::createParamByName("int"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typeCode(), 6);
    EXPECT_EQ(Types::createParamByName("no such kind"), nullptr);
    EXPECT_EQ(Types::createParam(0), nullptr);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int32_t>>{{1, -1}, {2, -1}, {3, -1}, {1, 0}, {2, 0}, {3, 0}}));

    // With first gone, second answers for 75, and the single byte becomes 02.
    Types::registerFactory(first, false);
    asked.clear();
    made.reset(Types::createParam(75));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(hex(writeAtOffset(*made).form), "02");
    Types::registerFactory(second, false);
    Types::registerFactory(third, false);
    EXPECT_EQ(Types::createParam(75), nullptr);
}

TEST_F(TypesChain, ABuiltInKindWithoutMemoryAsksNoFactory) {
    // This factory could make code 6 and would show up in asked. It is registered before the hooks
    // are told to fail, so the allocation that fails is the value's and not the chain's.
    auto factory = recordingFactory<1, 6>;
    Types::registerFactory(factory, true);
    {
        CountingHooks hooks;
        hooks.failNext(1);
        EXPECT_EQ(Types::createParam(6), nullptr);
    }
    EXPECT_TRUE(asked.empty());
    Types::registerFactory(factory, false);
}

// Registering the same function twice makes two entries, and each removal takes out one. The
// chain's memory appears with the first entry and goes with the last, so live() returns to 0
// without a separate call to shut the registry down.
TEST_F(TypesChain, EachChainLivesWhileItHoldsAnEntry) {
    auto factory = recordingFactory<1, 75>;
    CountingHooks hooks;
    Types::registerFactory(factory, true);
    Types::registerFactory(factory, true);
    EXPECT_GT(hooks.live(), 0);
    Types::registerFactory(factory, false);
    std::unique_ptr<TOVapi::Param> made(Types::createParam(75));
    EXPECT_NE(made, nullptr) << "one of the two entries stays";
    made.reset();
    Types::registerFactory(factory, false);
    EXPECT_EQ(hooks.live(), 0) << "the chain is released with its last entry";
    Types::registerFactory(factory, false);  // nothing registered: no change
    Types::registerComparator(nullptr, false);
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

// A parameter that carries a code of the library's without being of its class.
class Impostor : public ScriptedParam {
public:
    using ScriptedParam::ScriptedParam;
};

// An identifier of the host's own kind, which an IdString compares with as
// with one of its own.
class ForeignId : public TOVapi::ID {
public:
    explicit ForeignId(const char* two) : bytes_{static_cast<uint8_t>(two[0]), static_cast<uint8_t>(two[1])} {}
    const TOVapi::TString& typeName() const override {
        static const TLabelArg name("ForeignId");
        return name;
    }
    ForeignId* clone() const override { return nullptr; }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream&, int32_t, int32_t) override { return TOVbase::readFailed; }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override { return out; }
    int32_t size() const override { return 6; }
    int32_t write(std::ostream&, int32_t) const override { return TOVbase::writeFailed; }
    // The same code as an IdString, so the codes tie and the contents have to decide.
    int32_t typeCode() const override { return 18; }
    const uint8_t* data() const override { return bytes_; }
    // Answers 0 whatever it is given. compareParams still has to put 01 FF before this
    // identifier's 02 00, so that order cannot come from here.
    int32_t compare(const TOVapi::ID*) const override { return 0; }
    int32_t length() const override { return 2; }
    void setBytes(const void*, int32_t) override {}

private:
    uint8_t bytes_[2];
};

std::vector<int> comparatorCalls;

// Ignores the two values and gives a fixed answer, so the result shows which comparator decided,
// and comparatorCalls shows which ones were asked on the way.
template <int Tag, int32_t Answer>
int32_t recordingComparator(const TOVapi::Param*, const TOVapi::Param*) {
    comparatorCalls.push_back(Tag);
    return Answer;
}

// A null function in a chain would read as its end and hide the functions
// behind it: it is never added, and each registration says whether it
// changed the chain.
TEST_F(TypesChain, NullFunctionsStandNowhere) {
    auto factory = recordingFactory<1, 75>;
    auto comparator = recordingComparator<1, 5>;
    // Room for the records in advance: they are no allocation of the chains.
    asked.reserve(asked.size() + 8);
    comparatorCalls.reserve(comparatorCalls.size() + 8);
    CountingHooks hooks;
    // The refused calls come first, while there is no chain yet, so an allocation made for a null
    // function would show in live().
    EXPECT_FALSE(Types::registerFactory(nullptr, true));
    EXPECT_FALSE(Types::registerComparator(nullptr, true));
    EXPECT_EQ(hooks.live(), 0) << "no chain for a null function";
    EXPECT_TRUE(Types::registerFactory(factory, true));
    EXPECT_TRUE(Types::registerComparator(comparator, true));
    std::unique_ptr<TOVapi::Param> made(Types::createParam(75));
    EXPECT_NE(made, nullptr);
    ScriptedParam a(4242, Bytes()), b(4242, Bytes());
    // The 5 comes through as the comparator gave it, not cut down to 1, so callers should go by
    // the sign.
    EXPECT_EQ(Types::compareParams(&a, &b), 5);
    made.reset();
    EXPECT_TRUE(Types::registerFactory(factory, false));
    EXPECT_FALSE(Types::registerFactory(factory, false)) << "nothing left to remove";
    EXPECT_TRUE(Types::registerComparator(comparator, false));
    EXPECT_EQ(hooks.live(), 0);
}

// Null sorts first, then the lower code, and only equal codes lead on to the values. The built-in
// answers in the table are -1, 0 or 1, while the comparators registered here give 0, -3 and 9, so
// an answer of -3 can only come from the chain.
TEST_F(TypesChain, CompareByCodeThenByValue) {
    comparatorCalls.clear();
    Types::registerComparator(recordingComparator<1, 0>, true);
    Types::registerComparator(recordingComparator<2, -3>, true);
    Types::registerComparator(recordingComparator<3, 9>, true);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Several values are chosen so that a wrong reading turns the order round: the unsigned char
    // 255 read as signed would be -1 and sort before 1, and the int 5 must sort before the double
    // 1 because code 6 is below code 9.
    PrimParam<int> int3(3), int5(5), int5b(5);
    PrimParam<double> d1(1), dNan(nan), dHuge(1e300);
    PrimParam<char> cMinus(static_cast<char>(-1)), cOne(1);
    PrimParam<unsigned char> u255(255), u1(1);
    PrimParam<short> sMinus(-5), sOne(1);
    PrimParam<unsigned short> us(65535), usOne(1);
    PrimParam<unsigned int> uMax(0xffffffffu), uOne(1);
    PrimParam<bool> no(false), yes(true);
    PrimParam<float> f2(2), fNan(std::nanf(""));
    // empty and noText are stored and printed alike but are not equal: a label without text sorts
    // before one with an empty text. abcWide and thornWide repeat narrow texts in UTF-16, where
    // the encoding must not matter.
    TLabel abc("abc"), abd(u"abd"), abcWide(u"abc"), empty(""), noText, upper("ABC"), ab("ab");
    TLabel thorn("\xfe"), thornWide(u"\u00fe"), euro(u"\u20ac");
    TOVbase::ParamArray array1, array2;
    ScriptedParam zero1(0), zero2(0);
    TOVbase::IdString id3("abc", 3), id4("abcd", 4), id01FF("\x01\xff", 2), id0200("\x02\x00", 2), id01FFb(id01FF);
    ForeignId foreign02("\x02\x00");

    const struct {
        const char* name;
        const TOVapi::Param* a;
        const TOVapi::Param* b;
        int32_t order;
    } cases[] = {
        {"null null", nullptr, nullptr, 0},
        {"null first", nullptr, &int3, -1},
        {"null second", &int3, nullptr, 1},
        {"int before double whatever the values", &int5, &d1, -1},
        {"double after int", &dHuge, &int3, 1},
        {"int values", &int3, &int5, -1},
        {"equal ints", &int5, &int5b, 0},
        {"char is signed", &cMinus, &cOne, -1},
        {"uchar is unsigned", &u255, &u1, 1},
        {"short is signed", &sMinus, &sOne, -1},
        {"ushort is unsigned", &us, &usOne, 1},
        {"uint is unsigned", &uMax, &uOne, 1},
        {"false before true", &no, &yes, -1},
        {"not a number equals anything", &dNan, &d1, 0},
        {"float not a number", &f2, &fNan, 0},
        {"labels by text", &abc, &abd, -1},
        {"labels across encodings", &abcWide, &abc, 0},
        {"empty label first", &empty, &abc, -1},
        {"no text before an empty text", &noText, &empty, -1},
        {"case matters", &upper, &abc, -1},
        {"a prefix first", &ab, &abc, -1},
        {"0xFE alike in both encodings", &thorn, &thornWide, 0},
        {"a unit above 255 after 0xFE", &euro, &thorn, 1},
        {"empty entries", &zero1, &zero2, 0},
        {"shorter identifier first", &id3, &id4, -1},
        {"identifier bytes unsigned", &id01FF, &id0200, -1},
        {"equal identifiers", &id01FF, &id01FFb, 0},
        {"an identifier against another kind's", &id0200, &foreign02, 0},
        {"an identifier before a larger one of another kind", &id01FF, &foreign02, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Types::compareParams(c.a, c.b), c.order);
    }
    EXPECT_TRUE(comparatorCalls.empty()) << "the library's own kinds never reach the chain";

    // Every other code: the first comparator with a non-zero answer decides.
    EXPECT_EQ(Types::compareParams(&array1, &array2), -3);
    // Two arrays tie on their code and then go to the chain. Comparator 1 answers 0, which passes
    // the question on; 2 answers -3 and ends the walk, so 3 is never asked.
    EXPECT_EQ(comparatorCalls, (std::vector<int>{1, 2}));

    // A code of the library's on an object of another class goes to the
    // chain, never through an unchecked cast.
    Impostor fakeInt(6), fakeLabel(11), fakeId(18);
    // Each Impostor stands once on either side, since one operand of the wrong class is enough to
    // rule out the built-in comparison. foreign02 differs: as the second operand after an IdString
    // it is compared by its bytes, as the first it goes to the chain.
    const struct {
        const TOVapi::Param* a;
        const TOVapi::Param* b;
    } impostors[] = {{&fakeInt, &int3}, {&int3, &fakeInt}, {&fakeLabel, &abc}, {&abc, &fakeLabel},
                     {&fakeId, &id3},   {&id3, &fakeId},   {&foreign02, &id3}};
    for (const auto& c : impostors) {
        comparatorCalls.clear();
        EXPECT_EQ(Types::compareParams(c.a, c.b), -3);
        EXPECT_EQ(comparatorCalls, (std::vector<int>{1, 2}));
    }

    Types::registerComparator(recordingComparator<1, 0>, false);
    Types::registerComparator(recordingComparator<2, -3>, false);
    Types::registerComparator(recordingComparator<3, 9>, false);
    // With the chain empty again, arrays and impostors of equal code count as equal without a look
    // at what they hold, so 0 does not prove equal content.
    EXPECT_EQ(Types::compareParams(&array1, &array2), 0) << "no comparator: equal";
    EXPECT_EQ(Types::compareParams(&fakeInt, &int3), 0);
}

}  // namespace

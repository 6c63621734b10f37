// Transforms: golden bit patterns of every operation from a committed table
// (the same on every target), the stored and printed forms, reads that fail
// part-way, the registry, the operations that must keep the size 4 by 4,
// and the properties of compositions, point transforms and stored forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BrokenBuffer.h"
#include "CountingHooks.h"
#include "HostObjects.h"
#include "Matrix.h"
#include "OpenEndedBuffer.h"
#include "ParamIO.h"
#include "RuntimeRandom.h"
#include "TransformMatrix.h"
#include "Types.h"

namespace {

using testhost::CountingHooks;
using TOVbase::Matrix;
using TOVbase::TransformMatrix;
using Bytes = std::string;

// Equality of these words is stricter than == on doubles: 0.0 and -0.0 differ, and a NaN equals
// itself when its payload is the same. The tests use it both to pin exact results and to show that
// a refused operation left a transform untouched.
std::vector<uint64_t> bitsOf(const TransformMatrix& t) {
    double e[16];
    t.get(e);
    std::vector<uint64_t> out;
    for (double v : e) out.push_back(std::bit_cast<uint64_t>(v));
    return out;
}

// Gives each word exactly sixteen digits, with one space between words. The longest piece is a
// space, sixteen digits and the terminating null, 18 characters, which fits the buffer of 20.
std::string hexWords(const std::vector<uint64_t>& words) {
    std::string out;
    char buffer[20];
    for (uint64_t w : words) {
        std::snprintf(buffer, sizeof buffer, "%s%016llx", out.empty() ? "" : " ", static_cast<unsigned long long>(w));
        out += buffer;
    }
    return out;
}

// The loop variable is unsigned because a byte of 0x80 or more, held in a signed char, would shift
// to a negative index into the digits.
std::string hexBytes(const Bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Both directions are open, so one helper serves reads and writes, and binary mode keeps bytes
// that look like line ends unchanged.
std::stringstream streamOf(const Bytes& content) {
    return std::stringstream(content, std::ios::in | std::ios::out | std::ios::binary);
}

// Stored forms sit at an offset other than 0, behind filler.
constexpr int32_t offset = 7;
// Seven bytes of 0x5a. A read or write that ignored its offset would land on them, and the forms
// compared afterwards would differ.
const Bytes filler(offset, '\x5a');

// Returns everything from byte 7 to the end of the stream, not a fixed 128 bytes, so surplus
// output shows up in the size or the comparison. The length check is not fatal: a failed write is
// reported and the caller still gets what was written.
Bytes stored(const TransformMatrix& t) {
    std::stringstream out = streamOf(filler);
    EXPECT_EQ(t.write(out, offset), 128);
    return out.str().substr(offset);
}

std::string printed(const TransformMatrix& t, int32_t indent) {
    std::ostringstream out;
    t.print(out, indent, 0);
    return out.str();
}

// The golden table holds one entry per line and is read with getline, so printed text with real
// newlines would break it. Each newline becomes a backslash and an n.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Keeps the process-wide generator as the test found it.
class TransformWithGenerator : public ::testing::Test {
protected:
    // The saved generator is a copy, while TearDown assigns through the reference that
    // processRandom() returns. Tests that reseed the generator need this fixture, or their seed
    // would leak into whichever test runs next.
    void SetUp() override { saved = TOVbase::processRandom(); }
    void TearDown() override { TOVbase::processRandom() = saved; }
    TOVbase::RuntimeRandom saved;
};

// Every entry of the golden table: a name and what it is, as text.
std::vector<std::pair<std::string, std::string>> goldenEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    // Each entry starts from a new transform, which is the identity, so entries don't depend on
    // each other. The builder runs before add returns, which is why the builders below may capture
    // loop variables by reference.
    auto add = [&](const std::string& name, const std::function<void(TransformMatrix&)>& build) {
        TransformMatrix t;
        build(t);
        entries.push_back({name, hexWords(bitsOf(t))});
    };
    const double angles[] = {0, 30, 45, 90, 180, -90, 360, 720, 1e6};
    for (const char* axis : {"X", "Y", "Z"})
        for (double a : angles) {
            // The name is the key in the golden file, so its formatting matters: default stream
            // precision turns 1e6 into "rotateX 1e+06". Another format would orphan the committed
            // entries.
            std::ostringstream name;
            name << "rotate" << axis << " " << a;
            add(name.str(), [&](TransformMatrix& t) {
                // axis points to a one-letter string, so its first character selects the rotation.
                if (*axis == 'X') t.rotateX(a);
                if (*axis == 'Y') t.rotateY(a);
                if (*axis == 'Z') t.rotateZ(a);
            });
        }
    // to_string writes six decimals, so these keys read "... by 30.000000". The axis (1, 1, 1) is
    // not of unit length, so these entries also pin how rotate scales it.
    for (double a : {30.0, 120.0, -45.0, 1e6})
        add("rotate about (1, 1, 1) by " + std::to_string(a), [a](TransformMatrix& t) { t.rotate(1, 1, 1, a); });
    add("scale 0 0 0", [](TransformMatrix& t) { t.scale(0, 0, 0); });
    add("scale -1 -1 -1", [](TransformMatrix& t) { t.scale(-1, -1, -1); });
    add("scale 1e-300 1e-300 1e-300", [](TransformMatrix& t) { t.scale(1e-300, 1e-300, 1e-300); });
    // On the way the diagonal falls to 2e-300, 3e-300 and 4e-300, still normal doubles, so the
    // scaling by 1e300 brings back values close to 2, 3 and 4. The table fixes their exact
    // rounding.
    add("scale 2 3 4 then 1e-300 then 1e300", [](TransformMatrix& t) {
        t.scale(2, 3, 4);
        t.scale(1e-300, 1e-300, 1e-300);
        t.scale(1e300, 1e300, 1e300);
    });
    add("identity", [](TransformMatrix&) {});
    add("rotateZ 90 then translate 1 2 3", [](TransformMatrix& t) {
        t.rotateZ(90);
        t.translate(1, 2, 3);
    });
    add("translate 1 0 0 then scale 2 2 2", [](TransformMatrix& t) {
        t.translate(1, 0, 0);
        t.scale(2, 2, 2);
    });
    add("rotateX 30, rotateY 45, rotateZ -90, scale 2 0.5 -1, translate 10 -20 30", [](TransformMatrix& t) {
        t.rotateX(30);
        t.rotateY(45);
        t.rotateZ(-90);
        t.scale(2, 0.5, -1);
        t.translate(10, -20, 30);
    });
    // The same steps as the entry "rotateZ 90 then translate 1 2 3" above, so the table holds one
    // transform as elements, as stored bytes and as printed text.
    TransformMatrix placed;
    placed.rotateZ(90);
    placed.translate(1, 2, 3);
    const TransformMatrix identity;
    entries.push_back({"stored identity", hexBytes(stored(identity))});
    entries.push_back({"stored rotateZ 90 then translate 1 2 3", hexBytes(stored(placed))});
    for (int32_t indent : {0, 2}) {
        entries.push_back({"printed identity at indent " + std::to_string(indent), escaped(printed(identity, indent))});
        entries.push_back({"printed rotateZ 90 then translate 1 2 3 at indent " + std::to_string(indent),
                           escaped(printed(placed, indent))});
    }
    return entries;
}

const std::string goldenFile = std::string(TOV_TEST_SOURCE_DIR) + "/tests/base/matrix/transform-golden.txt";

// The golden table: with TOV_WRITE_GOLDEN set (natively) it is written;
// otherwise every entry must be what the committed table holds.
TEST(TransformMatrix, GoldenBitPatternsFromTheCommittedTable) {
    const auto entries = goldenEntries();
    // A variable that is set but empty counts as not set. When writing, the test returns before
    // any comparison, so such a run says nothing about whether the old table matched.
    if (const char* write = std::getenv("TOV_WRITE_GOLDEN"); write && *write) {
        std::ofstream out(goldenFile, std::ios::trunc);
        for (const auto& [name, value] : entries) out << name << " = " << value << "\n";
        EXPECT_TRUE(out.good());
        return;
    }
    std::map<std::string, std::string> committed;
    std::ifstream in(goldenFile);
    ASSERT_TRUE(in.is_open()) << goldenFile << "; run natively with TOV_WRITE_GOLDEN=1";
    std::string line;
    while (std::getline(in, line)) {
        // The line is split at its first " = ", so an entry's name must not contain that text,
        // though its value may. The 3 skips the separator itself.
        const auto at = line.find(" = ");
        if (at != std::string::npos) committed[line.substr(0, at)] = line.substr(at + 3);
    }
    // This must come before the loop, because committed[name] inserts an empty string for a
    // missing name and would change the size. It also finds stale entries in the file, which the
    // loop never looks up, and duplicate names, which the map merges.
    EXPECT_EQ(committed.size(), entries.size());
    for (const auto& [name, value] : entries) EXPECT_EQ(value, committed[name]) << name;
}

// Examples of composition, the stored identity, and cos 90 degrees as the
// cosine of the double that 90 times 0.017453292519943295 gives.
TEST(TransformMatrix, ExamplesOfComposition) {
    const TransformMatrix identity;
    EXPECT_TRUE(identity.isIdentity(0.0));
    const Bytes form = stored(identity);
    ASSERT_EQ(form.size(), 128u);
    // The diagonal elements are numbers 0, 5, 10 and 15 in row order, so at 8 bytes each they
    // start at 0, 40, 80 and 120. They must be the bits of 1.0, and the others must be +0.0, as
    // -0.0 has its top bit set. The memcpy reads the bytes in the host's order.
    for (int32_t at = 0; at < 128; at += 8) {
        double v;
        std::memcpy(&v, form.data() + at, 8);
        EXPECT_EQ(std::bit_cast<uint64_t>(v), at == 0 || at == 40 || at == 80 || at == 120 ? 0x3ff0000000000000u : 0u)
            << at;
    }
    EXPECT_EQ(printed(identity, 0), "\n   1  0  0  0  \n   0  1  0  0  \n   0  0  1  0  \n   0  0  0  1  ");
    double e[16];
    identity.get(e);
    // In row order, indices divisible by 5 are the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], i % 5 == 0 ? 1.0 : 0.0) << i;

    TransformMatrix t;
    t.rotateZ(90);
    // The cosine comes out near 6.1e-17, not 0, because no double is exactly half of pi. The
    // expected elements below therefore use the value c instead of 0.
    EXPECT_EQ(std::bit_cast<uint64_t>(t.at(0, 0)), 0x3c91a62633145c07u);
    t.translate(1, 2, 3);
    const double c = t.at(0, 0);
    // Translating after the rotation adds 1, 2 and 3 to the last column and leaves the rotation
    // part as it was, so c may be read after the translation.
    const double expected[16] = {c, -1, 0, 1, 1, c, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    t.get(e);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], expected[i]) << i;

    TransformMatrix moved;
    moved.rotateZ(90);
    moved.translate(1, 0, 0);
    // The rotation takes (1, 0, 0) to (c, 1, 0), and the translation adds 1 to x. Since c is about
    // 6e-17, 1 + c rounds to exactly 1.0, which is why exact comparison works here.
    double x = 1, y = 0, z = 0;
    moved.transformPoint(x, y, z);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(z, 0.0);

    TransformMatrix scaled;
    scaled.translate(1, 0, 0);
    scaled.scale(2, 2, 2);
    EXPECT_EQ(scaled.at(0, 3), 2.0) << "the later scaling scales the earlier translation";
    EXPECT_EQ(scaled.at(1, 3), 0.0);

    // The host receives the four row pointers.
    TransformRows rows = t.data();
    EXPECT_EQ(rows[1][3], 2.0);
    EXPECT_EQ(rows[3][3], 1.0);

    // Post-multiplication and products into an operand.
    TransformMatrix a, b;
    a.rotateX(30);
    b.translate(4, 5, 6);
    TransformMatrix ab = a;
    ab *= b;
    TransformMatrix out;
    // The result goes into the middle argument, between the left and right operands, and is
    // returned by reference.
    EXPECT_EQ(&TransformMatrix::product(a, out, b), &out);
    EXPECT_EQ(bitsOf(out), bitsOf(ab));
    TransformMatrix left = a, right = b;
    // Here the result is also the left operand, and in the next call the right one. Writing
    // elements straight into the result would overwrite values still needed for later sums, so
    // product has to cope with both overlaps.
    TransformMatrix::product(left, left, b);
    TransformMatrix::product(a, right, right);
    EXPECT_EQ(bitsOf(left), bitsOf(ab));
    EXPECT_EQ(bitsOf(right), bitsOf(ab));
    // Op times this: b then a is a * b.
    TransformMatrix composed;
    // Each operation multiplies from the left, so translating first and rotating second gives
    // rotation times translation, the same product as a * b.
    composed.translate(4, 5, 6);
    composed.rotateX(30);
    EXPECT_EQ(bitsOf(composed), bitsOf(ab));
}

TEST(TransformMatrix, ValueContractAndRegistry) {
    // Declared outside the inner block so that every parameter is destroyed before the live count
    // is compared with 0 at the end.
    CountingHooks hooks;
    {
        std::unique_ptr<TOVapi::Param> byCode(TOVbase::Types::createParam(31));
        // The registry name starts with a small t, whereas typeName() below gives
        // "TransformMatrix" with a capital; the two are not interchangeable.
        std::unique_ptr<TOVapi::Param> byName(TOVbase::Types::createParamByName("transformMatrix"));
        for (TOVapi::Param* p : {byCode.get(), byName.get()}) {
            ASSERT_NE(p, nullptr);
            auto* t = dynamic_cast<TransformMatrix*>(p);
            ASSERT_NE(t, nullptr);
            EXPECT_TRUE(t->isIdentity(0.0));
            EXPECT_EQ(p->typeCode(), 31);
            EXPECT_EQ(p->size(), 128);
            EXPECT_FALSE(p->readText(nullptr));
            const TOVapi::TString& name = p->typeName();
            EXPECT_EQ(std::string(static_cast<const char*>(name.data())), "TransformMatrix");
            // Equal addresses mean that repeated calls refer to one lasting name object and not to
            // a new one per call.
            EXPECT_EQ(&name, &p->typeName());
        }
        auto* t = dynamic_cast<TransformMatrix*>(byCode.get());
        t->rotateY(33);
        // Taking the count just before clone() keeps the allocations of the two created parameters
        // out of the difference.
        const int64_t before = hooks.allocations;
        std::unique_ptr<TOVapi::Param> copy(t->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(hooks.allocations - before, 1) << "a transform's clone is its one block";
        EXPECT_EQ(hooks.lastAllocation.fileName(), "TransformMatrix");
        EXPECT_EQ(bitsOf(*dynamic_cast<TransformMatrix*>(copy.get())), bitsOf(*t));
        // Released here, not at the end of the block, so that the last release the hooks recorded
        // is the clone's.
        copy.reset();
        EXPECT_EQ(hooks.lastRelease.fileName(), "NO_FILE");
        EXPECT_EQ(hooks.lastRelease.line, 0);
        // The failure is armed again before the second call, because the clone attempt uses up the
        // first one. Both paths must report exhausted memory as null instead of throwing.
        hooks.failNext(1);
        EXPECT_EQ(t->clone(), nullptr);
        hooks.failNext(1);
        EXPECT_EQ(TOVbase::Types::createParam(31), nullptr) << "no memory: null";
    }
    EXPECT_EQ(hooks.live(), 0);
}

// Through its Matrix part, a transform can be asked for any size; whatever
// would not leave it 4 by 4 leaves it as it was and allocates nothing.
TEST(TransformMatrix, StaysFourByFour) {
    // These sizes give two sorts of refusal. A 4 by 4 times a 4 by 3 is a valid product but would
    // shrink the transform to 4 by 3; times a 3 by 3, the inner sizes 4 and 3 do not match at all.
    const Matrix threeByThree = Matrix::identity(3), twoByTwo(2, 2), fourByThree(4, 3);
    const double nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const struct {
        const char* name;
        // Both arguments are the same object, once as a transform and once as its Matrix part, so
        // a case can pick which class's operator is called.
        std::function<void(TransformMatrix&, Matrix&)> change;
    } cases[] = {
        {"resize 3 by 4", [](TransformMatrix&, Matrix& m) { m.resize(3, 4); }},
        {"resize 0 by 0", [](TransformMatrix&, Matrix& m) { m.resize(0, 0); }},
        {"resize -1 by 4", [](TransformMatrix&, Matrix& m) { m.resize(-1, 4); }},
        {"set 3 by 3", [&](TransformMatrix&, Matrix& m) { m.set(nine, 3, 3); }},
        {"assign 3 by 3", [&](TransformMatrix&, Matrix& m) { m.assign(threeByThree); }},
        {"= 2 by 2", [&](TransformMatrix&, Matrix& m) { m = twoByTwo; }},
        {"+= 3 by 3", [&](TransformMatrix&, Matrix& m) { m += threeByThree; }},
        {"-= 2 by 2", [&](TransformMatrix&, Matrix& m) { m -= twoByTwo; }},
        {"Matrix *= 4 by 3", [&](TransformMatrix&, Matrix& m) { m *= fourByThree; }},
        {"Matrix *= 3 by 3", [&](TransformMatrix&, Matrix& m) { m *= threeByThree; }},
        {"transform *= 4 by 3", [&](TransformMatrix& t, Matrix&) { t *= fourByThree; }},
        {"multiply into it refused",
         [&](TransformMatrix&, Matrix& m) { Matrix::multiply(m, fourByThree, fourByThree); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransformMatrix t;
        // Starting away from the identity matters: a refusal that reset the transform would
        // otherwise go unnoticed.
        t.rotate(1, 2, 3, 40);
        t.translate(1, 2, 3);
        const std::vector<uint64_t> before = bitsOf(t);
        int64_t made = 0;
        {
            // The hooks live just around the change, so the count leaves out the setup and the
            // checks. It is copied out before they are destroyed.
            CountingHooks hooks;
            c.change(t, t);
            made = hooks.allocations;
        }
        EXPECT_EQ(made, 0);
        EXPECT_EQ(t.rows(), 4);
        EXPECT_EQ(t.cols(), 4);
        EXPECT_EQ(bitsOf(t), before);
        EXPECT_EQ(stored(t).size(), 128u);
    }
    // What keeps the size still works.
    TransformMatrix t;
    Matrix& m = t;
    // The size rule does not protect the contents: through the Matrix part the whole matrix
    // becomes twice the identity, then three times, bottom row included.
    m *= Matrix::identity(4) * 2.0;
    EXPECT_EQ(t.at(0, 0), 2.0);
    m += Matrix::identity(4);
    EXPECT_EQ(t.at(3, 3), 3.0);
    // A resize to the same size is carried out and clears the elements, so the diagonal goes from
    // 3 to 0. The transform is no identity until identity() is called.
    m.resize(4, 4);
    EXPECT_TRUE(t.data() != nullptr && t.at(2, 2) == 0.0);
    t.identity();
    EXPECT_TRUE(t.isIdentity(0.0));
}

// The generator is taken by reference, so successive calls continue one sequence and give
// different forms, while the caller's fixed seed makes them repeatable. Each byte is the low eight
// bits of one draw.
Bytes randomForm(TOVbase::RuntimeRandom& r) {
    Bytes out;
    for (int i = 0; i < 128; ++i) out.push_back(static_cast<char>(r.next() & 0xff));
    return out;
}

// Any 128 bytes read and store back as they were, at a non-zero offset:
// NaN payloads, signalling NaNs, -0.0, infinities and subnormals included.
TEST(TransformMatrix, StoredFormsRoundTripForAnyBits) {
    TOVbase::RuntimeRandom r(4915);
    std::vector<Bytes> forms;
    for (int i = 0; i < 200; ++i) forms.push_back(randomForm(r));
    // In order: a signalling NaN, a negative quiet NaN with a payload, -0.0, both infinities, the
    // smallest positive subnormal, the negative subnormal of largest magnitude, and a NaN with all
    // payload bits set. The loop below lays the eight out twice to fill sixteen elements.
    const uint64_t specials[] = {0x7ff0000000000001u, 0xfff8000000000abcu, 0x8000000000000000u, 0x7ff0000000000000u,
                                 0xfff0000000000000u, 0x0000000000000001u, 0x800fffffffffffffu, 0x7fffffffffffffffu};
    Bytes special;
    for (int i = 0; i < 16; ++i) {
        uint64_t v = specials[i % 8];
        special.append(reinterpret_cast<const char*>(&v), 8);
    }
    forms.push_back(special);
    for (const Bytes& form : forms) {
        TransformMatrix t;
        // The bytes after the form show that read stops after its 128 bytes and does not need the
        // stream to end there.
        std::stringstream in = streamOf(filler + form + "tail");
        ASSERT_EQ(t.read(in, offset, 31), 128);
        // Compared as hex because NaN elements are unequal to themselves as doubles. It would also
        // reveal a signalling NaN turned quiet by a copy through floating-point registers, which
        // some targets do.
        EXPECT_EQ(hexBytes(stored(t)), hexBytes(form));
        std::unique_ptr<TransformMatrix> copy(t.clone());
        EXPECT_EQ(hexBytes(stored(*copy)), hexBytes(form));
    }
}

// Every truncation, a failing stream and a failing write give their codes
// and change nothing.
TEST(TransformMatrix, FailedTransfersGiveTheirCodesAndChangeNothing) {
    TOVbase::RuntimeRandom r(7);
    const Bytes form = randomForm(r);
    // The lengths run from 0 to 127. At n = 64, say, eight whole elements have arrived, yet the
    // transform must still be unchanged, so read cannot store elements as they come in.
    for (std::size_t n = 0; n < form.size(); ++n) {
        SCOPED_TRACE(n);
        TransformMatrix t;
        t.rotateZ(30);
        const std::vector<uint64_t> before = bitsOf(t);
        std::stringstream in = streamOf(filler + form.substr(0, n));
        EXPECT_EQ(t.read(in, offset, 31), TOVbase::endOfStream);
        EXPECT_EQ(bitsOf(t), before);
    }
    testhost::BrokenBuffer broken;
    std::iostream stream(&broken);
    TransformMatrix t;
    t.scale(2, 3, 4);
    const std::vector<uint64_t> before = bitsOf(t);
    // A stream that fails gives a different code from one that merely ends, as in the loop above.
    EXPECT_EQ(t.read(stream, 0, 31), TOVbase::readFailed);
    EXPECT_EQ(bitsOf(t), before);
    // A second stream on the same buffer starts without error flags, so the write result comes
    // from the write itself and not from the failed read before it.
    std::iostream out(&broken);
    EXPECT_EQ(t.write(out, 0), TOVbase::writeFailed);
}

// A form that would end past the largest 32-bit offset is refused whole,
// before a byte moves: the offset after it, where a caller goes on, and
// the offsets of its last elements would have no meaning.
TEST(TransformMatrix, AFormPastTheLastOffsetIsRefusedWhole) {
    struct Case {
        int32_t offset;
        int32_t readResult, writeResult;
    };
    // The limit is where the form ends: INT32_MAX - 128 plus 128 is exactly INT32_MAX and still
    // fits, while one byte later the end would overflow. A refused read and a refused write give
    // different codes.
    const Case cases[] = {
        {INT32_MAX - 128, 128, 128},
        {INT32_MAX - 127, TOVbase::malformedForm, TOVbase::writeFailed},
        {INT32_MAX - 100, TOVbase::malformedForm, TOVbase::writeFailed},
        {INT32_MAX, TOVbase::malformedForm, TOVbase::writeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const bool fits = c.readResult >= 0;
        // A new buffer for each case starts the counts at zero. They prove that a refusal happens
        // before any transfer, which the return code alone could not show.
        testhost::OpenEndedBuffer buffer;
        std::iostream stream(&buffer);
        TransformMatrix t;
        t.rotateZ(30);
        const std::vector<uint64_t> before = bitsOf(t);
        EXPECT_EQ(t.write(stream, c.offset), c.writeResult);
        EXPECT_EQ(buffer.written, fits ? 128 : 0);
        EXPECT_EQ(t.read(stream, c.offset, 31), c.readResult);
        EXPECT_EQ(buffer.read, fits ? 128 : 0);
        // Works both ways: a refused read must leave the transform alone, and an accepted one must
        // change it. The second half needs the buffer to deliver something other than the rotation
        // just written.
        EXPECT_EQ(bitsOf(t) == before, !fits);
    }
}

// Random compositions of the factors random() draws, then their inverses in
// reverse order, come back to the identity within 2e-12 per factor (scalings
// by up to 10 make the elements on the way large, and their rounding with
// them).
TEST_F(TransformWithGenerator, RandomCompositionsUndoneGiveTheIdentity) {
    TOVbase::processRandom().seed(4915);
    // Only printed at the end; the pass or fail decision is made by isIdentity in each trial.
    double worstPerStep = 0.0;
    for (int trial = 0; trial < 400; ++trial) {
        // Cycles through 1 to 12 factors, so the tolerance below runs from 2e-12 to 2.4e-11.
        const int steps = 1 + trial % 12;
        std::vector<TransformMatrix::RandomFactor> factors;
        TransformMatrix t;
        for (int i = 0; i < steps; ++i) {
            factors.push_back(TransformMatrix::randomFactor(true, true, true));
            t.apply(factors.back());
        }
        // Each factor was applied from the left, so after A, B, C the transform is C * B * A. The
        // inverse of C has to come first to cancel against its neighbour; in forward order nothing
        // would cancel.
        for (auto it = factors.rbegin(); it != factors.rend(); ++it) {
            TransformMatrix::RandomFactor inverse = *it;
            // A rotation is undone by the opposite angle about the same axis. A scaling needs
            // reciprocals, which requires non-zero factors and adds rounding of its own, and a
            // translation needs its components negated.
            if (inverse.kind == TransformMatrix::RandomFactor::rotation) inverse.degrees = -inverse.degrees;
            if (inverse.kind == TransformMatrix::RandomFactor::scaling) {
                inverse.x = 1 / inverse.x;
                inverse.y = 1 / inverse.y;
                inverse.z = 1 / inverse.z;
            }
            if (inverse.kind == TransformMatrix::RandomFactor::translation) {
                inverse.x = -inverse.x;
                inverse.y = -inverse.y;
                inverse.z = -inverse.z;
            }
            t.apply(inverse);
        }
        for (int i = 0; i < 16; ++i) {
            const double off = std::fabs(t.at(i / 4, i % 4) - (i % 5 == 0 ? 1.0 : 0.0));
            worstPerStep = std::fmax(worstPerStep, off / steps);
        }
        EXPECT_TRUE(t.isIdentity(2e-12 * steps)) << "trial " << trial;
    }
    std::cout << "[ figures  ] largest distance from the identity per factor: " << worstPerStep << "\n";

    // random() draws exactly those factors.
    TOVbase::processRandom().seed(99);
    TransformMatrix byFactors;
    for (int i = 0; i < 5; ++i) byFactors.apply(TransformMatrix::randomFactor(true, false, true));
    // The same seed again, so random() must consume draws in the same order as five calls to
    // randomFactor with the same flags.
    TOVbase::processRandom().seed(99);
    TransformMatrix drawn;
    // This rotation must vanish: random() starts from the identity and does not compose onto what
    // was there.
    drawn.rotateX(10);
    drawn.random(5, true, false, true);
    EXPECT_EQ(bitsOf(drawn), bitsOf(byFactors));
    // With no kind of factor allowed, the count of 5 is irrelevant and the result is the exact
    // identity.
    drawn.random(5, false, false, false);
    EXPECT_TRUE(drawn.isIdentity(0.0));
}

// transformPoint is the product with the column (x, y, z, 1), bit for bit.
TEST_F(TransformWithGenerator, TransformPointIsTheProductWithTheColumn) {
    TOVbase::processRandom().seed(1234);
    for (int trial = 0; trial < 300; ++trial) {
        TransformMatrix t;
        t.random(1 + trial % 6, true, true, true);
        // The three ranges differ by factors of a thousand, so adding the terms in another order
        // tends to round differently, and the bitwise comparison can notice it.
        double p[3] = {Matrix::randomDouble(-1e3, 1e3), Matrix::randomDouble(-1, 1), Matrix::randomDouble(-1e-3, 1e-3)};
        // Every tenth trial puts a negative zero in one coordinate, x in trial 0, y in trial 10, z
        // in trial 20, because the sign of a zero is easily lost.
        if (trial % 10 == 0) p[trial % 3] = -0.0;
        Matrix column(4, 1);
        for (int i = 0; i < 3; ++i) column.row(i)[0] = p[i];
        column.row(3)[0] = 1.0;
        // Computed before transformPoint, which overwrites its arguments in place.
        const Matrix product = t * column;
        t.transformPoint(p[0], p[1], p[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(p[i]), std::bit_cast<uint64_t>(product.row(i)[0])) << trial;
    }
}

TEST(TransformMatrix, AnglesAndAxes) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double twoPi = 2 * 3.141592653589793;
    // Results lie in a half-open range, from 0 up to but not including a full turn, so -90 degrees
    // becomes three quarters of a turn and 720 becomes 0. Adding a full turn to -1e-300 would
    // round to the full turn itself, which is outside the range, hence the expected 0.
    const struct {
        const char* name;
        double value, expected;  // a NaN expected is any NaN
    } angles[] = {
        {"180 degrees", TransformMatrix::degToRad(180), 3.141592653589793},
        {"-90 degrees", TransformMatrix::degToRad(-90), 3 * 3.141592653589793 / 2},
        {"720 degrees", TransformMatrix::degToRad(720), 0.0},
        {"just below 0 does not round up to 2 pi", TransformMatrix::degToRad(-1e-300), 0.0},
        {"-0 degrees", TransformMatrix::degToRad(-0.0), 0.0},
        {"1e300 degrees, at once", TransformMatrix::degToRad(1e300), std::fmod(1e300 * 0.017453292519943295, twoPi)},
        {"infinite degrees", TransformMatrix::degToRad(inf), nan},
        {"NaN degrees", TransformMatrix::degToRad(nan), nan},
        {"-pi radians", TransformMatrix::radToDeg(-3.141592653589793), 180.0},
        {"-1e-300 radians", TransformMatrix::radToDeg(-1e-300), 0.0},
        {"-inf radians", TransformMatrix::radToDeg(-inf), nan},
        {"1e308 radians", TransformMatrix::radToDeg(1e308), std::fmod(1e308 / 0.017453292519943295, 360.0)},
    };
    for (const auto& a : angles) {
        SCOPED_TRACE(a.name);
        // A value unequal to itself is a NaN; EXPECT_EQ could never succeed for it.
        if (a.expected != a.expected) {
            EXPECT_TRUE(a.value != a.value) << a.value;
        } else {
            EXPECT_EQ(a.value, a.expected);
            // EXPECT_EQ accepts -0.0 where 0.0 is expected, so the sign is checked separately.
            EXPECT_EQ(std::signbit(a.value), false);
        }
    }
    // Values at the edges of the range. For -1e-17, for example, both 2 pi - 1e-17 and 360 - 1e-17
    // round up to the excluded upper bound.
    for (double d : {-1e-300, -1e-17, -360.0, 359.99999999999994, 1e-320, -1e20}) {
        const double r = TransformMatrix::degToRad(d), g = TransformMatrix::radToDeg(d);
        EXPECT_TRUE(r >= 0 && r < twoPi) << d;
        EXPECT_TRUE(g >= 0 && g < 360) << d;
    }

    TransformMatrix unit;
    unit.rotate(1, 0, 0, 33);
    // A rotation about a zero or non-finite axis must do nothing. The huge and tiny axes are
    // valid, but squaring 1e300 overflows and squaring 1e-300 underflows to 0, so a plain sum of
    // squares would give no usable length.
    const struct {
        const char* name;
        double ax, ay, az;
        bool changes;
    } axes[] = {
        {"zero axis", 0, 0, 0, false},       {"negative zero axis", -0.0, 0, -0.0, false},
        {"NaN component", nan, 1, 0, false}, {"infinite component", inf, 0, 0, false},
        {"huge axis", 1e300, 0, 0, true},    {"tiny axis", 1e-300, 0, 0, true},
    };
    for (const auto& a : axes) {
        SCOPED_TRACE(a.name);
        TransformMatrix t;
        t.translate(1, 2, 3);
        const std::vector<uint64_t> before = bitsOf(t);
        t.rotate(a.ax, a.ay, a.az, 33);
        if (!a.changes) {
            EXPECT_EQ(bitsOf(t), before);
        } else {
            TransformMatrix expected;
            expected.translate(1, 2, 3);
            expected.rotate(1, 0, 0, 33);
            EXPECT_EQ(bitsOf(t), bitsOf(expected)) << "the same as the unit axis";
        }
    }
}

TEST(TransformMatrix, Geometry) {
    const double tolerance = 1e-12;
    TransformMatrix turned;
    // The axis has length 2 and is read back with length 1. getRotation returns the angle in
    // degrees and writes the axis to its arguments.
    turned.rotate(0, 0, 2, 90);
    double ax, ay, az;
    EXPECT_NEAR(turned.getRotation(ax, ay, az), 90.0, tolerance);
    EXPECT_NEAR(az, 1.0, tolerance);
    TransformMatrix half;
    // At a half turn the matrix is symmetric, so the axis cannot be found from differences of
    // opposite elements. Either sign describes the same turn, hence the absolute value.
    half.rotateX(180);
    EXPECT_NEAR(half.getRotation(ax, ay, az), 180.0, tolerance);
    EXPECT_NEAR(std::fabs(ax), 1.0, tolerance) << "a half turn finds its axis";
    // No rotation has no axis of its own; the z axis is given by convention.
    EXPECT_EQ(TransformMatrix().getRotation(ax, ay, az), 0.0);
    EXPECT_EQ(az, 1.0);

    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, zAxis[3] = {0, 0, 1};
    double c[3];
    TransformMatrix::cross(x, y, c);
    EXPECT_EQ(c[2], 1.0);
    EXPECT_EQ(TransformMatrix::dot(x, y), 0.0);
    const double p[3] = {3, 4, 0};
    // The differences are 3, 4 and -1, and 9 + 16 + 1 = 26.
    EXPECT_EQ(TransformMatrix::distance3(p, zAxis), std::sqrt(26.0));
    EXPECT_NEAR(TransformMatrix::angleAroundAxis(x, y, zAxis), 90.0, tolerance);
    // Swapping the vectors gives 270 and not -90: the angle is counted in one direction around the
    // axis.
    EXPECT_NEAR(TransformMatrix::angleAroundAxis(y, x, zAxis), 270.0, tolerance);

    double n0 = 0, n1 = 0, n2 = 0;
    TransformMatrix::normalize3(n0, n1, n2);
    EXPECT_EQ(n0 + n1 + n2, 0.0) << "length 0 is left unchanged";

    TransformMatrix outer, projector;
    // The vector is scaled to unit length first, so element (2, 2) is 1 and not 25. The projector
    // is the identity minus this product: it removes z and keeps x. The bottom corner stays 1, so
    // the outer product is still a usable transform.
    outer.setOuterProduct(0, 0, 5);
    projector.setProjector(0, 0, 5);
    EXPECT_EQ(outer.at(2, 2), 1.0);
    EXPECT_EQ(outer.at(0, 0), 0.0);
    EXPECT_EQ(outer.at(3, 3), 1.0);
    EXPECT_EQ(projector.at(2, 2), 0.0);
    EXPECT_EQ(projector.at(0, 0), 1.0);

    double azimuth, elevation;
    TransformMatrix::directionToAngles(0, -1, 0, azimuth, elevation, false, false);
    EXPECT_NEAR(azimuth, 270.0, tolerance);
    EXPECT_EQ(elevation, 0.0);
    // The azimuth enters this call holding 270 from the call before and is expected to be 270
    // afterwards.
    TransformMatrix::directionToAngles(0, 0, 0, azimuth, elevation, true, true);
    EXPECT_NEAR(elevation, 90.0, tolerance) << "no direction counts as up";
    EXPECT_NEAR(azimuth, 270.0, tolerance);

    TransformMatrix mirrored;
    // One negative factor makes the determinant -1, whereas a pure rotation such as turned has +1.
    mirrored.scale(-1, 1, 1);
    EXPECT_TRUE(mirrored.isMirroring());
    EXPECT_FALSE(turned.isMirroring());

    TransformMatrix fromMatrix;
    Matrix small(2, 3);
    small.row(0)[2] = 5;
    // The 2 by 3 block replaces the upper left corner, zeros included, so (0, 0) becomes 0
    // although the identity has 1 there.
    fromMatrix.assignMatrix(small);
    EXPECT_EQ(fromMatrix.at(0, 0), 0.0);
    EXPECT_EQ(fromMatrix.at(0, 2), 5.0);
    EXPECT_EQ(fromMatrix.at(2, 2), 1.0) << "outside the block, the identity";
    // A source larger than 4 by 4 is cut to its upper left part, and the bottom row is taken from
    // it too, so (3, 3) becomes 3.
    fromMatrix.assignMatrix(Matrix::identity(5) * 3.0);
    EXPECT_EQ(fromMatrix.at(3, 3), 3.0);
    fromMatrix.setAt(1, 2, 8.0);
    EXPECT_EQ(fromMatrix.row(1)[2], 8.0);
}

}  // namespace

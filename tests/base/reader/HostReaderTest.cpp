// Readers made by another copy of the library, as the host's are: every
// value with a text form reads through them, because the class test goes by
// the reader's class name and not by this program's type identity.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "Creator.h"
#include "HostModule.h"
#include "IdString.h"
#include "PrimParam.h"
#include "ReaderSupport.h"
#include "TLabel.h"
#include "Time.h"
#include "TransformMatrix.h"

using TOVbase::Creator;
using namespace readertest;

namespace {

TEST(HostReader, EveryValueReadsThroughAReaderOfAnotherCopy) {
    HostModule module;
    ASSERT_NE(module.makeReader, nullptr);
    ASSERT_NE(module.deleteReader, nullptr);
    struct Case {
        const char* text;
        std::function<TOVapi::Param*()> make;
        std::string printed;  // after the read
    };
    const Case cases[] = {
        {"ON", [] { return new PrimParam<bool>(); }, "1"},
        {"-3", [] { return new PrimParam<char>(); }, "4294967293"},
        {"300", [] { return new PrimParam<unsigned char>(); }, "44"},
        {"-2", [] { return new PrimParam<short>(); }, "-2"},
        {"65535", [] { return new PrimParam<unsigned short>(); }, "65535"},
        {"7", [] { return new PrimParam<int>(); }, "7"},
        {"4294967295", [] { return new PrimParam<unsigned int>(); }, "4294967295"},
        {"0.25", [] { return new PrimParam<float>(); }, "0.25"},
        {"1.5", [] { return new PrimParam<double>(); }, "1.5"},
        {"\"a b\"", [] { return new TLabel; }, "\"a b\""},
        {"set 4-TSNT-VTQ", [] { return new TOVbase::IdString; }, "4-TSNT-VTQ"},
        {"\"Fri Jan 21 09:34:38 2005\"", [] { return new TOVbase::Time; }, "\"Fri Jan 21 09:34:38 2005\""},
        {"planar 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1", [] { return new TOVbase::TransformMatrix; },
         "\n   1  0  0  5  \n   0  1  0  0  \n   0  0  1  0  \n   0  0  0  1  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TOVapi::Creator* reader = module.makeReader(c.text);
        ASSERT_NE(reader, nullptr);
        // The module's class is a type of its own that bears the same name.
        EXPECT_NE(&typeid(*reader), &typeid(Creator));
        EXPECT_STREQ(typeid(*reader).name(), typeid(Creator).name());
        EXPECT_NE(Creator::checkedCast(reader), nullptr);
        std::unique_ptr<TOVapi::Param> value(c.make());
        EXPECT_TRUE(value->readText(reader));
        EXPECT_EQ(printed(*value), c.printed);
        module.deleteReader(reader);
    }
}

}  // namespace

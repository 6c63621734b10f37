// The current stored form of parameter arrays read through an item factory
// instead of the registry: the factory makes the primitives itself at even
// entries and leaves the odd ones to the registry, makes an item of its own
// kind (code 31000) that reads its two bytes with the stream's own calls,
// and makes nothing for arrays at even entries, which are then skipped by
// their length. Whatever a read accepts stores back to a form that reads and
// stores the same.
#include <istream>
#include <ostream>

#include "ParamArrayFuzz.h"
#include "PrimParam.h"
#include "TLabel.h"
#include "Types.h"

namespace {

constexpr int32_t ownCode = 31000;

// Two bytes, read and written with the stream's own calls rather than the
// library's helpers, as an item of the host's would be.
class TwoBytes : public TOVapi::Param {
public:
    const TOVapi::TString& typeName() const override {
        static const TLabelArg name("TwoBytes");
        return name;
    }
    TwoBytes* clone() const override { return new TwoBytes(*this); }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream& in, int32_t offset, int32_t) override {
        in.seekg(offset);
        in.read(bytes_, 2);
        return in ? 2 : TOVbase::endOfStream;
    }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override { return out << "two"; }
    int32_t size() const override { return 2; }
    int32_t write(std::ostream& out, int32_t offset) const override {
        out.seekp(offset);
        out.write(bytes_, 2);
        return out ? 2 : TOVbase::writeFailed;
    }
    int32_t typeCode() const override { return ownCode; }

private:
    char bytes_[2] = {};
};

class Items : public ParamArray::ItemFactory {
public:
    TOVapi::Param* makeItem(int32_t code, int32_t index) override {
        if (code == ownCode) return new TwoBytes();
        if (index % 2 == 1) return TOVbase::Types::createParam(code);
        switch (code) {
            case 6:
                return new PrimParam<int>();
            case 9:
                return new PrimParam<double>();
            case 11:
                return new TLabel();
            case 20:
            case 10004:
                return nullptr;
            default:
                return TOVbase::Types::createParam(code);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Items items;
    return fuzzParamArrayRead(data, size, TOVbase::ParamArray::arrayTypeCode, &items);
}

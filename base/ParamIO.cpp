#include "ParamIO.h"

#include <bit>
#include <istream>
#include <ostream>

namespace TOVbase {

static_assert(std::endian::native == std::endian::little, "stored forms are the machine's own byte order");

namespace {

// A seek beyond the end of a stream that cannot seek there fails without
// setting the end-of-file state; it is the end of the stream all the same.
bool beyondEnd(std::istream& in, int32_t offset) {
    if (in.bad()) return false;
    std::ios::iostate state = in.rdstate();
    in.clear();
    std::streampos end = in.seekg(0, std::ios::end).tellg();
    in.clear(state);
    return end != std::streampos(-1) && offset >= 0 && std::streamoff(offset) > std::streamoff(end);
}

}  // namespace

int64_t streamLength(std::istream& in) {
    if (in.bad()) return -1;
    std::ios::iostate state = in.rdstate();
    in.clear();
    std::streampos end = in.seekg(0, std::ios::end).tellg();
    in.clear(state);
    return end == std::streampos(-1) ? -1 : static_cast<int64_t>(std::streamoff(end));
}

int32_t readBytes(std::istream& in, int32_t offset, void* destination, int32_t count, int32_t) {
    if (offset < 0 || count < 0) {
        in.setstate(std::ios::failbit);
        return readFailed;
    }
    in.seekg(offset);
    if (in.fail() && !in.eof() && beyondEnd(in, offset)) {
        in.setstate(std::ios::eofbit);
        return endOfStream;
    }
    if (!in.fail() && count > 0) in.read(static_cast<char*>(destination), count);
    if (!in.fail() && !in.bad()) return count;
    return in.eof() ? endOfStream : readFailed;
}

int32_t writeBytes(std::ostream& out, int32_t offset, const void* source, int32_t count, int32_t) {
    if (offset < 0 || count < 0) {
        out.setstate(std::ios::failbit);
        return writeFailed;
    }
    out.seekp(offset);
    if (!out.fail() && count > 0) out.write(static_cast<const char*>(source), count);
    if (!out.fail()) out.flush();
    if (!out.fail() && !out.bad()) return count;
    return out.eof() ? endOfStream : writeFailed;
}

}  // namespace TOVbase

// A stream buffer with room at every offset, for stored forms at the far
// end of the 32-bit offsets: it holds nothing, every read gives `first`
// followed by zeros, its end lies where the test puts it, and what goes
// through is counted.
#pragma once

#include <cstring>
#include <ios>
#include <streambuf>

namespace testhost {

class OpenEndedBuffer : public std::streambuf {
public:
    std::streamsize read = 0, written = 0;
    char first = 0;
    std::streamoff end = std::streamoff(1) << 40;

protected:
    pos_type seekpos(pos_type at, std::ios::openmode) override {
        at_ = at;
        return at;
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        at_ = (dir == std::ios::beg ? 0 : dir == std::ios::end ? end : at_) + off;
        return pos_type(at_);
    }
    std::streamsize xsgetn(char* to, std::streamsize n) override {
        std::memset(to, 0, static_cast<std::size_t>(n));
        if (n > 0) to[0] = first;
        read += n;
        at_ += n;
        return n;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        written += n;
        at_ += n;
        return n;
    }

private:
    std::streamoff at_ = 0;
};

}  // namespace testhost

// A stream buffer whose reads and writes fail without an end of file, for
// the codes that a failed transfer reports.
#pragma once

#include <ios>
#include <streambuf>

namespace testhost {

class BrokenBuffer : public std::streambuf {
protected:
    int_type underflow() override { throw 1; }
    int_type overflow(int_type) override { return traits_type::eof(); }
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(0); }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(0); }
};

}  // namespace testhost

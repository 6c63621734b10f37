#include "ParamIO.h"

#include <bit>
#include <cstring>
#include <istream>
#include <ostream>

namespace TOVbase {

static_assert(std::endian::native == std::endian::little, "stored forms are the machine's own byte order");

namespace {

// What the scopes of this thread know about the stream buffer they are on:
// how deep they are nested, where the last transfer of the helpers left the
// buffer (-1: not known, for something else may have moved it) and, for
// reads, the stream's length once it was asked for.
struct Cursor : StreamCursor {
    Cursor() = default;
    Cursor(const std::streambuf* b, int32_t d, int64_t p, int64_t e) : StreamCursor{b, d, p, e} {}
    bool on(const std::streambuf* b) const { return depth > 0 && buffer == b; }
};

// Both in one record, so that a transfer finds them in one look-up.
struct Cursors {
    Cursor read;
    Cursor write;
};
thread_local Cursors cursors;

// Whether a transfer may go straight through the stream buffer: a stream in
// a good state (an end of file is cleared by the seek that starts every
// transfer), tied to nothing, reporting failures through its state alone and
// not asked to flush after every output. The stream's own functions would
// do nothing more then, each behind a sentry of its own.
bool direct(const std::ios& stream, std::ios::iostate tolerated) {
    return (stream.rdstate() & ~tolerated) == std::ios::goodbit && !stream.tie() &&
           stream.exceptions() == std::ios::goodbit && !(stream.flags() & std::ios::unitbuf);
}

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

const std::streampos noPosition = std::streampos(std::streamoff(-1));

// Small transfers, the fields of the stored forms, are copied by their fixed
// widths; the rest as they come.
inline void copyBytes(char* to, const char* from, std::streamsize n) {
    switch (n) {
        case 1:
            *to = *from;
            return;
        case 2:
            std::memcpy(to, from, 2);
            return;
        case 4:
            std::memcpy(to, from, 4);
            return;
        case 8:
            std::memcpy(to, from, 8);
            return;
        default:
            std::memcpy(to, from, static_cast<std::size_t>(n));
    }
}

// The put and get areas of a stream buffer, used as the buffer's own inline
// sputc and sbumpc use them: a transfer that fits is copied in place, any
// other goes through the buffer's virtual functions. The same bytes land
// where sputn and sgetn would put or take them.
class Areas : public std::streambuf {
public:
    using std::streambuf::egptr;
    using std::streambuf::epptr;
    using std::streambuf::gbump;
    using std::streambuf::gptr;
    using std::streambuf::pbump;
    using std::streambuf::pptr;
    static std::streamsize put(std::streambuf* buffer, const char* source, std::streamsize n) {
        char* at = (buffer->*&Areas::pptr)();
        if ((buffer->*&Areas::epptr)() - at < n) return buffer->sputn(source, n);
        copyBytes(at, source, n);
        (buffer->*&Areas::pbump)(static_cast<int>(n));
        return n;
    }
    static std::streamsize get(std::streambuf* buffer, char* destination, std::streamsize n) {
        char* at = (buffer->*&Areas::gptr)();
        if ((buffer->*&Areas::egptr)() - at < n) return buffer->sgetn(destination, n);
        copyBytes(destination, at, n);
        (buffer->*&Areas::gbump)(static_cast<int>(n));
        return n;
    }
};

int32_t readDirect(std::istream& in, std::streambuf* buffer, Cursor* cursor, int32_t offset, void* destination,
                   int32_t count) {
    in.clear();
    if (!cursor || cursor->position != offset) {
        if (cursor) cursor->position = -1;
        if (buffer->pubseekpos(offset, std::ios::in) == noPosition) {
            in.setstate(std::ios::failbit);
            if (beyondEnd(in, offset)) {
                in.setstate(std::ios::eofbit);
                return endOfStream;
            }
            return readFailed;
        }
    }
    std::streamsize got = 0;
    try {
        if (count > 0) got = Areas::get(buffer, static_cast<char*>(destination), count);
    } catch (...) {
        // As the stream's own read does with what its buffer throws.
        if (cursor) cursor->position = -1;
        in.setstate(std::ios::badbit);
        return readFailed;
    }
    if (got < count) {
        if (cursor) cursor->position = -1;
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return endOfStream;
    }
    if (cursor) cursor->position = int64_t(offset) + count;
    return count;
}

int32_t writeDirect(std::ostream& out, std::streambuf* buffer, Cursor* cursor, int32_t offset, const void* source,
                    int32_t count) {
    if (!cursor || cursor->position != offset) {
        if (cursor) cursor->position = -1;
        if (buffer->pubseekpos(offset, std::ios::out) == noPosition) {
            out.setstate(std::ios::failbit);
            return writeFailed;
        }
    }
    try {
        if (count > 0 && Areas::put(buffer, static_cast<const char*>(source), count) != count) {
            if (cursor) cursor->position = -1;
            out.setstate(std::ios::badbit);
            return writeFailed;
        }
        // Inside a scope the outermost one flushes, once.
        if (!cursor && buffer->pubsync() == -1) {
            out.setstate(std::ios::badbit);
            return writeFailed;
        }
    } catch (...) {
        if (cursor) cursor->position = -1;
        out.setstate(std::ios::badbit);
        return writeFailed;
    }
    if (cursor) cursor->position = int64_t(offset) + count;
    return count;
}

}  // namespace

// A scope on a buffer that no scope is on starts afresh; one on the buffer
// of the scope it is inside nests in it. The other kind of transfer no
// longer knows where the buffer stands. When a scope of its own ends, the
// enclosing scope's cursor comes back with its position unknown: the parts
// in between may have reached that stream too.
StreamScope::StreamScope(StreamCursor& cursor, StreamCursor& other, const std::streambuf* buffer)
    : cursor_(cursor), buffer_(buffer), saved_(cursor) {
    if (!(cursor.depth > 0 && cursor.buffer == buffer)) cursor = StreamCursor{buffer, 0, -1, -1};
    outermost_ = cursor.depth++ == 0;
    if (other.buffer == buffer) {
        other.position = -1;
        other.end = -1;
    }
}

StreamScope::~StreamScope() {
    if (outermost_)
        cursor_ = StreamCursor{saved_.buffer, saved_.depth, -1, saved_.end};
    else
        --cursor_.depth;
}

ReadScope::ReadScope(std::istream& in) : StreamScope(cursors.read, cursors.write, in.rdbuf()) {}

WriteScope::WriteScope(std::ostream& out) : StreamScope(cursors.write, cursors.read, out.rdbuf()), out_(out) {}

int32_t WriteScope::finish(int32_t result) {
    if (!outermost_) return result;
    // What was written before a failure stays, flushed as well.
    out_.flush();
    if (result >= 0 && (out_.fail() || out_.bad())) return out_.eof() ? endOfStream : writeFailed;
    return result;
}

int64_t streamLength(std::istream& in) {
    Cursors& c = cursors;
    std::streambuf* buffer = in.rdbuf();
    Cursor* cursor = c.read.on(buffer) ? &c.read : nullptr;
    if (cursor && cursor->end >= 0) return cursor->end;
    if (in.bad()) return -1;
    std::ios::iostate state = in.rdstate();
    in.clear();
    std::streampos end = in.seekg(0, std::ios::end).tellg();
    in.clear(state);
    const int64_t length = end == std::streampos(-1) ? -1 : static_cast<int64_t>(std::streamoff(end));
    // Reading and writing share a file's one position.
    if (c.write.buffer == buffer) c.write.position = -1;
    if (cursor) {
        // The read position went with the seek; the length stays what it is
        // while the scope reads.
        cursor->position = -1;
        cursor->end = length;
    }
    return length;
}

int32_t readBytes(std::istream& in, int32_t offset, void* destination, int32_t count, int32_t) {
    Cursors& c = cursors;
    std::streambuf* buffer = in.rdbuf();
    // The common case first: inside a scope, where the last read ended. A
    // write on the buffer since would have made the position unknown.
    if (c.read.position == offset && c.read.buffer == buffer && c.read.depth > 0 && count >= 0 &&
        in.rdstate() == std::ios::goodbit && direct(in, std::ios::goodbit)) {
        char* at = (buffer->*&Areas::gptr)();
        if ((buffer->*&Areas::egptr)() - at >= count) {
            copyBytes(static_cast<char*>(destination), at, count);
            (buffer->*&Areas::gbump)(count);
            c.read.position += count;
            return count;
        }
    }
    if (offset < 0 || count < 0) {
        in.setstate(std::ios::failbit);
        return readFailed;
    }
    Cursor* cursor = c.read.on(buffer) ? &c.read : nullptr;
    // Reading and writing share a file's one position.
    if (c.write.buffer == buffer) c.write.position = -1;
    if (buffer && direct(in, std::ios::eofbit)) return readDirect(in, buffer, cursor, offset, destination, count);
    if (cursor) cursor->position = -1;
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
    Cursors& c = cursors;
    std::streambuf* buffer = out.rdbuf();
    // The common case first: inside a scope, where the last write ended, with
    // room in the put area. A read on the buffer since would have made the
    // position unknown, and the first write after it came the long way,
    // which leaves the reads' position unknown in turn.
    if (c.write.position == offset && c.write.buffer == buffer && c.write.depth > 0 && count >= 0 &&
        direct(out, std::ios::goodbit)) {
        char* at = (buffer->*&Areas::pptr)();
        if ((buffer->*&Areas::epptr)() - at >= count) {
            copyBytes(at, static_cast<const char*>(source), count);
            (buffer->*&Areas::pbump)(count);
            c.write.position += count;
            return count;
        }
    }
    if (offset < 0 || count < 0) {
        out.setstate(std::ios::failbit);
        return writeFailed;
    }
    Cursor* cursor = c.write.on(buffer) ? &c.write : nullptr;
    // Reading and writing share a file's one position, and a write may grow
    // the stream.
    if (c.read.buffer == buffer) {
        c.read.position = -1;
        c.read.end = -1;
    }
    if (buffer && direct(out, std::ios::goodbit)) return writeDirect(out, buffer, cursor, offset, source, count);
    if (cursor) cursor->position = -1;
    out.seekp(offset);
    if (!out.fail() && count > 0) out.write(static_cast<const char*>(source), count);
    if (!out.fail() && !cursor) out.flush();
    if (!out.fail() && !out.bad()) return count;
    return out.eof() ? endOfStream : writeFailed;
}

}  // namespace TOVbase

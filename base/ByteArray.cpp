#include "ByteArray.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "Memory.h"
#include "ParamIO.h"
#include "TLabel.h"
#include "TOVbase.h"
#include "Types.h"

namespace TOVbase {

namespace {
// Zero-filled, so that no byte of a buffer is ever undefined.
uint8_t* newBytes(int32_t count) { return count > 0 ? TOV_NEW uint8_t[static_cast<std::size_t>(count)]() : nullptr; }
}  // namespace

ByteArray::~ByteArray() { clear(true); }

void ByteArray::clear(bool freeData) {
    if (freeData) delete[] data_;
    data_ = nullptr;
    length_ = 0;
}

void ByteArray::adopt(uint8_t* bytes, int32_t count) {
    // Its own buffer handed back in stays: freeing it would leave the array
    // holding freed memory.
    clear(bytes != data_);
    data_ = bytes;
    // Without a buffer there are no bytes to count.
    length_ = bytes || count < 0 ? count : 0;
}

bool ByteArray::setBytes(const void* bytes, int32_t count) {
    if (!bytes || count < 1) {
        clear(true);
        return true;
    }
    uint8_t* copy = TOV_NEW uint8_t[static_cast<std::size_t>(count)];
    if (copy) std::memcpy(copy, bytes, static_cast<std::size_t>(count));
    // Released only after the copy: the bytes may be the array's own.
    clear(true);
    if (!copy) return false;
    data_ = copy;
    length_ = count;
    return true;
}

int32_t ByteArray::writeTo(std::ostream& out) const {
    return writeBytes(out, 0, data_, data_ && length_ > 0 ? length_ : 0);
}

int32_t ByteArray::loadFromStream(std::istream& in) {
    clear(true);
    int64_t size = streamLength(in);
    if (size <= 0 || size > INT32_MAX) return readFailed;
    int32_t count = static_cast<int32_t>(size);
    uint8_t* buffer = TOV_NEW uint8_t[static_cast<std::size_t>(count)];
    if (!buffer) return readFailed;
    int32_t result = readBytes(in, 0, buffer, count);
    if (result < 0) {
        delete[] buffer;
        return result;
    }
    data_ = buffer;
    length_ = count;
    return result;
}

std::iostream* ByteArray::openInput() const { return makeInputStream(data_, data_ && length_ > 0 ? length_ : 0); }

void ByteArray::closeInput(std::iostream* stream) const { deleteStream(stream); }

std::iostream* ByteArray::openOutput(int32_t count) {
    clear(true);
    uint8_t* buffer = newBytes(count);
    if (count > 0 && !buffer) return nullptr;
    std::iostream* stream = makeOutputStream(buffer, count > 0 ? count : 0);
    if (!stream) {
        delete[] buffer;
        return nullptr;
    }
    data_ = buffer;
    length_ = count > 0 ? count : 0;
    return stream;
}

void ByteArray::closeOutput(std::iostream*& stream, int32_t count) {
    int32_t room = data_ && length_ > 0 ? length_ : 0;
    copyOutAndDelete(stream, data_, count < 0 ? 0 : (count < room ? count : room));
}

int32_t ByteArray::pack(const TOVapi::Param* value) {
    clear(true);
    if (!value) return writeFailed;
    int32_t n = value->size();
    if (n < 0) return n;
    if (n > INT32_MAX - 4) return writeFailed;
    std::iostream* stream = openOutput(n + 4);
    if (!stream) return writeFailed;
    int32_t code = value->typeCode();
    int32_t result = writeBytes(*stream, 0, &code, 4);
    if (result >= 0) result = value->write(*stream, 4);
    // A value that writes other than its size said would leave a cut or
    // padded form in the bytes.
    if (result >= 0 && result != n) result = writeFailed;
    if (result < 0) {
        // Nothing half-packed stays behind for a later write to store.
        deleteStream(stream);
        clear(true);
        return result;
    }
    closeOutput(stream, n + 4);
    return result;
}

int32_t ByteArray::unpack(TOVapi::Param*& out) const {
    std::iostream* stream = openInput();
    if (!stream) return readFailed;
    int32_t code = 0;
    int32_t result = readBytes(*stream, 0, &code, 4);
    if (result >= 0) {
        out = Types::createParam(code);
        if (!out) {
            result = unknownType;
        } else {
            result = out->read(*stream, 4, code);
            if (result < 0) {
                delete out;
                out = nullptr;
            }
        }
    }
    deleteStream(stream);
    return result;
}

const TOVapi::TString& ByteArray::typeName() const {
    static const TLabelArg name("ByteArray");
    return name;
}

ByteArray* ByteArray::clone() const {
    ByteArray* copy = TOV_NEW ByteArray();
    if (!copy) return nullptr;
    if (!copy->setBytes(data_, length_)) {
        delete copy;
        return nullptr;
    }
    // A negative stored length is kept, so that the clone stores as this does.
    if (length_ < 0) copy->length_ = length_;
    return copy;
}

bool ByteArray::readText(TOVapi::Creator*) { return false; }

int32_t ByteArray::read(std::istream& in, int32_t offset, int32_t) {
    clear(true);
    int32_t stored = 0;
    int32_t result = readBytes(in, offset, &stored, 4);
    if (result < 0) return result;
    // The offset after the form, where a caller goes on, must be one.
    if (int64_t(offset) + 4 > INT32_MAX) return malformedForm;
    if (stored < 1) {
        length_ = stored;
        return 4;
    }
    int64_t end = streamLength(in);
    if (end < 0) return readFailed;
    int64_t last = int64_t(offset) + 4 + stored;
    if (last > end || last > INT32_MAX) return malformedForm;
    uint8_t* buffer = TOV_NEW uint8_t[static_cast<std::size_t>(stored)];
    if (!buffer) return readFailed;
    result = readBytes(in, offset + 4, buffer, stored);
    if (result < 0) {
        delete[] buffer;
        return result;
    }
    data_ = buffer;
    length_ = stored;
    return 4 + stored;
}

std::ostream& ByteArray::print(std::ostream& out, int32_t, int32_t) const { return out << "ByteArray"; }

int32_t ByteArray::size() const {
    // Bytes that no signed 32-bit count can give with their length field.
    int64_t total = 4 + int64_t(length_ > 0 ? length_ : 0);
    return total > INT32_MAX ? writeFailed : static_cast<int32_t>(total);
}

int32_t ByteArray::write(std::ostream& out, int32_t offset) const {
    // Length and bytes in one scope: one flush when the write returns.
    WriteScope scope(out);
    return scope.finish(writeForm(out, offset));
}

int32_t ByteArray::writeForm(std::ostream& out, int32_t offset) const {
    const int32_t total = size();
    if (total < 0) return total;
    // Nothing of a form that would end past the largest 32-bit offset.
    if (offset > INT32_MAX - total) return writeFailed;
    int32_t result = writeBytes(out, offset, &length_, 4);
    if (result < 0) return result;
    if (length_ > 0) {
        result = writeBytes(out, offset + 4, data_, length_);
        if (result < 0) return result;
    }
    return total;
}

int32_t ByteArray::typeCode() const { return byteArrayTypeCode; }

}  // namespace TOVbase

// A read-only, bounds-checked view of a FlatBuffers byte string: tables with their vtables,
// scalars, strings and vectors. Every read is checked against the end of the buffer (and a
// table field against its table's size) in 64 bits, so a corrupt or truncated file ends in a
// FlatBufferError and never in a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvo::dnn {

struct FlatBufferError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FlatBuffer;

// A vector: `count` elements of `stride` bytes starting at `start` (already bounds-checked).
struct FlatVector {
    const FlatBuffer* buffer = nullptr;
    uint64_t start = 0;
    uint32_t count = 0;
    uint32_t stride = 0;
    bool present = false;
};

// A table: its position and vtable, both checked when the table was opened.
class FlatTable {
public:
    FlatTable() = default;
    bool present() const { return buffer_ != nullptr; }

    // Position of field `index` inside the buffer, or 0 when the field is absent. The field's
    // `width` bytes are checked against the table and the buffer.
    uint64_t field(int index, uint32_t width) const;

    template <class T>
    T scalar(int index, T fallback) const;
    FlatTable table(int index) const;  // absent field: a table that is not present
    FlatVector vector(int index, uint32_t stride) const;  // absent: not present, no elements
    std::string string(int index) const;                  // absent: empty

private:
    friend class FlatBuffer;
    const FlatBuffer* buffer_ = nullptr;
    uint64_t position_ = 0;
    uint64_t vtable_ = 0;
    uint16_t vtable_size_ = 0;
    uint16_t table_size_ = 0;
};

class FlatBuffer {
public:
    FlatBuffer(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }

    // Throws unless [position, position + bytes) lies inside the buffer.
    void need(uint64_t position, uint64_t bytes) const
    {
        if (position > size_ || bytes > size_ - position) fail("data past the end of the file");
    }
    template <class T>
    T read(uint64_t position) const
    {
        need(position, sizeof(T));
        T value;
        std::memcpy(&value, data_ + position, sizeof(T));  // little-endian files, any alignment
        return value;
    }
    // The target of the 32-bit forward offset stored at `position`.
    uint64_t follow(uint64_t position) const
    {
        const uint64_t target = position + read<uint32_t>(position);
        need(target, 1);
        return target;
    }
    FlatTable table_at(uint64_t position) const;
    FlatVector vector_at(uint64_t position, uint32_t stride) const;
    // The root table: the offset in the first four bytes; `identifier` must follow it.
    FlatTable root(const char (&identifier)[5]) const;
    // Element i of a vector of tables (each element a forward offset to its table).
    FlatTable table_element(const FlatVector& v, uint32_t i) const { return table_at(follow(element(v, i))); }
    uint64_t element(const FlatVector& v, uint32_t i) const
    {
        if (i >= v.count) fail("vector index out of range");
        return v.start + static_cast<uint64_t>(i) * v.stride;
    }

    [[noreturn]] static void fail(const std::string& what) { throw FlatBufferError(what); }

private:
    const uint8_t* data_;
    size_t size_;
};

inline FlatTable FlatBuffer::table_at(uint64_t position) const
{
    const int32_t back = read<int32_t>(position);
    const int64_t vtable = static_cast<int64_t>(position) - back;
    if (vtable < 0 || static_cast<uint64_t>(vtable) >= size_) fail("table without a valid vtable");
    FlatTable t;
    t.buffer_ = this;
    t.position_ = position;
    t.vtable_ = static_cast<uint64_t>(vtable);
    t.vtable_size_ = read<uint16_t>(t.vtable_);
    t.table_size_ = read<uint16_t>(t.vtable_ + 2);
    if (t.vtable_size_ < 4 || t.vtable_size_ % 2 != 0) fail("malformed vtable");
    need(t.vtable_, t.vtable_size_);
    if (t.table_size_ < 4) fail("malformed table");
    need(position, t.table_size_);
    return t;
}

inline FlatVector FlatBuffer::vector_at(uint64_t position, uint32_t stride) const
{
    FlatVector v;
    v.buffer = this;
    v.count = read<uint32_t>(position);
    v.start = position + 4;
    v.stride = stride;
    v.present = true;
    need(v.start, static_cast<uint64_t>(v.count) * stride);
    return v;
}

inline FlatTable FlatBuffer::root(const char (&identifier)[5]) const
{
    need(0, 8);
    if (std::memcmp(data_ + 4, identifier, 4) != 0) fail("missing file identifier");
    return table_at(follow(0));
}

inline uint64_t FlatTable::field(int index, uint32_t width) const
{
    if (!buffer_) return 0;
    const uint64_t slot = 4 + 2 * static_cast<uint64_t>(index);
    if (slot + 2 > vtable_size_) return 0;
    const uint16_t offset = buffer_->read<uint16_t>(vtable_ + slot);
    if (offset == 0) return 0;
    if (static_cast<uint64_t>(offset) + width > table_size_) FlatBuffer::fail("field outside its table");
    return position_ + offset;
}

template <class T>
T FlatTable::scalar(int index, T fallback) const
{
    const uint64_t at = field(index, sizeof(T));
    return at ? buffer_->read<T>(at) : fallback;
}

inline FlatTable FlatTable::table(int index) const
{
    const uint64_t at = field(index, 4);
    return at ? buffer_->table_at(buffer_->follow(at)) : FlatTable();
}

inline FlatVector FlatTable::vector(int index, uint32_t stride) const
{
    const uint64_t at = field(index, 4);
    return at ? buffer_->vector_at(buffer_->follow(at), stride) : FlatVector();
}

inline std::string FlatTable::string(int index) const
{
    const FlatVector v = vector(index, 1);
    if (!v.present) return std::string();
    return std::string(reinterpret_cast<const char*>(buffer_->data() + v.start), v.count);
}

}  // namespace orvo::dnn

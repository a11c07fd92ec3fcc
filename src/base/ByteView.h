// Bounds-checked little- and big-endian reads of on-disk fields by offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

// A read outside the view yields 0 (or an empty result) and clears ok() for good,
// so a decoder can read all its fields and check once at the end.
class ByteView {
public:
    ByteView() = default;
    ByteView(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}
    explicit ByteView(std::span<const std::byte> bytes)
        : ByteView(bytes.data(), bytes.size()) {}

    std::size_t size() const { return size_; }
    bool ok() const { return ok_; }
    const std::uint8_t* data() const { return data_; }

    bool has(std::size_t offset, std::size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }

    std::uint8_t u8(std::size_t offset) const {
        return check(offset, 1) ? data_[offset] : 0;
    }
    std::uint16_t le16(std::size_t offset) const { return static_cast<std::uint16_t>(little(offset, 2)); }
    std::uint32_t le32(std::size_t offset) const { return static_cast<std::uint32_t>(little(offset, 4)); }
    std::uint64_t le64(std::size_t offset) const { return little(offset, 8); }
    std::uint16_t be16(std::size_t offset) const { return static_cast<std::uint16_t>(big(offset, 2)); }
    std::uint32_t be32(std::size_t offset) const { return static_cast<std::uint32_t>(big(offset, 4)); }
    std::uint64_t be64(std::size_t offset) const { return big(offset, 8); }

    // A sub-view; out of range gives an empty view and clears ok().
    ByteView sub(std::size_t offset, std::size_t count) const {
        if (!check(offset, count)) return ByteView();
        return ByteView(data_ + offset, count);
    }

    // The raw bytes as text (no decoding), e.g. for signatures.
    std::string_view bytes(std::size_t offset, std::size_t count) const {
        if (!check(offset, count)) return {};
        return {reinterpret_cast<const char*>(data_ + offset), count};
    }

    bool matches(std::size_t offset, std::string_view expected) const {
        return has(offset, expected.size()) && bytes(offset, expected.size()) == expected;
    }

    // `count` UTF-16LE code units starting at offset.
    std::u16string utf16le(std::size_t offset, std::size_t count) const { return utf16(offset, count, 0, 1); }
    // `count` UTF-16BE code units starting at offset.
    std::u16string utf16be(std::size_t offset, std::size_t count) const { return utf16(offset, count, 1, 0); }

private:
    // `low` and `high` are the positions of each unit's two bytes.
    std::u16string utf16(std::size_t offset, std::size_t count, std::size_t low, std::size_t high) const {
        if (count > size_ / 2 || !check(offset, count * 2)) return {};
        std::u16string text(count, u'\0');
        for (std::size_t i = 0; i < count; ++i)
            text[i] = static_cast<char16_t>(data_[offset + 2 * i + low] | (data_[offset + 2 * i + high] << 8));
        return text;
    }
    bool check(std::size_t offset, std::size_t count) const {
        if (has(offset, count)) return true;
        ok_ = false;
        return false;
    }
    std::uint64_t little(std::size_t offset, std::size_t count) const {
        if (!check(offset, count)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = count; i-- > 0;) value = (value << 8) | data_[offset + i];
        return value;
    }
    std::uint64_t big(std::size_t offset, std::size_t count) const {
        if (!check(offset, count)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = (value << 8) | data_[offset + i];
        return value;
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    mutable bool ok_ = true;
};

}  // namespace quillon

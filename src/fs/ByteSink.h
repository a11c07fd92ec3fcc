// Where recovered content goes: a file on the host, or memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace quillon {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual bool writeZeros(std::uint64_t count) = 0;
};

// Fills a buffer of fixed size from its start; refuses what would not fit.
class SpanSink : public ByteSink {
public:
    explicit SpanSink(std::span<std::uint8_t> out) : out(out) {}

    bool write(const void* data, std::size_t size) override {
        if (size > out.size() - filled) return false;
        std::memcpy(out.data() + filled, data, size);
        filled += size;
        return true;
    }
    bool writeZeros(std::uint64_t count) override {
        if (count > out.size() - filled) return false;
        std::memset(out.data() + filled, 0, static_cast<std::size_t>(count));
        filled += static_cast<std::size_t>(count);
        return true;
    }

    std::size_t size() const { return filled; }

private:
    std::span<std::uint8_t> out;
    std::size_t filled = 0;
};

// Keeps at most `limit` bytes; refuses (returns false) once more would be needed.
class MemorySink : public ByteSink {
public:
    explicit MemorySink(std::size_t limit) : limit(limit) {}

    bool write(const void* data, std::size_t size) override {
        if (size > limit - bytes.size()) return false;
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
        return true;
    }
    bool writeZeros(std::uint64_t count) override {
        if (count > limit - bytes.size()) return false;
        bytes.resize(bytes.size() + count, 0);
        return true;
    }

    std::vector<std::uint8_t> bytes;

private:
    std::size_t limit;
};

}  // namespace quillon

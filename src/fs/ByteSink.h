// Where recovered content goes: a file on the host, or memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual bool writeZeros(std::uint64_t count) = 0;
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

// Crafted LZNT1 units for the tests: chunks of literals and back-references.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::test {

inline std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds a unit chunk by chunk: items are literal bytes or (displacement, length) tokens.
class UnitBuilder {
public:
    UnitBuilder& compressedChunk(const std::vector<std::vector<std::uint8_t>>& groups) {
        std::vector<std::uint8_t> body;
        for (const auto& group : groups) body.insert(body.end(), group.begin(), group.end());
        const auto header = static_cast<std::uint16_t>(0xB000 | (body.size() - 1));
        bytes.push_back(static_cast<std::uint8_t>(header));
        bytes.push_back(static_cast<std::uint8_t>(header >> 8));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    UnitBuilder& storedChunk(const std::vector<std::uint8_t>& data) {
        bytes.push_back(0xFF);
        bytes.push_back(0x3F);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> literals(const std::string& text) { return {text.begin(), text.end()}; }

// One flag byte followed by its items.
inline std::vector<std::uint8_t> group(std::uint8_t flags, std::vector<std::uint8_t> items) {
    items.insert(items.begin(), flags);
    return items;
}

inline std::vector<std::uint8_t> token(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

}  // namespace quillon::test

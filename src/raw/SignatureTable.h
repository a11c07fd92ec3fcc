// The signatures compared with every sector: one row per key's starting signature,
// then one per key's ending signature, each at its offset inside the sector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "raw/SignatureKey.h"

namespace quillon {

// A signature byte that matches any byte.
constexpr std::uint8_t kWildcard = 0x2A;

struct SignatureRow {
    std::uint8_t length = 0;
    std::size_t entry = 0;
    std::int32_t offset = 0;  // where in the sector it is compared
    std::array<std::uint8_t, 10> bytes{};
};

enum class SignatureKind { Start, End };

struct SectorMatch {
    std::size_t entry = 0;
    SignatureKind kind = SignatureKind::Start;
};

class SignatureTable {
public:
    // Rows 0..n-1 the starting signatures in key order, rows n..2n-1 the ending ones.
    void build(const std::vector<SearchKey>& keys);
    bool empty() const { return rows.empty(); }
    std::size_t keyCount() const { return rows.size() / 2; }
    const SignatureRow& row(std::size_t index) const { return rows.at(index); }

    // The first row, starting signatures first, whose bytes all match the sector at its
    // offset; rows of one byte (or none) never match, nor rows that leave the sector.
    std::optional<SectorMatch> match(const std::uint8_t* sector, std::size_t size) const;

private:
    // Rows by the sector byte of their first fixed signature byte: for each place in
    // the sector such a byte lies at, the rows (in order) whose byte there is each
    // value. Most sectors meet no row at all.
    struct Anchor {
        std::size_t position = 0;
        std::array<std::vector<std::uint32_t>, 256> rowsByByte;
    };
    bool rowMatches(std::size_t index, const std::uint8_t* sector, std::size_t size) const;

    std::vector<SignatureRow> rows;
    std::vector<Anchor> anchors;
    std::vector<std::uint32_t> wildRows;  // rows of wildcards alone
};

// Whether `signature` matches `data` (which holds at least its length), "*" matching any byte.
bool signatureMatches(const std::uint8_t* data, const std::vector<std::uint8_t>& signature);
bool signatureMatches(const std::uint8_t* data, const std::uint8_t* signature, std::size_t length);

// The first position in [from, to) at which `signature` matches with all its bytes
// inside data[0, size); `to` when there is none.
std::size_t findSignature(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t to,
                          const std::vector<std::uint8_t>& signature);

}  // namespace quillon

// A carving candidate's bytes as its format check reads them: from the candidate's
// start up to the largest size its type may have, read through the volume's reader
// one window at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

class readWriteInterface;

class CandidateBytes {
public:
    static constexpr std::size_t kWindow = 1 << 20;

    explicit CandidateBytes(readWriteInterface& reader) : reader(reader) {}

    // The candidate at volume byte `start` (a sector boundary), `limit` bytes at most.
    void reset(std::int64_t start, std::int64_t limit);

    // Bytes of the volume the caller holds already (the scan's current block), from
    // volume byte `from`: what lies inside them is not read again. They must stay as
    // they are until the next lend.
    void lend(const std::uint8_t* data, std::int64_t from, std::int64_t bytes);

    std::int64_t limit() const { return end; }

    // `count` bytes (at most kWindow) at `offset` from the candidate's start; shorter,
    // or empty, where the limit cuts them. Valid until the next call.
    ByteView at(std::int64_t offset, std::size_t count);

    // The bytes from `offset` on that one read brings, for walks that go through the
    // data byte by byte: few at first, more as the walk goes on. Empty at the limit.
    ByteView ahead(std::int64_t offset);

    // The first place at or after `from` (and before `to`, held to the limit) where
    // `needle` lies whole; nullopt when there is none.
    std::optional<std::int64_t> find(std::string_view needle, std::int64_t from, std::int64_t to);

private:
    bool load(std::int64_t offset, std::size_t count);

    readWriteInterface& reader;
    std::vector<std::uint8_t> window;
    const std::uint8_t* windowData = nullptr;  // the window's bytes: ours, or lent ones
    const std::uint8_t* lent = nullptr;
    std::int64_t lentFrom = 0;
    std::int64_t lentBytes = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;          // the limit, from the start
    std::int64_t windowFrom = 0;   // candidate offset of window[0]
    std::int64_t windowBytes = 0;  // bytes held, 0 when nothing is
    // How much a load reads beyond what is asked: small at first, since most checks
    // decide on a header, doubling as a walk goes on.
    std::int64_t readAhead = 0;
};

}  // namespace quillon

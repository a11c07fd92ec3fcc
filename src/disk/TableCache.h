// A bounded cache of tables loaded from an image (grain tables, sector bitmaps), so a
// sequential read loads each table once instead of once per sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace quillon {

template <typename Table>
class TableCache {
public:
    explicit TableCache(std::size_t capacity) : capacity(capacity) {}

    // The table stored under `key`, loaded by `load(key)` on a miss. The reference
    // stays valid until the next call.
    template <typename Load>
    const Table& get(std::uint64_t key, Load load) {
        const auto found = tables.find(key);
        if (found != tables.end()) return found->second;
        // Emptied whole when full: simple, and a sequential read refills it in order.
        if (tables.size() >= capacity) tables.clear();
        return tables.emplace(key, load(key)).first->second;
    }

    void clear() { tables.clear(); }

private:
    std::size_t capacity;
    std::unordered_map<std::uint64_t, Table> tables;
};

}  // namespace quillon

// The flat record arrays of the FAT family as a tree: each record names its parent's
// index; parents get their children in record order.
#pragma once

#include <cstdint>
#include <vector>

namespace quillon {

// Links every record under its parent (firstChild, then nextSibling; -1 ends), in
// record order. A record that names itself, or no record, as its parent stays out.
template <typename Record>
void linkByParent(std::vector<Record>& records) {
    std::vector<std::int32_t> lastChild(records.size(), -1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::int32_t parent = records[i].parentIndex;
        if (parent < 0 || static_cast<std::size_t>(parent) >= records.size() || static_cast<std::size_t>(parent) == i)
            continue;
        std::int32_t& tail = lastChild[static_cast<std::size_t>(parent)];
        if (tail < 0)
            records[static_cast<std::size_t>(parent)].firstChild = static_cast<std::int32_t>(i);
        else
            records[static_cast<std::size_t>(tail)].nextSibling = static_cast<std::int32_t>(i);
        tail = static_cast<std::int32_t>(i);
    }
}

template <typename Record>
std::vector<std::int64_t> childrenOf(const std::vector<Record>& records, std::int64_t index) {
    std::vector<std::int64_t> out;
    if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return out;
    for (std::int32_t child = records[static_cast<std::size_t>(index)].firstChild;
         child >= 0 && static_cast<std::size_t>(child) < records.size() && out.size() < records.size();
         child = records[static_cast<std::size_t>(child)].nextSibling)
        out.push_back(child);
    return out;
}

}  // namespace quillon

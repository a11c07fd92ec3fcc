// Trees for tests drawn in one line: u"root[dir[a b] other]" is a folder root holding
// a folder dir (with files a and b) and a file other.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/ResultTree.h"

namespace quillon::test {

// Inserts the picture's items through `insert(name, parent, isFolder)` and gives them
// back in the order they were inserted, which is pre-order.
template <std::size_t N, class Insert>
std::array<TreeItem, N> growTree(std::u16string_view picture, Insert insert) {
    std::vector<TreeItem> made;
    std::vector<TreeItem> parents{kNoItem};
    std::u16string name;
    const auto addFile = [&] {
        if (!name.empty()) made.push_back(insert(name, parents.back(), false));
        name.clear();
    };
    for (const char16_t c : picture) {
        if (c == u'[') {
            made.push_back(insert(name, parents.back(), true));
            parents.push_back(made.back());
            name.clear();
        } else if (c == u' ' || c == u']') {
            addFile();
            if (c == u']') parents.pop_back();
        } else {
            name += c;
        }
    }
    addFile();
    if (made.size() != N) throw std::invalid_argument("the picture holds another number of items");
    std::array<TreeItem, N> items{};
    std::copy(made.begin(), made.end(), items.begin());
    return items;
}

}  // namespace quillon::test

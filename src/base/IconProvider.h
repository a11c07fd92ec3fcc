// Icon indices for tree items. The core only knows them as opaque numbers; the wizard
// maps them to the desktop theme's icons by name, without touching the disk.
#pragma once

#include <string>

namespace quillon {

class IconProvider {
public:
    static constexpr int kPlaceholderIcon = 1;

    virtual ~IconProvider() = default;
    virtual int folderIconIndex() const { return 3; }
    virtual int fileIconIndex(const std::u16string& /*name*/) const { return 4; }
};

}  // namespace quillon

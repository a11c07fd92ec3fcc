// The engine interface's shared steps.
#include "fs/RecoveryEngine.h"

#include "fs/RecycleBin.h"

namespace quillon {

void RecoveryEngine::recycleBinPass() {
    if (!keepsRecycleBin() || !context.tree) return;
    static const IconProvider kDefaultIcons;
    renameRecycledItems(*this, *context.tree, volumeItem, context.icons ? *context.icons : kDefaultIcons);
}

}  // namespace quillon

// Recycle-bin folders ("$RECYCLE.BIN", "$RECYCLEBIN") hold, per user, $I files that
// name the former path of each $R item; the items get their former names back.
#pragma once

#include <map>
#include <string>

#include "base/IconProvider.h"
#include "base/ResultTree.h"
#include "fs/RecoveryEngine.h"

namespace quillon {

// Renames the recycled items under every recycle-bin folder of the tree's top level.
void renameRecycledItems(RecoveryEngine& engine, const ResultTree& tree, TreeItem volumeItem, const IconProvider& icons);

// $I name -> former name, for the $I files of one user's folder.
std::map<std::u16string, std::u16string> readRecycleBinNames(RecoveryEngine& engine, RecordRef folder);

}  // namespace quillon

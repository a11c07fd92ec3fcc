// The wizard's icons for tree items: one index per kind of file, chosen by the name's
// extension alone, so nothing is looked up on disk. Indices may be asked for from any
// thread; the icons themselves only on the interface thread.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/IconProvider.h"

namespace quillon {

class QtIconProvider : public IconProvider {
public:
    static constexpr int kFolderIcon = 3;
    static constexpr int kFirstFileIcon = 4;

    int folderIconIndex() const override { return kFolderIcon; }
    int fileIconIndex(const std::u16string& name) const override;

    // A null icon for indices it never gave out (the placeholder's among them).
    QIcon icon(int index) const;

private:
    int indexForKind(const QString& kind) const;

    mutable std::mutex mutex;
    mutable std::unordered_map<std::u16string, int> byExtension;
    mutable std::vector<QString> kinds;  // the generic icon name of each file index
    mutable QHash<int, QIcon> made;
};

}  // namespace quillon

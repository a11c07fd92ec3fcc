// How a parsed volume is shown: the tree filled lazily under "..DUMY.." placeholders,
// and the rows the list gets for a label click, an expansion or a double click.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/IconProvider.h"
#include "base/ResultTree.h"
#include "fs/RecoveryEngine.h"
#include "results/Presentation.h"

namespace quillon {

constexpr char16_t kPlaceholderLabel[] = u"..DUMY..";

struct ListRow {
    std::u16string label;
    RowTexts texts;        // empty for the double-click rows, which show names only
    TreeItem item = kNoItem;
    RecordRef record = kNoRecord;
};

class ResultsView {
public:
    ResultsView(ResultTree& tree, RecoveryEngine& engine, const IconProvider& icons)
        : tree(tree), engine(engine), icons(icons) {}

    // End of a parse: a placeholder under every top-level folder that has children.
    void addPlaceholders();
    // Loads a folder item's children once, replacing its placeholder; new children
    // take the folder's check mark.
    void fillFolder(TreeItem folder);

    // What the list shows after each action; nullopt leaves the list as it was.
    std::optional<std::vector<ListRow>> labelClicked(TreeItem item);
    std::optional<std::vector<ListRow>> expanding(TreeItem item);
    // A double click on a file asks for the single-file save instead (returns nullopt
    // and sets `saveRequested`).
    std::optional<std::vector<ListRow>> doubleClicked(TreeItem item, RecordRef* saveRequested);

    ListRow rowFor(TreeItem item, RecordRef record);

private:
    RecordRef recordOf(TreeItem item) const;

    ResultTree& tree;
    RecoveryEngine& engine;
    const IconProvider& icons;
};

// End of a parse: the engine's top level under its volume item, deleted entries red,
// and the volume item opened.
void fillTopLevel(RecoveryEngine& engine, ResultTree& tree, const IconProvider& icons, WorkerHost& host);

// The common frame of every parse worker: busy while it runs, the engine's steps,
// the top level, placeholders, the recycle-bin pass, and the closing message. False, without the
// closing message, when the engine built nothing.
bool runParse(RecoveryEngine& engine, ResultTree& tree, const IconProvider& icons, WorkerControl& control,
              WorkerHost& host, RecoveryMode mode);

}  // namespace quillon

// How a parsed volume is shown: the tree filled lazily, and the list's rows.
#include "results/ResultsView.h"

#include "base/NameCodec.h"
#include "base/WorkerControl.h"
#include "base/WorkerHost.h"

namespace quillon {

RecordRef ResultsView::recordOf(TreeItem item) const {
    // Item data counts as a record only when the engine accepts it. Anything else gives kNoRecord,
    // which the callers below treat as nothing to show.
    const ItemData data = tree.getItemData(item);
    return engine.isValidRecord(data) ? data : kNoRecord;
}

void ResultsView::addPlaceholders() {
    // Only the children of the tree's first root item are visited. A placeholder child makes a
    // folder expandable before its children are loaded, and fillFolder removes it on first use.
    const TreeItem top = tree.firstChild(kNoItem);
    for (TreeItem child = tree.firstChild(top); child != kNoItem; child = tree.nextSibling(child)) {
        const RecordRef record = recordOf(child);
        if (record != kNoRecord && engine.isFolder(record) && engine.hasChildren(record))
            tree.insertItem(kPlaceholderLabel, IconProvider::kPlaceholderIcon, IconProvider::kPlaceholderIcon, child);
    }
}

void ResultsView::fillFolder(TreeItem folder) {
    const RecordRef record = recordOf(folder);
    if (record == kNoRecord || !engine.isFolder(record)) return;
    // The check mark is read before any change, so the loaded children can copy it.
    const bool checked = tree.getCheck(folder);
    const TreeItem first = tree.firstChild(folder);
    // The placeholder must go before the emptiness test below; otherwise it would look like real
    // children and the folder would never load.
    if (first != kNoItem && tree.itemText(first) == kPlaceholderLabel) tree.deleteItem(first);
    if (tree.firstChild(folder) != kNoItem) return;  // filled before
    for (const RecordRef child : engine.children(record)) {
        const std::u16string name = engine.name(child);
        const bool isFolder = engine.isFolder(child);
        const int icon = isFolder ? icons.folderIconIndex() : icons.fileIconIndex(name);
        const TreeItem item = tree.insertItem(name, icon, icon, folder);
        // A child folder with children gets its own placeholder, so loading stays one level at a
        // time.
        if (isFolder && engine.hasChildren(child))
            tree.insertItem(kPlaceholderLabel, IconProvider::kPlaceholderIcon, IconProvider::kPlaceholderIcon, item);
        if (engine.drawnDeleted(child, record)) tree.setItemColor(item, kRed);
        // Storing the record lets recordOf find it on later clicks.
        tree.setItemData(item, child);
        tree.setCheck(item, checked);
    }
}

// A link's row shows where it points: "name -> target".
ListRow ResultsView::rowFor(TreeItem item, RecordRef record) {
    std::u16string label = tree.itemText(item);
    // An unreadable link target becomes an empty text, leaving the label ending in " -> ".
    if (engine.isLink(record)) label += u" -> " + utf8ToUtf16(visibleUtf8(engine.linkTarget(record).value_or("")));
    return {std::move(label), rowTexts(engine.facts(record)), item, record};
}

std::optional<std::vector<ListRow>> ResultsView::labelClicked(TreeItem item) {
    const RecordRef record = recordOf(item);
    if (record == kNoRecord) return std::nullopt;
    // A file shows as its own single row. A folder shows only its file children, never its
    // subfolders, and the list stays unchanged when the folder has no children.
    if (!engine.isFolder(record)) return std::vector<ListRow>{rowFor(item, record)};
    fillFolder(item);
    if (!tree.hasChildren(item)) return std::nullopt;
    std::vector<ListRow> rows;
    for (TreeItem child = tree.firstChild(item); child != kNoItem; child = tree.nextSibling(child)) {
        const RecordRef childRecord = recordOf(child);
        if (childRecord != kNoRecord && !engine.isFolder(childRecord)) rows.push_back(rowFor(child, childRecord));
    }
    return rows;
}

std::optional<std::vector<ListRow>> ResultsView::expanding(TreeItem item) {
    fillFolder(item);
    if (!tree.hasChildren(item)) return std::nullopt;
    // An empty vector, unlike nullopt, replaces the list's rows with none.
    return std::vector<ListRow>{};
}

std::optional<std::vector<ListRow>> ResultsView::doubleClicked(TreeItem item, RecordRef* saveRequested) {
    const RecordRef record = recordOf(item);
    if (record == kNoRecord) return std::nullopt;
    if (!engine.isFolder(record)) {
        if (saveRequested) *saveRequested = record;
        return std::nullopt;
    }
    fillFolder(item);
    if (!tree.hasChildren(item)) return std::nullopt;
    std::vector<ListRow> rows;
    // Files are told apart here by their icon, not by their record. These rows carry names only,
    // with empty texts.
    for (TreeItem child = tree.firstChild(item); child != kNoItem; child = tree.nextSibling(child))
        if (tree.itemImage(child) != icons.folderIconIndex())
            rows.push_back({tree.itemText(child), {}, child, recordOf(child)});
    return rows;
}

void fillTopLevel(RecoveryEngine& engine, ResultTree& tree, const IconProvider& icons, WorkerHost& host) {
    const auto top = engine.topLevel();
    // With no top level, nothing is inserted and the volume item is not opened.
    if (!top) return;
    for (const RecordRef record : *top) {
        const std::string status = engine.fillStatus(record);
        if (!status.empty()) host.status(status);
        const std::u16string name = engine.name(record);
        const bool folder = engine.isFolder(record);
        const int icon = folder ? icons.folderIconIndex() : icons.fileIconIndex(name);
        const TreeItem item = tree.insertItem(name, icon, icon, engine.volumeItem);
        tree.setItemData(item, record);
        if (engine.isDeleted(record)) tree.setItemColor(item, kRed);
        if (folder && engine.expandsTopFolders()) tree.expand(item, ExpandAction::Expand);
    }
    tree.expand(engine.volumeItem, ExpandAction::Expand);
}

bool runParse(RecoveryEngine& engine, ResultTree& tree, const IconProvider& icons, WorkerControl& control,
              WorkerHost& host, RecoveryMode mode) {
    // On a failed parse only busy is cleared: no top level, no placeholders and no closing
    // message.
    control.start();
    control.busy = true;
    if (!engine.parse(mode)) {
        control.busy = false;
        return false;
    }
    fillTopLevel(engine, tree, icons, host);
    // Placeholders are added after the top level, since addPlaceholders walks items already in the
    // tree. The recycle-bin pass runs only once both are in place.
    ResultsView(tree, engine, icons).addPlaceholders();
    engine.recycleBinPass();
    const std::string done = "Scanning processing done.Select save button to save the data.";
    host.finished(done);
    host.status(done);
    control.busy = false;
    return true;
}

}  // namespace quillon

// The tri-state check tree's model: items, their check records and check propagation, thread-safe.
#include "controls/CheckTree.h"

#include <algorithm>
#include <utility>

namespace quillon {

// Listeners start as an empty set, so dispatch always finds a snapshot.
CheckTree::CheckTree() : listeners(std::make_shared<Listeners>()) {}

CheckTree::~CheckTree() = default;

void CheckTree::initialise() {
    // One locked change empties the tree and resets five options; showImages keeps its value.
    changeLocked([&](Events& events) {
        deleteAllLocked(events);
        settings.readOnly = false;
        settings.propagateChecks = false;
        settings.checkBoxesEnabled = true;
        settings.selectOnCheck = true;
        settings.showTooltips = true;
    });
}

void CheckTree::initialiseForResults() {
    initialise();
    // A second change with its own dispatch; showImages now affects items inserted from here on.
    CheckTreeOptions chosen = options();
    chosen.propagateChecks = true;
    chosen.showImages = true;
    chosen.showTooltips = false;
    setOptions(chosen);
}

CheckTreeOptions CheckTree::options() const {
    // A copy, so callers read options without holding the lock.
    std::lock_guard lock(mutex);
    return settings;
}

void CheckTree::setOptions(const CheckTreeOptions& options) {
    {
        std::lock_guard lock(mutex);
        // Only the options change; counters already in the records are left as they are.
        settings = options;
    }
    // Always one Changed event with no item.
    dispatch({Event{.kind = Event::Kind::Model, .change = ModelChange::Changed}});
}

// Listeners are swapped as a whole so dispatch can use a snapshot without the lock.
void CheckTree::replaceListeners(const std::function<void(Listeners&)>& change) {
    std::shared_ptr<const Listeners> previous;
    {
        std::lock_guard lock(mutex);
        // Copy then change, so a snapshot taken by dispatch is never altered under it.
        auto updated = std::make_shared<Listeners>(*listeners);
        change(*updated);
        previous = std::exchange(listeners, std::move(updated));
    }
    // `previous` dies here, outside the lock, in case a capture's destructor calls back in.
}

void CheckTree::onCheckBoxClicked(CheckBoxClickedCallback callback) {
    // Each kind has one slot: a new callback replaces the old one.
    replaceListeners([&](Listeners& all) { all.checkBoxClicked = std::move(callback); });
}

void CheckTree::onItemExpanded(ItemExpandedCallback callback) {
    replaceListeners([&](Listeners& all) { all.itemExpanded = std::move(callback); });
}

void CheckTree::onLabelClicked(LabelClickedCallback callback) {
    replaceListeners([&](Listeners& all) { all.labelClicked = std::move(callback); });
}

void CheckTree::onModelChanged(ModelChangedCallback callback) {
    replaceListeners([&](Listeners& all) { all.modelChanged = std::move(callback); });
}

void CheckTree::changeLocked(const std::function<void(Events&)>& change) {
    Events events;
    {
        std::lock_guard lock(mutex);
        // Events are gathered under the lock and sent after it is released, so a callback may read
        // the tree again.
        change(events);
    }
    dispatch(events);
}

void CheckTree::dispatch(const Events& events) const {
    if (events.empty()) return;
    std::shared_ptr<const Listeners> current;
    {
        std::lock_guard lock(mutex);
        // The snapshot is taken once: a listener replaced during this dispatch is used from the
        // next one on.
        current = listeners;
    }
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Kind::CheckBoxClicked:
            if (current->checkBoxClicked) current->checkBoxClicked(event.item, event.value);
            break;
        case Event::Kind::ItemExpanded:
            if (current->itemExpanded) current->itemExpanded(event.item, event.value);
            break;
        case Event::Kind::LabelClicked:
            if (current->labelClicked) current->labelClicked(event.item);
            break;
        case Event::Kind::Model:
            if (current->modelChanged) current->modelChanged(event.change, event.item, event.parent);
            break;
        }
    }
}

// ---- lookups (lock held) ----

const CheckTree::Node* CheckTree::findNode(TreeItem item) const {
    // Handles are offsets from firstHandle: handles from before the last deleteAll fall below it
    // and are refused, as is every lookup while tearingDown is set.
    if (tearingDown || item < firstHandle) return nullptr;
    // With firstHandle 100, item 103 is slot 3.
    const TreeItem slot = item - firstHandle;
    if (slot >= nodes.size() || !nodes[slot]) return nullptr;
    return &*nodes[slot];
}

CheckTree::Node* CheckTree::findNode(TreeItem item) {
    return const_cast<Node*>(std::as_const(*this).findNode(item));
}

CheckTree::Node& CheckTree::at(TreeItem item) {
    // No checks: callers must have validated the handle.
    return *nodes[item - firstHandle];
}

const CheckTree::Node& CheckTree::at(TreeItem item) const {
    return *nodes[item - firstHandle];
}

// Pre-order successor that never leaves the subtree of `root` (kNoItem: the whole tree).
TreeItem CheckTree::nextPreOrder(TreeItem item, TreeItem root, bool descend) const {
    // With `descend` false the children of `item` are skipped.
    if (descend && at(item).firstChild != kNoItem) return at(item).firstChild;
    // The climb stops at `root`, so root's own siblings are never returned.
    for (TreeItem current = item; current != root; current = at(current).parent) {
        if (at(current).next != kNoItem) return at(current).next;
    }
    return kNoItem;
}

// A folder counts as checked only when its whole subtree is.
bool CheckTree::isCheckedLocked(const Node& node) const {
    // With boxes disabled nothing counts as checked.
    if (!settings.checkBoxesEnabled) return false;
    const XHTMLTREEDATA& record = node.record;
    // A folder goes by its counts, not its own flag: 3 of 3 is checked, 2 of 3 and 0 of 0
    // descendants are not counted this way.
    if (settings.propagateChecks && record.descendantCount > 0) {
        return record.checkedDescendantCount != 0 &&
               record.checkedDescendantCount == record.descendantCount;
    }
    return record.checked;
}

// ---- counters ----

// Returns the delta for the level above: the ancestor itself may have become
// one more or one fewer checked item.
int CheckTree::adjust(int delta, XHTMLTREEDATA& ancestor) {
    // Counts never go below 0. Example: 2 descendants, 1 checked, delta +1 gives 2 of 2; the
    // ancestor turns checked and returns 2 for the level above.
    ancestor.checkedDescendantCount = std::max(0, ancestor.checkedDescendantCount + delta);
    const bool nowChecked = ancestor.checkedDescendantCount == ancestor.descendantCount;
    const bool wasChecked = std::exchange(ancestor.checked, nowChecked);
    if (nowChecked == wasChecked) return delta;
    return nowChecked ? delta + 1 : delta - 1;
}

// An emptied folder keeps its own mark; otherwise the removal may complete a folder.
int CheckTree::adjustAfterRemoval(int delta, XHTMLTREEDATA& ancestor) {
    // A folder losing its only child keeps its own checked flag and passes the delta on unchanged.
    ancestor.descendantCount = std::max(0, ancestor.descendantCount - 1);
    if (ancestor.descendantCount == 0) {
        ancestor.checkedDescendantCount = 0;
        return delta;
    }
    return adjust(delta, ancestor);
}

void CheckTree::carryUp(TreeItem ancestor, int delta) {
    // Each ancestor may grow or shrink the delta for the one above it.
    for (TreeItem current = ancestor; current != kNoItem; current = at(current).parent) {
        delta = adjust(delta, at(current).record);
    }
}

// ---- insertion and removal ----

TreeItem CheckTree::insertItem(const std::u16string& text, int image, int selectedImage, TreeItem parent) {
    TreeItem item = kNoItem;
    // kNoItem when the parent is unknown.
    changeLocked([&](Events& events) { item = insertLocked(text, image, selectedImage, parent, events); });
    return item;
}

TreeItem CheckTree::insertLocked(const std::u16string& text, int image, int selectedImage,
                                 TreeItem parent, Events& events) {
    // An unknown parent inserts nothing and sends no event.
    if (parent != kNoItem && findNode(parent) == nullptr) return kNoItem;
    // Handles only ever grow, so a removed item's handle is never reused.
    const TreeItem item = nextHandle++;
    // Slots are never erased, only reset, so slot item - firstHandle always belongs to item.
    Node& node = nodes.emplace_back(Node{}).value();
    node.text = text;
    // Images are dropped when showImages is off at insertion.
    node.image = settings.showImages ? image : kNoImage;
    node.selectedImage = settings.showImages ? selectedImage : kNoImage;
    linkAsLastChild(item, parent);
    ++liveCount;

    if (settings.propagateChecks) {
        // The delta is 1 only if the fresh record starts checked.
        int delta = node.record.checked ? 1 : 0;
        for (TreeItem ancestor = parent; ancestor != kNoItem; ancestor = at(ancestor).parent) {
            XHTMLTREEDATA& record = at(ancestor).record;
            // The new item is counted before adjust: a parent with 2 of 2 checked gets an
            // unchecked child, becomes 2 of 3 and unchecked, passing -1 up.
            ++record.descendantCount;
            delta = adjust(delta, record);
        }
    }
    events.push_back({.kind = Event::Kind::Model, .item = item, .parent = parent, .change = ModelChange::Inserted});
    return item;
}

void CheckTree::linkAsLastChild(TreeItem item, TreeItem parent) {
    // References into either the root pair or the parent's child pair, so one code path serves
    // both.
    TreeItem& first = parent == kNoItem ? firstRoot : at(parent).firstChild;
    TreeItem& last = parent == kNoItem ? lastRoot : at(parent).lastChild;
    Node& node = at(item);
    node.parent = parent;
    node.previous = last;
    if (last != kNoItem) at(last).next = item;
    else first = item;
    // Appended, so siblings keep their insertion order.
    last = item;
}

void CheckTree::unlink(TreeItem item) {
    const Node& node = at(item);
    TreeItem& first = node.parent == kNoItem ? firstRoot : at(node.parent).firstChild;
    TreeItem& last = node.parent == kNoItem ? lastRoot : at(node.parent).lastChild;
    // Only the neighbours and the parent's ends are relinked; the node's own links are left as
    // they were.
    if (node.previous != kNoItem) at(node.previous).next = node.next;
    else first = node.next;
    if (node.next != kNoItem) at(node.next).previous = node.previous;
    else last = node.previous;
}

void CheckTree::deleteItem(TreeItem item) {
    changeLocked([&](Events& events) { deleteLocked(item, events); });
}

// Children go first, each with its own subtree, so every removal is of a leaf and
// the ancestors' counters step down one item at a time.
void CheckTree::deleteLocked(TreeItem item, Events& events) {
    // An unknown item is ignored and sends no event.
    if (findNode(item) == nullptr) return;
    const TreeItem parent = at(item).parent;
    TreeItem current = item;
    while (true) {
        while (at(current).firstChild != kNoItem) current = at(current).firstChild;
        const TreeItem up = at(current).parent;
        const bool last = current == item;
        removeLeaf(current);
        if (last) break;
        current = up;
    }
    // One Removed event stands for the whole subtree.
    events.push_back({.kind = Event::Kind::Model, .item = item, .parent = parent, .change = ModelChange::Removed});
}

void CheckTree::removeLeaf(TreeItem item) {
    const Node& node = at(item);
    if (settings.propagateChecks) {
        // A checked leaf takes one checked item from each ancestor.
        int delta = node.record.checked ? -1 : 0;
        for (TreeItem ancestor = node.parent; ancestor != kNoItem; ancestor = at(ancestor).parent) {
            delta = adjustAfterRemoval(delta, at(ancestor).record);
        }
    }
    unlink(item);
    // Removing the selected item leaves nothing selected.
    if (selected == item) selected = kNoItem;
    // The slot is emptied, not erased, so other handles keep their slots.
    nodes[item - firstHandle].reset();
    --liveCount;
}

void CheckTree::deleteAllItems() {
    changeLocked([&](Events& events) { deleteAllLocked(events); });
}

// Handles stay unique: the next item starts a fresh slot range.
void CheckTree::deleteAllLocked(Events& events) {
    // findNode refuses every handle while the nodes are cleared.
    tearingDown = true;
    nodes.clear();
    // Every earlier handle now falls below firstHandle.
    firstHandle = nextHandle;
    firstRoot = kNoItem;
    lastRoot = kNoItem;
    selected = kNoItem;
    liveCount = 0;
    tearingDown = false;
    // A Removed event with neither item nor parent means the whole tree.
    events.push_back({.kind = Event::Kind::Model, .change = ModelChange::Removed});
}

// ---- item values ----

void CheckTree::setItemData(TreeItem item, ItemData value) {
    std::lock_guard lock(mutex);
    // Unknown items are ignored, and no model event is sent.
    if (Node* node = findNode(item)) node->data = value;
}

ItemData CheckTree::getItemData(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.data; }, kNoItemData);
}

Color CheckTree::setItemColor(TreeItem item, Color color) {
    Color previous = 0;
    // Returns 0 when the item is unknown.
    changeNode(item, [&](Node& node) { previous = std::exchange(node.record.textColor, color); });
    return previous;
}

void CheckTree::setItemText(TreeItem item, const std::u16string& text) {
    changeNode(item, [&](Node& node) { node.text = text; });
}

void CheckTree::setItemEnabled(TreeItem item, bool enabled) {
    changeNode(item, [&](Node& node) { node.record.enabled = enabled; });
}

void CheckTree::changeNode(TreeItem item, const std::function<void(Node&)>& change) {
    changeLocked([&](Events& events) {
        Node* node = findNode(item);
        if (node == nullptr) return;
        change(*node);
        // The Changed event is sent only when the item was found.
        events.push_back({.kind = Event::Kind::Model, .item = item, .change = ModelChange::Changed});
    });
}

std::optional<XHTMLTREEDATA> CheckTree::itemRecord(TreeItem item) const {
    return readNode(item, [](const Node& node) { return std::optional(node.record); });
}

std::vector<VisibleRow> CheckTree::visibleRows() const {
    std::lock_guard lock(mutex);
    std::vector<VisibleRow> rows;
    // The live item count is an upper bound on the shown rows.
    rows.reserve(liveCount);
    int depth = 0;
    TreeItem item = firstRoot;
    while (item != kNoItem) {
        rows.push_back({item, depth});
        const Node& node = at(item);
        // Children are listed only under an open item.
        if (node.record.expanded && node.firstChild != kNoItem) {
            item = node.firstChild;
            ++depth;
            continue;
        }
        // Up to the nearest ancestor with a next sibling.
        TreeItem current = item;
        // Each step up leaves one level: from a last child at depth 2 whose parent is also last,
        // two steps up reach depth 0.
        while (current != kNoItem && at(current).next == kNoItem) {
            current = at(current).parent;
            --depth;
        }
        item = current == kNoItem ? kNoItem : at(current).next;
    }
    return rows;
}

std::optional<ItemLook> CheckTree::itemLook(TreeItem item) const {
    // One locked read, so all the fields describe the same moment.
    std::lock_guard lock(mutex);
    const Node* node = findNode(item);
    if (node == nullptr) return std::nullopt;
    return ItemLook{node->text,
                    node->image,
                    node->selectedImage,
                    node->record.textColor,
                    displayedStateLocked(*node),
                    node->record.enabled,
                    node->record.expanded,
                    node->firstChild != kNoItem,
                    selected == item};
}

// ---- check marks ----

void CheckTree::setCheck(TreeItem item, bool checked) {
    changeLocked([&](Events& events) { setCheckLocked(item, checked, events); });
}

bool CheckTree::setCheckLocked(TreeItem item, bool value, Events& events) {
    Node* node = findNode(item);
    // Refused with boxes disabled, an unknown item or a disabled item; an accepted call sends both
    // events even when the value did not change.
    if (!settings.checkBoxesEnabled || node == nullptr || !node->record.enabled) return false;
    XHTMLTREEDATA& record = node->record;
    const bool old = std::exchange(record.checked, value);
    if (settings.propagateChecks && value != old) {
        // The number of items in this subtree whose count changes, the item included.
        const int delta = value ? record.descendantCount - record.checkedDescendantCount + 1
                                : -(record.checkedDescendantCount + 1);
        // The subtree is marked before its ancestors are counted.
        markSubtree(item, value);
        carryUp(node->parent, delta);
    }
    events.push_back({.kind = Event::Kind::CheckBoxClicked, .item = item, .value = value});
    events.push_back({.kind = Event::Kind::Model, .item = item, .change = ModelChange::Changed});
    return true;
}

// A disabled descendant keeps its mark, and so does everything below it.
void CheckTree::markSubtree(TreeItem item, bool value) {
    TreeItem current = item;
    while (current != kNoItem) {
        XHTMLTREEDATA& record = at(current).record;
        if (record.enabled) {
            record.checked = value;
            record.checkedDescendantCount = value ? record.descendantCount : 0;
        }
        // A disabled item is not descended into, so its subtree is left alone.
        current = nextPreOrder(current, item, record.enabled);
    }
}

bool CheckTree::getCheck(TreeItem item) const {
    return readNode(item, [this](const Node& node) { return isCheckedLocked(node); });
}

int CheckTree::checkedItemCount() const {
    std::lock_guard lock(mutex);
    if (!settings.checkBoxesEnabled) return 0;
    int count = 0;
    // Walks every slot; folders count by the same rule as getCheck.
    for (const std::optional<Node>& node : nodes) {
        if (node && isCheckedLocked(*node)) ++count;
    }
    return count;
}

int CheckTree::displayedState(TreeItem item) const {
    return readNode(item, [this](const Node& node) { return displayedStateLocked(node); });
}

int CheckTree::displayedStateLocked(const Node& node) const {
    const XHTMLTREEDATA& record = node.record;
    // Own flag first; a folder under propagation goes by its counts instead, so 2 of 5 is mixed.
    int state = record.checked ? kCheckedSlot : kUncheckedSlot;
    if (settings.propagateChecks && record.descendantCount > 0) {
        if (record.checkedDescendantCount == 0) state = kUncheckedSlot;
        else if (record.checkedDescendantCount == record.descendantCount) state = kCheckedSlot;
        else state = kMixedSlot;
    }
    // A disabled item's slot moves up by the disabled offset.
    return record.enabled ? state : state + kDisabledOffset;
}

// ---- expansion ----

void CheckTree::expand(TreeItem item, ExpandAction action) {
    changeLocked([&](Events& events) { expandLocked(item, action, events); });
}

void CheckTree::expandLocked(TreeItem item, ExpandAction action, Events& events) {
    Node* node = findNode(item);
    // Unknown, childless or disabled items do not change and send no events.
    if (node == nullptr || node->firstChild == kNoItem || !node->record.enabled) return;
    XHTMLTREEDATA& record = node->record;
    const bool open = action == ExpandAction::Toggle ? !record.expanded : action == ExpandAction::Expand;
    // Already in the wanted state: no events.
    if (open == record.expanded) return;
    record.expanded = open;
    // everExpanded stays set after the item closes.
    if (open) record.everExpanded = true;
    events.push_back({.kind = Event::Kind::ItemExpanded, .item = item, .value = open});
    events.push_back({.kind = Event::Kind::Model, .item = item, .change = ModelChange::Changed});
}

void CheckTree::expandAll(TreeItem item) {
    changeLocked([&](Events& events) { expandSubtree(item, ExpandAction::Expand, events); });
}

void CheckTree::collapseAll(TreeItem item) {
    changeLocked([&](Events& events) { expandSubtree(item, ExpandAction::Collapse, events); });
}

void CheckTree::expandSubtree(TreeItem item, ExpandAction action, Events& events) {
    if (findNode(item) == nullptr) return;
    // Every descendant is visited, open or closed; disabled ones keep their state but their
    // descendants are still changed.
    for (TreeItem current = item; current != kNoItem; current = nextPreOrder(current, item, true)) {
        expandLocked(current, action, events);
    }
}

// ---- navigation ----

TreeItem CheckTree::firstChild(TreeItem item) const {
    std::lock_guard lock(mutex);
    // kNoItem as the parent stands for the root level.
    if (item == kNoItem) return firstRoot;
    const Node* node = findNode(item);
    return node ? node->firstChild : kNoItem;
}

TreeItem CheckTree::nextSibling(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.next; });
}

TreeItem CheckTree::parentItem(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.parent; });
}

bool CheckTree::hasChildren(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.firstChild != kNoItem; });
}

TreeItem CheckTree::nextItem(TreeItem item) const {
    std::lock_guard lock(mutex);
    if (findNode(item) == nullptr) return kNoItem;
    // Pre-order over the whole tree, whatever is open or closed.
    return nextPreOrder(item, kNoItem, true);
}

std::u16string CheckTree::itemText(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.text; });
}

int CheckTree::itemImage(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.image; });
}

int CheckTree::itemSelectedImage(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.selectedImage; });
}

Color CheckTree::itemColor(TreeItem item) const {
    return readNode(item, [](const Node& node) { return node.record.textColor; });
}

std::size_t CheckTree::itemCount() const {
    std::lock_guard lock(mutex);
    // Live items only; emptied slots are not counted.
    return liveCount;
}

// ---- user actions ----

// The record's own flag decides, so a mixed folder becomes fully checked.
void CheckTree::clickCheckBox(TreeItem item) {
    changeLocked([&](Events& events) {
        const Node* node = findNode(item);
        if (node == nullptr || !node->record.enabled || settings.readOnly) return;
        setCheckLocked(item, !node->record.checked, events);
        // The item is selected even when the check itself was refused.
        if (settings.selectOnCheck) selectLocked(item, events);
    });
}

void CheckTree::pressSpace(TreeItem item) {
    changeLocked([&](Events& events) {
        const Node* node = findNode(item);
        if (node == nullptr || !node->record.enabled || settings.readOnly) return;
        // The same toggle as a click, but the selection never moves.
        setCheckLocked(item, !node->record.checked, events);
    });
}

void CheckTree::doubleClick(TreeItem item) {
    // Only toggles; it sends no label or double-click event of its own.
    expand(item, ExpandAction::Toggle);
}

bool CheckTree::selectItem(TreeItem item) {
    bool accepted = false;
    // True also when the item was already selected.
    changeLocked([&](Events& events) { accepted = selectLocked(item, events); });
    return accepted;
}

bool CheckTree::selectLocked(TreeItem item, Events& events) {
    const Node* node = findNode(item);
    if (node == nullptr || !node->record.enabled) return false;
    // Selecting the selected item again sends no events.
    if (selected == item) return true;
    const TreeItem previous = std::exchange(selected, item);
    if (previous != kNoItem) {
        // Both the old and the new item get a Changed event, so both rows redraw.
        events.push_back({.kind = Event::Kind::Model, .item = previous, .change = ModelChange::Changed});
    }
    events.push_back({.kind = Event::Kind::Model, .item = item, .change = ModelChange::Changed});
    return true;
}

TreeItem CheckTree::selectedItem() const {
    std::lock_guard lock(mutex);
    return selected;
}

// The press selects first, as the pointer's item; a disabled item stays unselected
// but its label click is still reported.
void CheckTree::labelClicked(TreeItem item) {
    changeLocked([&](Events& events) {
        if (findNode(item) == nullptr) return;
        selectLocked(item, events);
        // Pushed after the selection events, and pushed even when the selection was refused.
        events.push_back({.kind = Event::Kind::LabelClicked, .item = item});
    });
}

}  // namespace quillon

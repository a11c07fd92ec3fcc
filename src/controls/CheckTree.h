// The tri-state check tree's model: items, their check records and check propagation, thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/ResultTree.h"

namespace quillon {

// One per item. The name is kept as the screens and engines know it.
struct XHTMLTREEDATA {
    bool checked = false;
    bool enabled = true;
    bool expanded = false;
    bool everExpanded = false;
    int descendantCount = 0;
    int checkedDescendantCount = 0;
    Color textColor = kDefaultColor;
    bool bold = false;
};

// Defaults are those of a freshly constructed control.
struct CheckTreeOptions {
    bool readOnly = false;
    bool propagateChecks = false;
    bool checkBoxesEnabled = false;
    bool selectOnCheck = true;
    bool showTooltips = false;
    bool showImages = true;
};

// One row of a view: an item that is shown because every ancestor is open.
struct VisibleRow {
    TreeItem item = kNoItem;
    int depth = 0;  // 0 for a top-level item
};

// Everything a view draws for one item, read under one lock.
struct ItemLook {
    std::u16string text;
    int image = 0;
    int selectedImage = 0;
    Color textColor = kDefaultColor;
    int state = 0;  // the check-box slot without the hot offset
    bool enabled = true;
    bool expanded = false;
    bool hasChildren = false;
    bool selected = false;
};

// For views: kNoItem as the item means "every item" (Removed after deleteAllItems,
// Changed after an option change). Changed with propagation on also covers the
// item's ancestors and descendants.
enum class ModelChange { Inserted, Removed, Changed };

class CheckTree : public ResultTree {
public:
    static constexpr int kNoImage = 0xFFFE;
    static constexpr int kCheckBoxSize = 16;
    static constexpr int kStateImageCount = 17;
    static constexpr int kUncheckedSlot = 1;
    static constexpr int kCheckedSlot = 2;
    static constexpr int kMixedSlot = 3;
    static constexpr int kDisabledOffset = 4;
    static constexpr int kHotOffset = 8;

    // Callbacks run on the calling thread after the tree's lock is released.
    using CheckBoxClickedCallback = std::function<void(TreeItem item, bool checked)>;
    using ItemExpandedCallback = std::function<void(TreeItem item, bool expanded)>;
    using LabelClickedCallback = std::function<void(TreeItem item)>;
    using ModelChangedCallback = std::function<void(ModelChange change, TreeItem item, TreeItem parent)>;

    CheckTree();
    ~CheckTree() override;
    CheckTree(const CheckTree&) = delete;
    CheckTree& operator=(const CheckTree&) = delete;

    void initialise();
    // initialise, then the options of every results tree: checks carried through the
    // family, images shown, no tooltips.
    void initialiseForResults();
    CheckTreeOptions options() const;
    void setOptions(const CheckTreeOptions& options);

    void onCheckBoxClicked(CheckBoxClickedCallback callback);
    void onItemExpanded(ItemExpandedCallback callback);
    void onLabelClicked(LabelClickedCallback callback);
    void onModelChanged(ModelChangedCallback callback);

    TreeItem insertItem(const std::u16string& text, int image, int selectedImage, TreeItem parent) override;
    void setItemData(TreeItem item, ItemData value) override;
    ItemData getItemData(TreeItem item) const override;
    Color setItemColor(TreeItem item, Color color) override;
    void setItemText(TreeItem item, const std::u16string& text) override;
    void expand(TreeItem item, ExpandAction action) override;
    void deleteItem(TreeItem item) override;
    void deleteAllItems() override;
    void setCheck(TreeItem item, bool checked) override;
    bool getCheck(TreeItem item) const override;
    int checkedItemCount() const override;

    TreeItem firstChild(TreeItem item) const override;
    TreeItem nextSibling(TreeItem item) const override;
    TreeItem parentItem(TreeItem item) const override;
    bool hasChildren(TreeItem item) const override;
    std::u16string itemText(TreeItem item) const override;
    int itemImage(TreeItem item) const override;
    Color itemColor(TreeItem item) const override;

    int itemSelectedImage(TreeItem item) const;
    std::size_t itemCount() const;
    // Pre-order: first child, else next sibling, else the nearest ancestor's next sibling.
    TreeItem nextItem(TreeItem item) const;
    void expandAll(TreeItem item);
    void collapseAll(TreeItem item);
    void setItemEnabled(TreeItem item, bool enabled);
    // The check-box slot without the hot offset; 0 for no item.
    int displayedState(TreeItem item) const;
    std::optional<XHTMLTREEDATA> itemRecord(TreeItem item) const;
    // Top to bottom: every top-level item and, below an open item, its children.
    std::vector<VisibleRow> visibleRows() const;
    std::optional<ItemLook> itemLook(TreeItem item) const;

    // What the view calls on user input.
    void clickCheckBox(TreeItem item);
    void pressSpace(TreeItem item);
    void doubleClick(TreeItem item);
    bool selectItem(TreeItem item);
    TreeItem selectedItem() const;
    void labelClicked(TreeItem item);

private:
    struct Node {
        std::u16string text;
        int image = 0;
        int selectedImage = 0;
        ItemData data = kNoItemData;
        XHTMLTREEDATA record;
        TreeItem parent = kNoItem;
        TreeItem firstChild = kNoItem;
        TreeItem lastChild = kNoItem;
        TreeItem previous = kNoItem;
        TreeItem next = kNoItem;
    };

    struct Listeners {
        CheckBoxClickedCallback checkBoxClicked;
        ItemExpandedCallback itemExpanded;
        LabelClickedCallback labelClicked;
        ModelChangedCallback modelChanged;
    };

    struct Event {
        enum class Kind { CheckBoxClicked, ItemExpanded, LabelClicked, Model };
        Kind kind;
        TreeItem item = kNoItem;
        TreeItem parent = kNoItem;
        bool value = false;
        ModelChange change = ModelChange::Changed;
    };
    using Events = std::vector<Event>;

    // Everything below expects the lock to be held.
    const Node* findNode(TreeItem item) const;
    Node* findNode(TreeItem item);
    Node& at(TreeItem item);
    const Node& at(TreeItem item) const;
    TreeItem nextPreOrder(TreeItem item, TreeItem root, bool descend) const;
    bool isCheckedLocked(const Node& node) const;
    int displayedStateLocked(const Node& node) const;

    TreeItem insertLocked(const std::u16string& text, int image, int selectedImage, TreeItem parent, Events& events);
    void linkAsLastChild(TreeItem item, TreeItem parent);
    void unlink(TreeItem item);
    void deleteLocked(TreeItem item, Events& events);
    void removeLeaf(TreeItem item);
    void deleteAllLocked(Events& events);
    bool setCheckLocked(TreeItem item, bool value, Events& events);
    void markSubtree(TreeItem item, bool value);
    void carryUp(TreeItem ancestor, int delta);
    void expandLocked(TreeItem item, ExpandAction action, Events& events);
    void expandSubtree(TreeItem item, ExpandAction action, Events& events);
    bool selectLocked(TreeItem item, Events& events);

    static int adjust(int delta, XHTMLTREEDATA& ancestor);
    static int adjustAfterRemoval(int delta, XHTMLTREEDATA& ancestor);

    // Runs `change` under the lock, then tells the listeners what it queued.
    void changeLocked(const std::function<void(Events&)>& change);
    // Changes an item's node and says the item changed; nothing for no such item.
    void changeNode(TreeItem item, const std::function<void(Node&)>& change);
    // What `read` says of the item's node, under the lock; `absent` for no such item.
    template <typename Read, typename Value = std::invoke_result_t<Read, const Node&>>
    Value readNode(TreeItem item, Read read, Value absent = {}) const {
        std::lock_guard lock(mutex);
        const Node* node = findNode(item);
        return node ? read(*node) : absent;
    }

    void dispatch(const Events& events) const;
    void replaceListeners(const std::function<void(Listeners&)>& change);

    mutable std::mutex mutex;
    CheckTreeOptions settings;
    std::vector<std::optional<Node>> nodes;  // slot = handle - firstHandle
    TreeItem firstHandle = 1;
    TreeItem nextHandle = 1;
    TreeItem firstRoot = kNoItem;
    TreeItem lastRoot = kNoItem;
    TreeItem selected = kNoItem;
    std::size_t liveCount = 0;
    bool tearingDown = false;
    std::shared_ptr<const Listeners> listeners;
};

}  // namespace quillon

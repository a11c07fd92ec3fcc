// The tree operations that engines and screens use to publish recovery results.
#pragma once
#include <cstdint>
#include <string>
namespace quillon {
using TreeItem = std::uint64_t;            // an item handle; 0 is "no item"
constexpr TreeItem kNoItem = 0;
using ItemData = std::int64_t;             // the application value: an engine record reference
constexpr ItemData kNoItemData = -1;
using Color = std::uint32_t;               // 0xRRGGBB
constexpr Color kDefaultColor = 0xFFFFFFFF; // the control's default text colour
constexpr Color kRed = 0xFF0000;
enum class ExpandAction { Collapse, Expand, Toggle };

class ResultTree {
public:
    virtual ~ResultTree() = default;
    // parent kNoItem inserts a top-level item; appends as the last child.
    virtual TreeItem insertItem(const std::u16string& text, int image, int selectedImage, TreeItem parent) = 0;
    virtual void setItemData(TreeItem item, ItemData value) = 0;
    virtual ItemData getItemData(TreeItem item) const = 0;         // kNoItemData when unset / no item
    virtual Color setItemColor(TreeItem item, Color color) = 0;    // returns the previous colour
    // Carving renames a category item as its count grows.
    virtual void setItemText(TreeItem item, const std::u16string& text) = 0;
    virtual void expand(TreeItem item, ExpandAction action) = 0;
    virtual void deleteItem(TreeItem item) = 0;
    virtual void deleteAllItems() = 0;
    virtual void setCheck(TreeItem item, bool checked) = 0;
    virtual bool getCheck(TreeItem item) const = 0;
    virtual int checkedItemCount() const = 0;
    // Navigation and item attributes (kNoItem when there is none).
    virtual TreeItem firstChild(TreeItem item) const = 0;          // firstChild(kNoItem) = first top-level item
    virtual TreeItem nextSibling(TreeItem item) const = 0;
    virtual TreeItem parentItem(TreeItem item) const = 0;          // kNoItem for a top-level item
    virtual bool hasChildren(TreeItem item) const = 0;
    virtual std::u16string itemText(TreeItem item) const = 0;
    virtual int itemImage(TreeItem item) const = 0;
    virtual Color itemColor(TreeItem item) const = 0;
};
}

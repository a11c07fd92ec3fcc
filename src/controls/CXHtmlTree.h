// The tri-state check tree as a widget: draws a CheckTree and turns the mouse and the
// keyboard into its user actions. Workers may insert into the CheckTree while the
// view draws it: every change only marks the view out of date, and the view reads
// the tree again on its own thread.
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "controls/CheckTree.h"

namespace quillon {

class QtIconProvider;

class CXHtmlTree : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Where a point of a row falls, as the hit test reports it.
    enum class Hit { Nowhere, Indent, Button, StateIcon, Icon, Label, Right };

    explicit CXHtmlTree(QWidget* parent = nullptr);
    ~CXHtmlTree() override;

    // The tree to draw; it must outlive the view or be replaced by null first.
    void setModel(CheckTree* model);
    CheckTree* model() const { return tree; }
    void setIconProvider(const QtIconProvider* provider);

    // Closes everything, selects the first item, then empties the tree.
    void deleteAllItems();

    // Only items `keep` accepts are drawn, with their subtrees; none set: every item.
    // Call refilter when its answers change.
    void setRowFilter(std::function<bool(TreeItem)> keep);
    void refilter();

    // The hit test and the places of an item's parts (empty when not shown).
    TreeItem itemAt(const QPoint& point, Hit* where = nullptr) const;
    QRect itemRect(TreeItem item) const;
    QRect buttonRect(TreeItem item) const;
    QRect checkBoxRect(TreeItem item) const;
    QRect labelRect(TreeItem item) const;
    void scrollTo(TreeItem item);
    // The items as shown, top to bottom.
    std::vector<TreeItem> shownItems() const;
    // The image slot drawn for an item's box, hot offset included.
    int drawnStateSlot(TreeItem item) const;
    // The 17 check-box images, by slot.
    const std::array<QPixmap, CheckTree::kStateImageCount>& stateImages() const { return strip; }

signals:
    // The user opens or closes an item (expander, double click, keys); sent before
    // the item changes, so a handler may still fill it.
    void itemExpanding(quillon::TreeItem item);
    // A click on the label, or Enter on the selected item (after opening it).
    void labelClicked(quillon::TreeItem item);
    void itemDoubleClicked(quillon::TreeItem item);
    void itemRightClicked(quillon::TreeItem item);
    // The user changed a box (click or Space); `checked` is the item's own new flag.
    void checkBoxClicked(quillon::TreeItem item, bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct RowGeometry {
        QRect row, button, box, icon, label;
    };

    void modelChanged();
    void ensureLayout() const;
    void updateScrollBars();
    void rebuildStateImages();
    int rowHeight() const;
    int pageRows() const;
    int rowIndexOf(TreeItem item) const;
    RowGeometry geometryOf(int rowIndex, const std::optional<ItemLook>& look) const;
    RowGeometry shownGeometry(TreeItem item) const;
    void paintRow(QPainter& painter, int rowIndex, const ItemLook& look);
    QColor textColorFor(const ItemLook& look) const;

    void userExpand(TreeItem item, ExpandAction action);
    void expandAllFrom(TreeItem item);
    void clickBox(TreeItem item);
    void moveSelection(int fromRow, int step);
    void select(TreeItem item);

    CheckTree* tree = nullptr;
    const QtIconProvider* icons = nullptr;
    std::function<bool(TreeItem)> rowFilter;
    std::array<QPixmap, CheckTree::kStateImageCount> strip;

    // Set from any thread when the tree changed; the rows are read again when needed.
    mutable std::atomic<bool> stale{true};
    std::atomic<bool> refreshPosted{false};
    mutable std::vector<VisibleRow> rows;
    int contentWidth = 0;
    TreeItem hotItem = kNoItem;
};

}  // namespace quillon

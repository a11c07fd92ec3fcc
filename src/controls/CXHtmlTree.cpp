// The tri-state check tree as a widget.
#include "controls/CXHtmlTree.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "controls/QtCheckBoxStyle.h"
#include "controls/QtIconProvider.h"

namespace quillon {

namespace {

// Row layout in pixels from left to right: the margin, one indent per depth level, the expander
// button, the check box, the icon and the padded label; geometryOf adds the small gaps between
// them.
constexpr int kMargin = 4;
constexpr int kIndent = 18;
constexpr int kButton = 16;
// Taken from the tree's box size so the pixmaps built into the strip fit the box rectangle
// exactly.
constexpr int kBox = CheckTree::kCheckBoxSize;
constexpr int kIconSize = 16;
constexpr int kGap = 4;
constexpr int kLabelPadding = 3;

// Lowers each of red, green and blue by 10 where it can.
QColor dimmed(const QColor& colour) {
    // A part under 10 is kept rather than going negative: 8 stays 8 while 200 becomes 190; the
    // result is always opaque.
    const auto lower = [](int part) { return part >= 10 ? part - 10 : part; };
    return QColor(lower(colour.red()), lower(colour.green()), lower(colour.blue()));
}

// save and restore keep the antialiasing, the empty pen and the brush from leaking into the rest
// of the row's drawing.
void fillRounded(QPainter& painter, const QRectF& area, qreal radius, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(area, radius, radius);
    painter.restore();
}

// Draws a right-pointing chevron about the centre of `area`; turning it 90 degrees points it down
// for an open item.
void paintChevron(QPainter& painter, const QRect& area, bool open, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(area).center());
    if (open) painter.rotate(90);
    QPainterPath chevron;
    chevron.moveTo(-1.5, -3.5);
    chevron.lineTo(2, 0);
    chevron.lineTo(-1.5, 3.5);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    painter.restore();
}

}  // namespace

CXHtmlTree::CXHtmlTree(QWidget* parent) : QAbstractScrollArea(parent) {
    // Registration lets TreeItem values travel through queued signal connections.
    qRegisterMetaType<quillon::TreeItem>("quillon::TreeItem");
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would arrive only while a button is held, and the hot box
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole background itself.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip must exist before the first paint, which reads its slots directly.
    rebuildStateImages();
}

// Clears the tree's model listener, whose callback captures this view.
CXHtmlTree::~CXHtmlTree() { setModel(nullptr); }

void CXHtmlTree::setModel(CheckTree* model) {
    // The old tree's listener captures `this`, so it is cleared before the pointer changes.
    if (tree != nullptr) tree->onModelChanged(nullptr);
    tree = model;
    // The callback ignores the kind of change and the items: every change only marks the rows out
    // of date. It takes the tree's single model-change slot, replacing whatever was set there
    // before.
    if (tree != nullptr) tree->onModelChanged([this](ModelChange, TreeItem, TreeItem) { modelChanged(); });
    // Hot item, width and cached rows all belong to the previous tree, so they are reset.
    hotItem = kNoItem;
    contentWidth = 0;
    stale = true;
    viewport()->update();
}

void CXHtmlTree::setIconProvider(const QtIconProvider* provider) {
    icons = provider;
    viewport()->update();
}

// Any thread: the rows are read again on the view's own thread, once per burst.
void CXHtmlTree::modelChanged() {
    stale = true;
    // exchange returns the earlier value: when a refresh is already queued, this change rides
    // along with it.
    if (refreshPosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the rows are read, so a change arriving during the read
            // queues a new refresh instead of being lost.
            refreshPosted = false;
            ensureLayout();
            viewport()->update();
        },
        Qt::QueuedConnection);
}

void CXHtmlTree::ensureLayout() const {
    // exchange(false) tests and clears at once, so exactly one caller rebuilds per change; it is
    // const because the const hit tests need fresh rows, which is why `rows` is mutable.
    if (!stale.exchange(false)) return;
    // A snapshot taken under the tree's lock; no tree gives no rows.
    rows = tree != nullptr ? tree->visibleRows() : std::vector<VisibleRow>{};
    if (rowFilter) {
        // A refused item takes its whole subtree with it.
        int refusedDepth = INT_MAX;
        // Trace: A at depth 0 refused sets refusedDepth 0 and is dropped; its child at depth 1 is
        // dropped without asking the filter; the next row at depth 0 is asked again and, if kept,
        // resets refusedDepth to INT_MAX.
        std::erase_if(rows, [&](const VisibleRow& row) {
            if (row.depth > refusedDepth) return true;
            refusedDepth = rowFilter(row.item) ? INT_MAX : row.depth;
            return refusedDepth != INT_MAX;
        });
    }
    // Scroll ranges depend on the row count, so they follow every rebuild, even from a const
    // caller.
    const_cast<CXHtmlTree*>(this)->updateScrollBars();
}

void CXHtmlTree::setRowFilter(std::function<bool(TreeItem)> keep) {
    rowFilter = std::move(keep);
    refilter();
}

void CXHtmlTree::refilter() {
    stale = true;
    ensureLayout();
    viewport()->update();
}

void CXHtmlTree::updateScrollBars() {
    const int height = rowHeight();
    // The row count is capped so count times height cannot overflow int: with 20-pixel rows at
    // most INT_MAX / 20 rows are counted.
    const int total = static_cast<int>(std::min<std::size_t>(rows.size(), INT_MAX / height)) * height;
    verticalScrollBar()->setSingleStep(height);
    verticalScrollBar()->setPageStep(viewport()->height());
    // The maximum is the content beyond one viewport, never below 0.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    horizontalScrollBar()->setSingleStep(kIndent);
    horizontalScrollBar()->setPageStep(viewport()->width());
    // contentWidth only grows as labels are painted, so this range catches up after each paint
    // that widened it.
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
}

// At least 20 pixels, otherwise the font height plus 6.
int CXHtmlTree::rowHeight() const { return std::max(20, fontMetrics().height() + 6); }

// Full rows in the viewport less one, at least 1: a 205-pixel viewport with 20-pixel rows gives 10
// - 1 = 9.
int CXHtmlTree::pageRows() const { return std::max(1, viewport()->height() / rowHeight() - 1); }

void CXHtmlTree::rebuildStateImages() {
    // Pixmaps are built at the device ratio so the boxes stay sharp on high-density screens.
    const qreal ratio = devicePixelRatioF();
    strip = {};
    // Slot 16 is a fully transparent box; slot 0 stays a null pixmap, and paintRow never draws it.
    strip[16] = QPixmap(QSize(kBox, kBox) * ratio);
    strip[16].setDevicePixelRatio(ratio);
    strip[16].fill(Qt::transparent);
    // Indexed by state - 1, so state 1 is clear, 2 checked, 3 mixed.
    const BoxMark marks[] = {BoxMark::Clear, BoxMark::Checked, BoxMark::Mixed};
    // Slot = state (1 clear, 2 checked, 3 mixed) + 4 when disabled + 8 when hot.
    for (int state = 1; state <= 3; ++state) {
        for (const int offset : {0, CheckTree::kDisabledOffset, CheckTree::kHotOffset,
                                 CheckTree::kHotOffset + CheckTree::kDisabledOffset}) {
            const bool disabled = offset & CheckTree::kDisabledOffset;
            // A disabled box is never drawn hot, so slot 15 (mixed, disabled, hot) looks the same
            // as slot 7.
            const bool hot = (offset & CheckTree::kHotOffset) && !disabled;
            // For example a checked box under the pointer goes into slot 2 + 8 = 10.
            strip[static_cast<std::size_t>(state + offset)] =
                checkBoxPixmap(kBox, ratio, marks[state - 1], !disabled, hot, palette());
        }
    }
}

// ---- geometry ----

int CXHtmlTree::rowIndexOf(TreeItem item) const {
    ensureLayout();
    // A linear search of the shown rows; an item under a closed parent or removed by the filter
    // gives -1.
    const auto found = std::find_if(rows.begin(), rows.end(), [item](const VisibleRow& row) { return row.item == item; });
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

CXHtmlTree::RowGeometry CXHtmlTree::geometryOf(int rowIndex, const std::optional<ItemLook>& look) const {
    const int height = rowHeight();
    // Viewport coordinates: the row's place in the content less the vertical scroll.
    const int top = rowIndex * height - verticalScrollBar()->value();
    // With no horizontal scroll a depth-2 row starts at 4 + 2 * 18 = 40.
    const int left = kMargin + rows[static_cast<std::size_t>(rowIndex)].depth * kIndent - horizontalScrollBar()->value();
    // Every part is centred vertically in its row.
    const auto centred = [&](int x, int size) { return QRect(x, top + (height - size) / 2, size, size); };
    RowGeometry geometry;
    // The row spans at least the viewport, and the full content width when that is wider.
    geometry.row = QRect(0, top, std::max(viewport()->width(), contentWidth), height);
    geometry.button = centred(left, kButton);
    // The box starts 2 pixels after the button: a button on 40..55 puts the box at 58.
    geometry.box = centred(geometry.button.right() + 1 + 2, kBox);
    geometry.icon = centred(geometry.box.right() + 1 + kGap, kIconSize);
    const QString text = look ? QString::fromStdU16String(look->text) : QString();
    const int textWidth = fontMetrics().horizontalAdvance(text) + 2 * kLabelPadding;
    // The label's width covers its text plus padding on both sides, so an item with no look gets a
    // label of 6 pixels.
    geometry.label = QRect(geometry.icon.right() + 1 + kGap - kLabelPadding + 2, top + 1, textWidth, height - 2);
    return geometry;
}

TreeItem CXHtmlTree::itemAt(const QPoint& point, Hit* where) const {
    if (where) *where = Hit::Nowhere;
    ensureLayout();
    // Integer division maps the content y to a row index.
    const int index = (point.y() + verticalScrollBar()->value()) / rowHeight();
    // A y just above the viewport would divide to row 0 because division rounds toward zero, so
    // negative points are refused first.
    if (point.y() < 0 || index < 0 || index >= static_cast<int>(rows.size())) return kNoItem;
    const TreeItem item = rows[static_cast<std::size_t>(index)].item;
    const auto look = tree->itemLook(item);
    // A row whose item no longer exists in the tree hits nothing.
    if (!look) return kNoItem;
    if (where) {
        // The zones are tested left to right: the button zone counts only with children, the zone
        // up to one pixel past the box (the gap before it included) counts only with boxes
        // enabled, else both fall back to Indent.
        const RowGeometry geometry = geometryOf(index, look);
        if (point.x() < geometry.button.left())
            *where = Hit::Indent;
        else if (point.x() <= geometry.button.right())
            *where = look->hasChildren ? Hit::Button : Hit::Indent;
        else if (point.x() <= geometry.box.right() + 1)
            *where = tree->options().checkBoxesEnabled ? Hit::StateIcon : Hit::Indent;
        else if (point.x() < geometry.label.left())
            *where = Hit::Icon;
        else
            *where = point.x() <= geometry.label.right() ? Hit::Label : Hit::Right;
    }
    return item;
}

// Empty rectangles for an item not shown.
CXHtmlTree::RowGeometry CXHtmlTree::shownGeometry(TreeItem item) const {
    const int index = rowIndexOf(item);
    // A hidden item gives default, empty rectangles.
    return index < 0 ? RowGeometry{} : geometryOf(index, tree->itemLook(item));
}

QRect CXHtmlTree::itemRect(TreeItem item) const { return shownGeometry(item).row; }
QRect CXHtmlTree::buttonRect(TreeItem item) const { return shownGeometry(item).button; }
QRect CXHtmlTree::checkBoxRect(TreeItem item) const { return shownGeometry(item).box; }
QRect CXHtmlTree::labelRect(TreeItem item) const { return shownGeometry(item).label; }

std::vector<TreeItem> CXHtmlTree::shownItems() const {
    ensureLayout();
    std::vector<TreeItem> items;
    // One item per shown row, in the same order as the rows.
    items.reserve(rows.size());
    for (const VisibleRow& row : rows) items.push_back(row.item);
    return items;
}

int CXHtmlTree::drawnStateSlot(TreeItem item) const {
    if (tree == nullptr) return 0;
    const auto look = tree->itemLook(item);
    if (!look) return 0;
    // The same slot formula paintRow uses, so what is reported matches what is drawn; 0 for no
    // tree or an unknown item.
    return look->state + (item == hotItem && look->enabled ? CheckTree::kHotOffset : 0);
}

void CXHtmlTree::scrollTo(TreeItem item) {
    // Hidden items are not scrolled to.
    const int index = rowIndexOf(item);
    if (index < 0) return;
    const int height = rowHeight();
    const int top = index * height;
    QScrollBar* bar = verticalScrollBar();
    // A row above the view becomes the top row.
    if (top < bar->value())
        bar->setValue(top);
    else if (top + height > bar->value() + viewport()->height())
        // Whole rows at the top: the item may end up a little above the bottom edge.
        bar->setValue((top + height - viewport()->height() + height - 1) / height * height);
}

// ---- drawing ----

QColor CXHtmlTree::textColorFor(const ItemLook& look) const {
    // Order matters: disabled wins over selected, which wins over the item's own colour.
    if (!isEnabled() || !look.enabled) return palette().color(QPalette::Disabled, QPalette::Text);
    if (look.selected) return palette().color(QPalette::HighlightedText);
    if (look.textColor == kDefaultColor) return palette().color(QPalette::Text);
    // The stored colour has no alpha, so the top byte is forced to full opacity.
    return QColor::fromRgb(static_cast<QRgb>(look.textColor) | 0xFF000000u);
}

void CXHtmlTree::paintEvent(QPaintEvent*) {
    ensureLayout();
    QPainter painter(viewport());
    const QColor background =
        isEnabled() ? palette().color(QPalette::Base) : dimmed(palette().color(QPalette::Active, QPalette::Window));
    painter.fillRect(viewport()->rect(), background);
    if (tree == nullptr || rows.empty()) return;
    const int height = rowHeight();
    // Only the rows meeting the viewport are painted; `last` is clamped to the final row.
    const int first = verticalScrollBar()->value() / height;
    const int last = std::min<int>(static_cast<int>(rows.size()) - 1,
                                   (verticalScrollBar()->value() + viewport()->height()) / height);
    const int widthBefore = contentWidth;
    for (int index = first; index <= last; ++index) {
        // A row whose item has gone from the tree is skipped.
        if (const auto look = tree->itemLook(rows[static_cast<std::size_t>(index)].item)) paintRow(painter, index, *look);
    }
    // Labels grow the scrollable width as they are first drawn.
    if (contentWidth != widthBefore) updateScrollBars();
}

void CXHtmlTree::paintRow(QPainter& painter, int rowIndex, const ItemLook& look) {
    const RowGeometry geometry = geometryOf(rowIndex, look);
    const TreeItem item = rows[static_cast<std::size_t>(rowIndex)].item;
    // The highlight is inset 2 pixels at the sides and 1 at top and bottom, with a 4-pixel corner
    // radius.
    if (look.selected && isEnabled())
        fillRounded(painter, QRectF(geometry.row).adjusted(2, 1, -2, -1), 4,
                    palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    const QColor text = textColorFor(look);
    // On the highlight the chevron takes the text colour, elsewhere the palette's mid tone.
    if (look.hasChildren) paintChevron(painter, geometry.button, look.expanded, look.selected && isEnabled() ? text : palette().color(QPalette::Mid));
    if (tree->options().checkBoxesEnabled) {
        const int slot = look.state + (item == hotItem && look.enabled ? CheckTree::kHotOffset : 0);
        // Slot 0 and any slot past the strip draw no box at all.
        if (slot > 0 && slot < CheckTree::kStateImageCount) {
            // On the highlight a filled box would melt into it: a light ring keeps it apart.
            if (look.selected && isEnabled())
                fillRounded(painter, QRectF(geometry.box).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, palette().color(QPalette::Base));
            painter.drawPixmap(geometry.box.topLeft(), strip[static_cast<std::size_t>(slot)]);
        }
    }
    if (icons != nullptr && look.image != CheckTree::kNoImage) {
        // A selected item shows its selected image.
        const int image = look.selected ? look.selectedImage : look.image;
        icons->icon(image).paint(&painter, geometry.icon, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    painter.setPen(text);
    painter.drawText(geometry.label.adjusted(kLabelPadding, 0, -kLabelPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdU16String(look.text));
    // The label's right edge is turned back into content coordinates by adding the scroll value,
    // plus a margin.
    contentWidth = std::max(contentWidth, geometry.label.right() + kMargin + horizontalScrollBar()->value());
}

void CXHtmlTree::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Page steps and ranges depend on the viewport size.
    ensureLayout();
    updateScrollBars();
}

// Geometry is worked out from the scroll values at paint time, so scrolling only needs a repaint.
void CXHtmlTree::scrollContentsBy(int, int) { viewport()->update(); }

void CXHtmlTree::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The box images take their colours from the palette and style.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) rebuildStateImages();
    // A new font changes the row height; the next ensureLayout recomputes the scroll ranges.
    if (event->type() == QEvent::FontChange) stale = true;
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) viewport()->update();
}

// ---- mouse ----

void CXHtmlTree::select(TreeItem item) {
    // Scrolling follows only when the tree accepted the selection; it refuses disabled and unknown
    // items.
    if (tree == nullptr || !tree->selectItem(item)) return;
    scrollTo(item);
}

void CXHtmlTree::clickBox(TreeItem item) {
    // Records are compared before and after because the tree may refuse the click (disabled or
    // read-only), and only a real change is signalled.
    const auto before = tree->itemRecord(item);
    tree->clickCheckBox(item);
    const auto after = tree->itemRecord(item);
    // The pointer is over this box, so it is drawn hot straight away.
    hotItem = item;
    viewport()->update();
    if (before && after && before->checked != after->checked) emit checkBoxClicked(item, after->checked);
}

void CXHtmlTree::userExpand(TreeItem item, ExpandAction action) {
    const auto look = tree->itemLook(item);
    if (!look || !look->enabled || !look->hasChildren) return;
    const bool open = action == ExpandAction::Toggle ? !look->expanded : action == ExpandAction::Expand;
    // Nothing to do when the item is already in the wanted state, and then no itemExpanding is
    // sent.
    if (open == look->expanded) return;
    // Emitted before the tree changes, so a handler runs while the item is still in its old state.
    emit itemExpanding(item);
    tree->expand(item, open ? ExpandAction::Expand : ExpandAction::Collapse);
}

void CXHtmlTree::mousePressEvent(QMouseEvent* event) {
    if (tree == nullptr) return;
    setFocus(Qt::MouseFocusReason);
    Hit where = Hit::Nowhere;
    const TreeItem item = itemAt(event->position().toPoint(), &where);
    // A press on empty space only takes the focus.
    if (item == kNoItem) return;
    if (event->button() == Qt::RightButton) {
        // A right click selects the item before reporting it.
        select(item);
        emit itemRightClicked(item);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    switch (where) {
        case Hit::Button: userExpand(item, ExpandAction::Toggle); break;
        case Hit::StateIcon: clickBox(item); break;
        case Hit::Label:
            tree->labelClicked(item);
            emit labelClicked(item);
            break;
        // Indent, icon and the space right of the label select the item.
        default: select(item); break;
    }
}

// Presses do the work; the release only ends the click.
void CXHtmlTree::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CXHtmlTree::mouseDoubleClickEvent(QMouseEvent* event) {
    if (tree == nullptr || event->button() != Qt::LeftButton) return;
    Hit where = Hit::Nowhere;
    const TreeItem item = itemAt(event->position().toPoint(), &where);
    if (item == kNoItem) return;
    // The expander toggles again on the double click, after the toggle from the first press.
    if (where == Hit::Button) {
        userExpand(item, ExpandAction::Toggle);
        return;
    }
    // Indent and the space right of the label are ignored.
    if (where != Hit::StateIcon && where != Hit::Icon && where != Hit::Label) return;
    const auto look = tree->itemLook(item);
    if (!look || !look->enabled) return;
    // Opens or closes the item before reporting the double click.
    userExpand(item, ExpandAction::Toggle);
    emit itemDoubleClicked(item);
}

void CXHtmlTree::mouseMoveEvent(QMouseEvent* event) {
    Hit where = Hit::Nowhere;
    const TreeItem item = itemAt(event->position().toPoint(), &where);
    // Only the box under the pointer is hot; any other place clears it.
    const TreeItem hot = where == Hit::StateIcon ? item : kNoItem;
    // Repaints only when the hot item actually changes.
    if (hot == hotItem) return;
    hotItem = hot;
    viewport()->update();
}

void CXHtmlTree::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    // Leaving the widget clears the hot box.
    if (hotItem == kNoItem) return;
    hotItem = kNoItem;
    viewport()->update();
}

// ---- keyboard ----

// The next enabled row from `fromRow` in direction `step`, or no move at all.
void CXHtmlTree::moveSelection(int fromRow, int step) {
    ensureLayout();
    const int count = static_cast<int>(rows.size());
    // Disabled rows are stepped over; running off either end leaves the selection where it was. A
    // start of -1 with step 1 begins at row 0.
    for (int index = fromRow + step; index >= 0 && index < count; index += step) {
        const TreeItem item = rows[static_cast<std::size_t>(index)].item;
        const auto look = tree->itemLook(item);
        if (!look || !look->enabled) continue;
        select(item);
        return;
    }
}

void CXHtmlTree::expandAllFrom(TreeItem item) {
    // The next item in pre-order, climbing no higher than `item`, so its siblings are never
    // reached.
    const auto nextInSubtree = [this, item](TreeItem current) {
        if (const TreeItem child = tree->firstChild(current); child != kNoItem) return child;
        for (; current != item && current != kNoItem; current = tree->parentItem(current))
            if (const TreeItem sibling = tree->nextSibling(current); sibling != kNoItem) return sibling;
        return kNoItem;
    };
    // Each item is opened (and so filled) before its children are looked at.
    for (TreeItem current = item; current != kNoItem; current = nextInSubtree(current))
        userExpand(current, ExpandAction::Expand);
}

void CXHtmlTree::keyPressEvent(QKeyEvent* event) {
    if (tree == nullptr) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const TreeItem selected = tree->selectedItem();
    // -1 when nothing is selected or the selected item is not shown.
    const int row = selected == kNoItem ? -1 : rowIndexOf(selected);
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const auto look = tree->itemLook(selected);
    switch (event->key()) {
        case Qt::Key_Space:
            if (look) {
                // Compared with the record after the press, so only an accepted change is
                // signalled.
                const bool before = tree->itemRecord(selected)->checked;
                tree->pressSpace(selected);
                const auto after = tree->itemRecord(selected);
                if (after && after->checked != before) emit checkBoxClicked(selected, after->checked);
            }
            return;
        // A closed item with children opens; an open one moves down to the next enabled row.
        case Qt::Key_Right:
            if (look && look->enabled && look->hasChildren && !look->expanded) {
                userExpand(selected, ExpandAction::Expand);
            } else if (look && look->expanded) {
                moveSelection(row, 1);
            }
            return;
        // An open item closes; otherwise the selection goes to the parent, if any.
        case Qt::Key_Left:
            if (look && look->enabled && look->hasChildren && look->expanded) {
                userExpand(selected, ExpandAction::Collapse);
            } else if (const TreeItem parent = tree->parentItem(selected); parent != kNoItem) {
                select(parent);
            }
            return;
        // Enter opens the selected item and acts as a click on its label.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (look && look->enabled) {
                userExpand(selected, ExpandAction::Expand);
                tree->labelClicked(selected);
                emit labelClicked(selected);
            }
            event->accept();
            return;
        case Qt::Key_Down: moveSelection(row, 1); return;
        // With nothing selected the search starts past the last row, so it lands on the last
        // enabled row.
        case Qt::Key_Up: moveSelection(row < 0 ? static_cast<int>(rows.size()) : row, -1); return;
        case Qt::Key_Home: moveSelection(-1, 1); return;
        case Qt::Key_End: moveSelection(static_cast<int>(rows.size()), -1); return;
        // The first enabled row from one page down (or up) on.
        case Qt::Key_PageDown: moveSelection(std::min(row + pageRows(), static_cast<int>(rows.size()) - 1) - 1, 1); return;
        // Row 20, 9 rows a page: max(11, 0) + 1 = 12, so the search starts at row 11; with nothing
        // selected it starts at row 0.
        case Qt::Key_PageUp: moveSelection(std::max(row - pageRows(), 0) + 1, -1); return;
        // Keypad * opens the whole subtree, then brings the item into view at the far left.
        case Qt::Key_Asterisk:
            if (keypad && look) {
                expandAllFrom(selected);
                scrollTo(selected);
                horizontalScrollBar()->setValue(0);
                return;
            }
            break;
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            if (keypad && look) {
                userExpand(selected, event->key() == Qt::Key_Plus ? ExpandAction::Expand : ExpandAction::Collapse);
                return;
            }
            break;
        default: break;
    }
    // Keys not used here go to the scroll area.
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- emptying ----

void CXHtmlTree::deleteAllItems() {
    if (tree == nullptr) return;
    // Each top-level subtree is closed and the first item selected through the tree, so their
    // events are sent before it is emptied.
    for (TreeItem top = tree->firstChild(kNoItem); top != kNoItem; top = tree->nextSibling(top)) tree->collapseAll(top);
    tree->selectItem(tree->firstChild(kNoItem));
    horizontalScrollBar()->setValue(0);
    tree->deleteAllItems();
    // The old labels' width and the hot box belong to items now gone.
    contentWidth = 0;
    hotItem = kNoItem;
    viewport()->update();
}

}  // namespace quillon

// The results list with its check boxes.
#include "controls/CCheckListCtrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <algorithm>

#include "controls/CCheckHeadCtrl.h"
#include "controls/QtCheckBoxStyle.h"

namespace quillon {

// Keeps a path's last name whole and shortens the folders in the middle. For "Docs\Sub\a.txt" that
// is too wide, `name` is "\a.txt" with its backslash, and the folders "Docs\Sub" are elided into
// the width that is left. When that room cannot hold even one ellipsis, only "a.txt" is elided to
// the full width. Text with no backslash is elided in the middle, and forward slashes are not
// split on.
QString elidedPath(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const qsizetype cut = text.lastIndexOf(u'\\');
    if (cut < 0) return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString name = text.mid(cut);
    const int room = width - metrics.horizontalAdvance(name);
    if (room < metrics.horizontalAdvance(QStringLiteral("\u2026"))) return metrics.elidedText(name.mid(1), Qt::ElideMiddle, width);
    return metrics.elidedText(text.left(cut), Qt::ElideMiddle, room) + name;
}

namespace {

// Deleted rows show their text in red.
const QColor kDeletedColor(255, 0, 0);

// Column 0 holds names and, for search hits, whole paths: elided as above.
class NameColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != 0) return;
        // The option may carry no widget, so the application's style is used then.
        const QStyle* style = option->widget != nullptr ? option->widget->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget);
        // The elision width is the style's text rect minus a focus-frame margin plus one pixel on
        // each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        option->text = elidedPath(option->text, option->fontMetrics, text.width() - 2 * margin);
    }
};

// Sizes and times sort by their values (a missing one first), everything else by its text.
int compareCells(const CCheckListCtrl::Row& a, const CCheckListCtrl::Row& b, int column) {
    // When either row has a sort key in this column, the keys are compared as 64-bit numbers, and
    // a row without one sorts first. So sizes 9 and 10 order numerically, where as text "10" would
    // come first. Only when neither row has a key are the texts compared, ignoring case.
    const QVariant left = column < a.sortKeys.size() ? a.sortKeys[column] : QVariant();
    const QVariant right = column < b.sortKeys.size() ? b.sortKeys[column] : QVariant();
    if (left.isValid() || right.isValid()) {
        if (!left.isValid() || !right.isValid()) return left.isValid() ? 1 : -1;
        const qint64 l = left.toLongLong();
        const qint64 r = right.toLongLong();
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    const QString leftText = column < a.texts.size() ? a.texts[column] : QString();
    const QString rightText = column < b.texts.size() ? b.texts[column] : QString();
    return QString::compare(leftText, rightText, Qt::CaseInsensitive);
}

}  // namespace

// The rows and headings behind the list.
class CheckListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: no cell has child rows.
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(headings.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // The view only asks for indices inside the model, so the row is taken without a bounds
        // check.
        const CCheckListCtrl::Row& row = rows[static_cast<std::size_t>(index.row())];
        const QString text = index.column() < row.texts.size() ? row.texts[index.column()] : QString();
        switch (role) {
            case Qt::DisplayRole: return text;
            case Qt::ToolTipRole: return row.deleted && index.column() == 0 ? text + QStringLiteral("\n(deleted)") : text;
            // What a screen reader says of a red row.
            case Qt::AccessibleTextRole: return row.deleted && index.column() == 0 ? text + QStringLiteral(", deleted") : text;
            case Qt::ForegroundRole: return row.deleted ? QVariant(kDeletedColor) : QVariant();
            // The trash icon marks only column 0 of deleted rows.
            case Qt::DecorationRole: return row.deleted && index.column() == 0 ? QVariant(deletedIcon) : QVariant();
            case Qt::CheckStateRole:
                if (index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
                return {};
            case Qt::TextAlignmentRole: return alignmentOf(index.column());
            default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // No cell is editable; only column 0 carries a check box.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    // Only the view's own check handling calls this: a user's click or Space.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0) return false;
        // Any state other than Checked, partly checked included, clears the row.
        const bool checked = value.toInt() == Qt::Checked;
        setChecked(index.row(), checked);
        // Only this path emits userChecked. Changes made through setChecked by the control itself
        // stay silent, so checkClicked reports only the user's own clicks.
        emit userChecked(index.row(), checked);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(headings.size())) return {};
        if (role == Qt::DisplayRole) return headings[static_cast<std::size_t>(section)];
        if (role == Qt::TextAlignmentRole) return alignmentOf(section);
        // The header box's pixmap is served here; CCheckHeadCtrl::setCheckImage stores it through
        // setHeaderData.
        if (role == Qt::DecorationRole && section == 0) return headerImage;
        return {};
    }

    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override {
        // Only column 0's decoration can be set; every other header change is refused.
        if (orientation != Qt::Horizontal || section != 0 || role != Qt::DecorationRole) return false;
        headerImage = value;
        emit headerDataChanged(orientation, section, section);
        return true;
    }

    void insertHeading(int column, const QString& heading) {
        // An out-of-range column is clamped, so inserting at 9 with three headings appends as
        // column 3. New columns start left-aligned.
        column = std::clamp(column, 0, static_cast<int>(headings.size()));
        beginInsertColumns({}, column, column);
        headings.insert(headings.begin() + column, heading);
        alignments.insert(alignments.begin() + column, Qt::AlignLeft | Qt::AlignVCenter);
        endInsertColumns();
    }

    void setAlignment(int column, Qt::Alignment alignment) {
        if (column < 0 || column >= static_cast<int>(alignments.size())) return;
        alignments[static_cast<std::size_t>(column)] = alignment | Qt::AlignVCenter;
        emit headerDataChanged(Qt::Horizontal, column, column);
        // Alignment is read per cell, so every cell of the column is announced as changed.
        if (!rows.empty()) emit dataChanged(index(0, column), index(static_cast<int>(rows.size()) - 1, column));
    }

    // Only the rows are dropped; headings and alignments stay.
    void clear() {
        beginResetModel();
        rows.clear();
        endResetModel();
    }

    void append(std::vector<CCheckListCtrl::Row> added) {
        if (added.empty()) return;
        const int first = static_cast<int>(rows.size());
        // New rows always go at the end; CCheckListCtrl::insertRows re-sorts them afterwards.
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        rows.insert(rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        endInsertRows();
    }

    void setChecked(int row, bool checked) {
        rows[static_cast<std::size_t>(row)].checked = checked;
        const QModelIndex cell = index(row, 0);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }

    void sortBy(int column, Qt::SortOrder order) {
        // Column -1, the unsorted state, leaves the rows in the order they arrived. The stable
        // sort keeps rows that compare equal in their current order.
        if (column < 0 || rows.size() < 2) return;
        emit layoutAboutToBeChanged();
        std::stable_sort(rows.begin(), rows.end(), [column, order](const auto& a, const auto& b) {
            const int compared = compareCells(a, b, column);
            // Descending order reverses the comparison, so equal rows still keep their order.
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        });
        emit layoutChanged();
    }

    // CCheckListCtrl reads and writes the rows directly; every change in rows must go through the
    // begin/end or dataChanged signals shown here.
    std::vector<CCheckListCtrl::Row> rows;
    QIcon deletedIcon;

signals:
    void userChecked(int row, bool checked);

private:
    QVariant alignmentOf(int column) const {
        if (column < 0 || column >= static_cast<int>(alignments.size())) return {};
        return static_cast<int>(alignments[static_cast<std::size_t>(column)]);
    }

    std::vector<QString> headings;
    std::vector<Qt::Alignment> alignments;
    QVariant headerImage;
};

CCheckListCtrl::CCheckListCtrl(QWidget* parent)
    : QTableView(parent), rowsModel(new CheckListModel(this)), header(new CCheckHeadCtrl(this)) {
    // The style is parented to the list so it is deleted with it, because setStyle does not take
    // ownership.
    auto* boxes = new QtCheckBoxStyle;
    boxes->setParent(this);
    setStyle(boxes);
    setHorizontalHeader(header);
    setModel(rowsModel);
    setItemDelegate(new NameColumnDelegate(this));
    // The icon is taken after the check-box style is installed, so it comes from that style.
    rowsModel->deletedIcon = style()->standardIcon(QStyle::SP_TrashIcon);
    // Tab moves on to the next control; the arrows move inside the list.
    setTabKeyNavigation(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are a fixed height: the font's height plus 8 pixels, but never under 22.
    verticalHeader()->setDefaultSectionSize(std::max(22, fontMetrics().height() + 8));
    header->setStretchLastSection(true);
    // No column is sorted until a heading is clicked: the rows come in the volume's order.
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &CCheckListCtrl::sortRows);
    // A user's check first updates the header box, then reports the row.
    connect(rowsModel, &CheckListModel::userChecked, this, [this](int row, bool checked) {
        rowsChanged();
        emit checkClicked(row, checked);
    });
    // The rows are sorted in the model itself, so the view's row number is also the model's row
    // number that itemText and itemData take.
    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { emit rowActivated(index.row()); });
}

CCheckListCtrl::~CCheckListCtrl() = default;

void CCheckListCtrl::insertColumn(int column, const QString& heading, int width) {
    rowsModel->insertHeading(column, heading);
    // The same clamp finds the column that was really inserted: insertColumn(9, ...) with three
    // columns sets the width of column 3.
    setColumnWidth(std::clamp(column, 0, rowsModel->columnCount() - 1), width);
}

void CCheckListCtrl::setColumnAlignment(int column, Qt::Alignment alignment) {
    rowsModel->setAlignment(column, alignment);
}

// Until this runs, the header shows no box and rowsChanged does nothing; later calls return at
// once.
void CCheckListCtrl::initialise() {
    if (ready) return;
    ready = true;
    header->attach();
    header->setCheckImage(CCheckHeadCtrl::kUncheckedImage);
    connect(header, &CCheckHeadCtrl::checkImageToggled, this, &CCheckListCtrl::headerToggled);
}

// Only ever widens column 0, up to what its contents need and what the other columns leave. With a
// viewport of 800, columns 1 and 2 at 100 each and a last-column hint of 150, column 0 gets at
// most 450.
void CCheckListCtrl::widenFirstColumn() {
    // The last column stretches into whatever is left: it counts by what it needs.
    const int last = rowsModel->columnCount() - 1;
    int others = 0;
    for (int column = 1; column < last; ++column) others += columnWidth(column);
    if (last > 0) others += std::max(header->sectionSizeHint(last), header->minimumSectionSize());
    const int wanted = std::min(sizeHintForColumn(0), viewport()->width() - others);
    if (wanted <= columnWidth(0)) return;
    setColumnWidth(0, wanted);
    // The stretched column may still want a few pixels more than its hint.
    if (const int over = header->length() - viewport()->width(); over > 0) setColumnWidth(0, wanted - over);
}

void CCheckListCtrl::deleteAllItems() { rowsModel->clear(); }

void CCheckListCtrl::insertRows(std::vector<Row> rows) {
    if (rows.empty()) return;
    rowsModel->append(std::move(rows));
    // New rows are sorted into the current order. Hidden flags belong to row positions, so the
    // filter is applied again after rows move, and then the header box is updated.
    rowsModel->sortBy(sortColumn, sortOrder);
    applyFilter();
    rowsChanged();
}

void CCheckListCtrl::sortRows(int column, Qt::SortOrder order) {
    sortColumn = column;
    sortOrder = order;
    // Sorting moves rows under their hidden flags, so the filter must follow it.
    rowsModel->sortBy(column, order);
    applyFilter();
}

void CCheckListCtrl::setDeletedOnly(bool only) {
    onlyDeleted = only;
    applyFilter();
    rowsChanged();
}

bool CCheckListCtrl::rowShown(int row) const {
    // With the deleted-only filter on, only deleted rows count as shown; out-of-range rows are
    // never shown.
    return row >= 0 && row < itemCount() && (!onlyDeleted || rowsModel->rows[static_cast<std::size_t>(row)].deleted);
}

void CCheckListCtrl::applyFilter() {
    // Every row's hidden flag is set again from rowShown, so a row that was hidden before can show
    // once the filter changes.
    for (int row = 0; row < itemCount(); ++row) setRowHidden(row, !rowShown(row));
}

int CCheckListCtrl::itemCount() const { return rowsModel->rowCount(); }

QString CCheckListCtrl::itemText(int row, int column) const {
    if (row < 0 || row >= itemCount()) return {};
    const QStringList& texts = rowsModel->rows[static_cast<std::size_t>(row)].texts;
    return column >= 0 && column < texts.size() ? texts[column] : QString();
}

qint64 CCheckListCtrl::itemData(int row) const {
    // A row out of range yields 0, the same as a row whose data is 0.
    return row >= 0 && row < itemCount() ? rowsModel->rows[static_cast<std::size_t>(row)].data : 0;
}

bool CCheckListCtrl::getCheck(int row) const {
    return row >= 0 && row < itemCount() && rowsModel->rows[static_cast<std::size_t>(row)].checked;
}

void CCheckListCtrl::setCheck(int row, bool checked) {
    if (row < 0 || row >= itemCount()) return;
    rowsModel->setChecked(row, checked);
    rowsChanged();
}

// Asks the predicate about each row's data and touches only the rows whose state differs. The
// header box is recomputed once at the end, and no checkClicked is emitted.
void CCheckListCtrl::updateChecks(const std::function<bool(qint64 data)>& checkedFor) {
    bool changed = false;
    for (int row = 0; row < itemCount(); ++row) {
        const bool checked = checkedFor(itemData(row));
        if (checked == getCheck(row)) continue;
        rowsModel->setChecked(row, checked);
        changed = true;
    }
    if (changed) rowsChanged();
}

QRect CCheckListCtrl::checkBoxRect(int row) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex cell = rowsModel->index(row, 0);
    option.rect = visualRect(cell);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = itemText(row, 0);
    // The style places the indicator inside the cell's visual rect, as it would when painting a
    // checkable cell with text.
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

// The header box shows clear as soon as one row is clear; checked otherwise, an empty
// list included.
void CCheckListCtrl::rowsChanged() {
    if (!ready) return;
    bool anyClear = false;
    // Rows hidden by the filter do not count, so a list that is empty or entirely hidden shows a
    // checked box. The loop stops at the first clear row.
    for (int row = 0; row < itemCount() && !anyClear; ++row) anyClear = rowShown(row) && !getCheck(row);
    header->setCheckImage(anyClear ? CCheckHeadCtrl::kUncheckedImage : CCheckHeadCtrl::kCheckedImage);
}

void CCheckListCtrl::headerToggled(int image) {
    const bool checked = image == CCheckHeadCtrl::kCheckedImage;
    bool changed = false;
    for (int row = 0; row < itemCount(); ++row) {
        // Only the rows shown are changed; rows hidden by the deleted-only filter keep their
        // checks.
        if (!rowShown(row) || getCheck(row) == checked) continue;
        rowsModel->setChecked(row, checked);
        changed = true;
    }
    if (changed) rowsChanged();
    // This is emitted even when every shown row already had the new state.
    emit checkAllClicked(checked);
}

}  // namespace quillon

#include "CCheckListCtrl.moc"

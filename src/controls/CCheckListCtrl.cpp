// The results list with its check boxes.
#include "controls/CCheckListCtrl.h"

#include <QAbstractTableModel>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "controls/CCheckHeadCtrl.h"
#include "controls/QtCheckBoxStyle.h"

namespace quillon {

// The rows and headings behind the list.
class CheckListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(headings.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const CCheckListCtrl::Row& row = rows[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole: return index.column() < row.texts.size() ? row.texts[index.column()] : QString();
            case Qt::CheckStateRole:
                if (index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
                return {};
            case Qt::TextAlignmentRole: return alignmentOf(index.column());
            default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    // Only the view's own check handling calls this: a user's click or Space.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0) return false;
        const bool checked = value.toInt() == Qt::Checked;
        setChecked(index.row(), checked);
        emit userChecked(index.row(), checked);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(headings.size())) return {};
        if (role == Qt::DisplayRole) return headings[static_cast<std::size_t>(section)];
        if (role == Qt::TextAlignmentRole) return alignmentOf(section);
        if (role == Qt::DecorationRole && section == 0) return headerImage;
        return {};
    }

    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override {
        if (orientation != Qt::Horizontal || section != 0 || role != Qt::DecorationRole) return false;
        headerImage = value;
        emit headerDataChanged(orientation, section, section);
        return true;
    }

    void insertHeading(int column, const QString& heading) {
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
        if (!rows.empty()) emit dataChanged(index(0, column), index(static_cast<int>(rows.size()) - 1, column));
    }

    void clear() {
        beginResetModel();
        rows.clear();
        endResetModel();
    }

    void append(std::vector<CCheckListCtrl::Row> added) {
        if (added.empty()) return;
        const int first = static_cast<int>(rows.size());
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        rows.insert(rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        endInsertRows();
    }

    void setChecked(int row, bool checked) {
        rows[static_cast<std::size_t>(row)].checked = checked;
        const QModelIndex cell = index(row, 0);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }

    void setAll(bool checked) {
        for (CCheckListCtrl::Row& row : rows) row.checked = checked;
        if (!rows.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(rows.size()) - 1, 0), {Qt::CheckStateRole});
    }

    bool anyClear() const {
        return std::any_of(rows.begin(), rows.end(), [](const CCheckListCtrl::Row& row) { return !row.checked; });
    }

    std::vector<CCheckListCtrl::Row> rows;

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
    auto* boxes = new QtCheckBoxStyle;
    boxes->setParent(this);
    setStyle(boxes);
    setHorizontalHeader(header);
    setModel(rowsModel);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // Long paths of search hits keep both their start and the file's name.
    setTextElideMode(Qt::ElideMiddle);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(std::max(22, fontMetrics().height() + 8));
    header->setStretchLastSection(true);
    connect(rowsModel, &CheckListModel::userChecked, this, [this](int row, bool checked) {
        rowsChanged();
        emit checkClicked(row, checked);
    });
}

CCheckListCtrl::~CCheckListCtrl() = default;

void CCheckListCtrl::insertColumn(int column, const QString& heading, int width) {
    rowsModel->insertHeading(column, heading);
    setColumnWidth(std::clamp(column, 0, rowsModel->columnCount() - 1), width);
}

void CCheckListCtrl::setColumnAlignment(int column, Qt::Alignment alignment) {
    rowsModel->setAlignment(column, alignment);
}

void CCheckListCtrl::initialise() {
    if (ready) return;
    ready = true;
    header->attach();
    header->setCheckImage(CCheckHeadCtrl::kUncheckedImage);
    connect(header, &CCheckHeadCtrl::checkImageToggled, this, &CCheckListCtrl::headerToggled);
}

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
    rowsChanged();
}

int CCheckListCtrl::itemCount() const { return rowsModel->rowCount(); }

QString CCheckListCtrl::itemText(int row, int column) const {
    if (row < 0 || row >= itemCount()) return {};
    const QStringList& texts = rowsModel->rows[static_cast<std::size_t>(row)].texts;
    return column >= 0 && column < texts.size() ? texts[column] : QString();
}

qint64 CCheckListCtrl::itemData(int row) const {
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
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

// The header box shows clear as soon as one row is clear; checked otherwise, an empty
// list included.
void CCheckListCtrl::rowsChanged() {
    if (!ready) return;
    header->setCheckImage(rowsModel->anyClear() ? CCheckHeadCtrl::kUncheckedImage : CCheckHeadCtrl::kCheckedImage);
}

void CCheckListCtrl::headerToggled(int image) {
    const bool checked = image == CCheckHeadCtrl::kCheckedImage;
    if (itemCount() > 0) {
        rowsModel->setAll(checked);
        rowsChanged();
    }
    emit checkAllClicked(checked);
}

}  // namespace quillon

#include "CCheckListCtrl.moc"

// The results list: report rows with a check box each, and a header box in column 0
// that follows the rows and can check or clear them all. A heading click sorts the
// rows; deleted rows are red, marked for people who cannot see red, and can be the
// only rows shown.
#pragma once

#include <QStringList>
#include <QTableView>
#include <QVariantList>
#include <functional>
#include <vector>

class QFontMetrics;

namespace quillon {

class CCheckHeadCtrl;

// `text` elided to `width` pixels; a path ("a\\b\\name") keeps its file name whole and
// loses folders from the middle first.
QString elidedPath(const QString& text, const QFontMetrics& metrics, int width);
class CheckListModel;

class CCheckListCtrl : public QTableView {
    Q_OBJECT

public:
    struct Row {
        QStringList texts;  // one per column
        qint64 data = 0;    // the row's application value
        bool checked = false;
        bool deleted = false;
        // What a column sorts by where its text would not (sizes, times); one per
        // column or none, then the texts sort.
        QVariantList sortKeys;
    };

    explicit CCheckListCtrl(QWidget* parent = nullptr);
    ~CCheckListCtrl() override;

    void insertColumn(int column, const QString& heading, int width);
    // Of the column's texts and its heading; left by default.
    void setColumnAlignment(int column, Qt::Alignment alignment);
    // Once: the header box appears, unchecked, and follows the rows from now on.
    void initialise();

    // Column 0 grows to fit its texts, as far as the room the other columns leave.
    void widenFirstColumn();

    void deleteAllItems();
    // Appends the rows in one go; each new row counts as a change of its box.
    void insertRows(std::vector<Row> rows);
    int itemCount() const;
    QString itemText(int row, int column) const;
    qint64 itemData(int row) const;
    bool getCheck(int row) const;
    // A change of the row's box, as a click would make it but without reporting one.
    void setCheck(int row, bool checked);
    // Every row's box from its value at once; the header follows once.
    void updateChecks(const std::function<bool(qint64 data)>& checkedFor);

    // Only the deleted rows are shown; the header box and check-all count only them.
    void setDeletedOnly(bool only);
    bool deletedOnly() const { return onlyDeleted; }
    bool rowShown(int row) const;

    // Sorts by `column` (every later listing too); -1 keeps the rows as inserted.
    void sortRows(int column, Qt::SortOrder order);

    CCheckHeadCtrl* checkHeader() const { return header; }
    // Where a row's box is drawn, for a click.
    QRect checkBoxRect(int row) const;

signals:
    // The user changed a row's box; `checked` is its new state.
    void checkClicked(int row, bool checked);
    // The user clicked the header box; every shown row now has its state.
    void checkAllClicked(bool checked);
    // Enter or a double click on a row (not on its box).
    void rowActivated(int row);

private:
    void rowsChanged();
    void headerToggled(int image);
    void applyFilter();

    CheckListModel* rowsModel = nullptr;
    CCheckHeadCtrl* header = nullptr;
    bool ready = false;
    bool onlyDeleted = false;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

}  // namespace quillon

// The check list and its header box, clicked like a user clicks them; sorting by a
// heading, deleted rows, and the paths of search hits.
#include "controls/CCheckListCtrl.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "controls/CCheckHeadCtrl.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

// Drives a CCheckListCtrl through real mouse clicks on its row boxes, its header box and its
// headings. The tests check the header's check image, the checkAllClicked and checkClicked
// signals, sorting by per-column sort keys, the marking and filtering of deleted rows, and how
// elidedPath shortens a search hit's path. Each test builds its own ShownList, which adds two
// columns, calls initialise unless told not to, and shows the widget so that clicks land at real
// positions. fileRow builds each row with its texts, data value, deleted flag and sort keys.
CCheckListCtrl::Row fileRow(const QStringList& texts, qint64 data, bool deleted = false, const QVariantList& keys = {}) {
    CCheckListCtrl::Row row;
    row.texts = texts;
    row.data = data;
    row.deleted = deleted;
    row.sortKeys = keys;
    return row;
}

// Showing the list at 400 by 300 gives the header and viewport real geometry, which the click
// helpers below need.
struct ShownList {
    // Passing false leaves initialise uncalled, for the test that checks the header has no box
    // until then.
    explicit ShownList(bool initialise = true) {
        list.insertColumn(0, QStringLiteral("File(s) List"), 160);
        list.insertColumn(1, QStringLiteral("Size"), 80);
        if (initialise) list.initialise();
        list.resize(400, 300);
        list.show();
    }

    void addRows(int count) {
        std::vector<CCheckListCtrl::Row> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(fileRow({QStringLiteral("file%1").arg(i), QStringLiteral("1 Bytes")}, i));
        list.insertRows(std::move(rows));
    }
    // The box drawn in column 0's heading.
    void clickHeaderBox() {
        QHeaderView* header = list.horizontalHeader();
        // Clicks the centre of the rectangle the header control reports for its box; before
        // initialise that rectangle is empty.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, list.checkHeader()->checkBoxRect().center());
    }
    // The middle of a heading, away from the box.
    void clickHeader(int column) {
        QHeaderView* header = list.horizontalHeader();
        // The section's midpoint in viewport coordinates, which the sorting tests expect to miss
        // the header box.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    }
    void clickBox(int row) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.checkBoxRect(row).center());
    }
    // The header's image id, compared against kClear, kChecked or kNoImage.
    int header() const { return list.checkHeader()->checkImage(); }
    int checkedRows() const {
        int count = 0;
        for (int row = 0; row < list.itemCount(); ++row) count += list.getCheck(row) ? 1 : 0;
        return count;
    }

    CCheckListCtrl list;
};

constexpr int kClear = CCheckHeadCtrl::kUncheckedImage;
constexpr int kChecked = CCheckHeadCtrl::kCheckedImage;

}  // namespace

class CCheckListCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void theHeaderBoxChecksAndClearsEveryRow() {
        ShownList shown;
        shown.addRows(4);
        QCOMPARE(shown.header(), kClear);
        // Counts header-box clicks; the heading clicks further down must not add to it.
        QSignalSpy all(&shown.list, &CCheckListCtrl::checkAllClicked);
        shown.clickHeaderBox();
        QCOMPARE(shown.header(), kChecked);
        QCOMPARE(shown.checkedRows(), 4);
        shown.clickHeaderBox();
        QCOMPARE(shown.header(), kClear);
        QCOMPARE(shown.checkedRows(), 0);
        QCOMPARE(all.count(), 2);

        // The rest of the headings, column 0's text included, only sort.
        shown.clickHeader(1);
        shown.clickHeader(0);
        QCOMPARE(shown.header(), kClear);
        QCOMPARE(shown.checkedRows(), 0);
        QCOMPARE(all.count(), 2);
    }

    void aHeadingClickSortsByValueAndLaterListingsFollow() {
        ShownList shown;
        const auto row = [](const char* name, qint64 bytes, const char* text) {
            // Column 0 gets a null sort key, so it sorts by its text; column 1 sorts by the byte
            // count rather than by its size text.
            return fileRow({QString::fromLatin1(name), QString::fromLatin1(text)}, bytes, false, {QVariant(), QVariant(bytes)});
        };
        shown.list.insertRows({row("b", 2048, "2.00 KB"), row("C", 900, "900 Bytes"), row("a", 1048576, "1.00 MB")});
        const auto column = [&shown](int index) {
            QStringList texts;
            for (int r = 0; r < shown.list.itemCount(); ++r) texts << shown.list.itemText(r, index);
            return texts;
        };
        QCOMPARE(column(0), (QStringList{"b", "C", "a"}));  // as inserted until asked
        shown.clickHeader(1);
        // 900 < 2048 < 1048576 gives C, b, a; sorting the size texts instead would give a ("1.00
        // MB"), b, C.
        QCOMPARE(column(0), (QStringList{"C", "b", "a"}));  // by bytes, not by text
        shown.clickHeader(1);
        // A second click on the same heading reverses the order.
        QCOMPARE(column(0), (QStringList{"a", "b", "C"}));
        shown.clickHeader(0);
        // A case-sensitive order would put "C" before "a" and "b".
        QCOMPARE(column(0), (QStringList{"a", "b", "C"}));  // names ignore case
        shown.list.deleteAllItems();
        shown.list.insertRows({row("z", 1, "1 Bytes"), row("y", 2, "2 Bytes")});
        // The new rows are placed by the last sort chosen, column 0 ascending, and itemData
        // follows the shown order: row 0 is "y", with data 2.
        QCOMPARE(column(0), (QStringList{"y", "z"}));
        QCOMPARE(shown.list.itemData(0), qint64(2));
    }

    void deletedRowsAreMarkedAndCanBeTheOnlyOnesShownAndChecked() {
        ShownList shown;
        shown.list.insertRows({fileRow({QStringLiteral("live.txt")}, 0), fileRow({QStringLiteral("gone.txt")}, 1, true)});
        const QAbstractItemModel* model = shown.list.model();
        // A deleted row is drawn in red and announced with ", deleted" after its name; a live row
        // has no foreground set at all.
        QCOMPARE(model->data(model->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(model->data(model->index(1, 0), Qt::AccessibleTextRole).toString(), QStringLiteral("gone.txt, deleted"));
        QVERIFY(model->data(model->index(0, 0), Qt::ForegroundRole).isNull());
        QCOMPARE(model->data(model->index(0, 0), Qt::AccessibleTextRole).toString(), QStringLiteral("live.txt"));

        shown.list.setDeletedOnly(true);
        // Deleted-only mode hides the live row 0 and keeps the deleted row 1 shown.
        QVERIFY(shown.list.isRowHidden(0));
        QVERIFY(!shown.list.isRowHidden(1));
        // With row 0 hidden, the header box checks only the shown row, and the header shows
        // checked because every shown row is.
        shown.clickHeaderBox();
        QVERIFY2(!shown.list.getCheck(0), "a hidden row is not checked");
        QVERIFY(shown.list.getCheck(1));
        QCOMPARE(shown.header(), kChecked);
        shown.list.setDeletedOnly(false);
        // Showing the unchecked row again turns the header clear.
        QCOMPARE(shown.header(), kClear);
        QVERIFY(!shown.list.isRowHidden(0));
    }

    void aHitKeepsItsFileNameWhole() {
        const QFontMetrics metrics(QApplication::font());
        const QString hit = QStringLiteral("Volume 0 (NTFS)\\Docs\\Projects\\2024\\Q2\\summary.txt");
        // The width fits only the volume name and the file name, far less than the whole hit.
        const int width = metrics.horizontalAdvance(QStringLiteral("Volume 0\\summary.txt"));
        const QString shown = elidedPath(hit, metrics, width);
        // The middle folders give way to an ellipsis (U+2026) while the trailing file name stays
        // whole.
        QVERIFY2(shown.endsWith(QStringLiteral("\\summary.txt")) && shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
        // Given room to spare, the path comes back unchanged.
        QCOMPARE(elidedPath(hit, metrics, 10000), hit);
    }

    void theHeaderFollowsTheRowsBoxes() {
        ShownList shown;
        shown.addRows(3);
        QSignalSpy clicks(&shown.list, &CCheckListCtrl::checkClicked);
        shown.clickBox(0);
        shown.clickBox(1);
        // With two of three rows checked, the header stays clear.
        QCOMPARE(shown.header(), kClear);
        shown.clickBox(2);
        QCOMPARE(shown.header(), kChecked);
        QCOMPARE(clicks.count(), 3);
        // Each checkClicked signal carries the row and its new state; the third click checked row
        // 2.
        QCOMPARE(clicks.last().at(0).toInt(), 2);
        QCOMPARE(clicks.last().at(1).toBool(), true);

        shown.clickBox(1);
        QCOMPARE(shown.header(), kClear);  // clearing one row clears the header
        QVERIFY(!shown.list.getCheck(1));

        // New rows come with clear boxes, and the header shows it.
        shown.clickBox(1);
        QCOMPARE(shown.header(), kChecked);
        // The added row starts unchecked, so not every row is checked any more.
        shown.addRows(1);
        QCOMPARE(shown.header(), kClear);

        // Changes made by the program follow the same rule without being reported as clicks.
        shown.list.updateChecks([](qint64) { return true; });
        QCOMPARE(shown.header(), kChecked);
        shown.list.setCheck(0, false);
        QCOMPARE(shown.header(), kClear);
        // Five boxes were clicked by hand; updateChecks and setCheck added no signals.
        QCOMPARE(clicks.count(), 5);
    }

    void anEmptyListOnlyTogglesItsHeader() {
        ShownList shown;
        QSignalSpy all(&shown.list, &CCheckListCtrl::checkAllClicked);
        shown.clickHeaderBox();
        // With no rows, the header box still flips its image and emits checkAllClicked on each
        // click.
        QCOMPARE(shown.header(), kChecked);
        shown.clickHeaderBox();
        QCOMPARE(shown.header(), kClear);
        QCOMPARE(all.count(), 2);

        // Emptied after its rows were all checked, the list keeps the header until a row changes.
        shown.addRows(1);
        shown.clickBox(0);
        QCOMPARE(shown.header(), kChecked);
        shown.list.deleteAllItems();
        // Removing every row leaves the header image as it was.
        QCOMPARE(shown.header(), kChecked);
        QCOMPARE(shown.list.itemCount(), 0);
    }

    void beforeInitialiseTheHeaderHasNoBox() {
        ShownList shown(false);
        shown.addRows(2);
        // Without initialise the header shows no image and has an empty box rectangle, so a
        // heading click checks nothing.
        QCOMPARE(shown.header(), CCheckHeadCtrl::kNoImage);
        QVERIFY(shown.list.checkHeader()->checkBoxRect().isEmpty());
        shown.clickHeader(0);
        QCOMPARE(shown.header(), CCheckHeadCtrl::kNoImage);
        QCOMPARE(shown.checkedRows(), 0);
        shown.list.initialise();
        shown.list.initialise();  // once only
        // A second initialise call changes nothing; only column 0's heading carries the box
        // decoration.
        QCOMPARE(shown.header(), kClear);
        QVERIFY(!shown.list.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
        QVERIFY(shown.list.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    }

    void rowsKeepTheirTextsAndValues() {
        ShownList shown;
        shown.addRows(2);
        QCOMPARE(shown.list.itemText(1, 0), QStringLiteral("file1"));
        QCOMPARE(shown.list.itemText(1, 1), QStringLiteral("1 Bytes"));
        QCOMPARE(shown.list.itemData(1), qint64(1));
        // Asking for a row past the end gives an empty string.
        QCOMPARE(shown.list.itemText(5, 0), QString());
        // A cell's tooltip is its own text.
        QCOMPARE(shown.list.model()->data(shown.list.model()->index(0, 0), Qt::ToolTipRole).toString(),
                 QStringLiteral("file0"));
    }
};

QUILLON_WIZARD_TEST(CCheckListCtrlTest);

}  // namespace quillon::wizardtest

#include "CCheckListCtrlTest.moc"

// The check list and its header box, clicked like a user clicks them.
#include "controls/CCheckListCtrl.h"

#include <QSignalSpy>
#include <QTest>

#include "controls/CCheckHeadCtrl.h"
#include "support/WizardHarness.h"
#include "support/WizardTests.h"

namespace quillon::wizardtest {

namespace {

struct ShownList {
    explicit ShownList(bool initialise = true) {
        list.insertColumn(0, QStringLiteral("File(s) List"), 160);
        list.insertColumn(1, QStringLiteral("Size"), 80);
        if (initialise) list.initialise();
        list.resize(400, 300);
        list.show();
    }

    void addRows(int count) {
        std::vector<CCheckListCtrl::Row> rows;
        for (int i = 0; i < count; ++i) rows.push_back({{QStringLiteral("file%1").arg(i), QStringLiteral("1 Bytes")}, i, false});
        list.insertRows(std::move(rows));
    }
    void clickHeader(int column) {
        QHeaderView* header = list.horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    }
    void clickBox(int row) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.checkBoxRect(row).center());
    }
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
        QSignalSpy all(&shown.list, &CCheckListCtrl::checkAllClicked);
        shown.clickHeader(0);
        QCOMPARE(shown.header(), kChecked);
        QCOMPARE(shown.checkedRows(), 4);
        shown.clickHeader(0);
        QCOMPARE(shown.header(), kClear);
        QCOMPARE(shown.checkedRows(), 0);
        QCOMPARE(all.count(), 2);

        shown.clickHeader(1);
        QCOMPARE(shown.header(), kClear);
        QCOMPARE(shown.checkedRows(), 0);
        QCOMPARE(all.count(), 2);  // other columns do nothing
    }

    void theHeaderFollowsTheRowsBoxes() {
        ShownList shown;
        shown.addRows(3);
        QSignalSpy clicks(&shown.list, &CCheckListCtrl::checkClicked);
        shown.clickBox(0);
        shown.clickBox(1);
        QCOMPARE(shown.header(), kClear);
        shown.clickBox(2);
        QCOMPARE(shown.header(), kChecked);
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(clicks.last().at(0).toInt(), 2);
        QCOMPARE(clicks.last().at(1).toBool(), true);

        shown.clickBox(1);
        QCOMPARE(shown.header(), kClear);  // clearing one row clears the header
        QVERIFY(!shown.list.getCheck(1));

        // New rows come with clear boxes, and the header shows it.
        shown.clickBox(1);
        QCOMPARE(shown.header(), kChecked);
        shown.addRows(1);
        QCOMPARE(shown.header(), kClear);

        // Changes made by the program follow the same rule without being reported as clicks.
        shown.list.updateChecks([](qint64) { return true; });
        QCOMPARE(shown.header(), kChecked);
        shown.list.setCheck(0, false);
        QCOMPARE(shown.header(), kClear);
        QCOMPARE(clicks.count(), 5);
    }

    void anEmptyListOnlyTogglesItsHeader() {
        ShownList shown;
        QSignalSpy all(&shown.list, &CCheckListCtrl::checkAllClicked);
        shown.clickHeader(0);
        QCOMPARE(shown.header(), kChecked);
        shown.clickHeader(0);
        QCOMPARE(shown.header(), kClear);
        QCOMPARE(all.count(), 2);

        // Emptied after its rows were all checked, the list keeps the header until a row changes.
        shown.addRows(1);
        shown.clickBox(0);
        QCOMPARE(shown.header(), kChecked);
        shown.list.deleteAllItems();
        QCOMPARE(shown.header(), kChecked);
        QCOMPARE(shown.list.itemCount(), 0);
    }

    void beforeInitialiseTheHeaderHasNoBox() {
        ShownList shown(false);
        shown.addRows(2);
        QCOMPARE(shown.header(), CCheckHeadCtrl::kNoImage);
        shown.clickHeader(0);
        QCOMPARE(shown.header(), CCheckHeadCtrl::kNoImage);
        QCOMPARE(shown.checkedRows(), 0);
        shown.list.initialise();
        shown.list.initialise();  // once only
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
        QCOMPARE(shown.list.itemText(5, 0), QString());
        QCOMPARE(shown.list.model()->data(shown.list.model()->index(0, 0), Qt::ToolTipRole).toString(),
                 QStringLiteral("file0"));
    }
};

QUILLON_WIZARD_TEST(CCheckListCtrlTest);

}  // namespace quillon::wizardtest

#include "CCheckListCtrlTest.moc"

// The main window's search, driven by its widgets, against simulated cameras
// inside the harness's namespaces (same camera set as the discovery test).
#include "../integration/netnsguard.h"
#include "linestation.h"
#include "public_translate.h"

#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QtTest>

class TestLineStationNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void searchListsEachCameraOnce();
    void secondSearchStartsAfresh();

private:
    QTableWidget* table() const { return m_window->findChild<QTableWidget*>("tableWidget_searchdevice"); }
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(name); }
    QSet<QString> column(int index) const;

    LineStation* m_window = nullptr;
};

void TestLineStationNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/zh-cn.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    m_window = new LineStation;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

QSet<QString> TestLineStationNetns::column(int index) const
{
    QSet<QString> values;
    for (int row = 0; row < table()->rowCount(); ++row)
        values.insert(table()->item(row, index)->text());
    return values;
}

void TestLineStationNetns::searchListsEachCameraOnce()
{
    QCOMPARE(table()->horizontalHeaderItem(1)->text(), PUBLIC_Translate("LineStation.Serialnum"));
    QCOMPARE(button("btn_searchdevice")->text(), QStringLiteral("搜索设备"));

    QTest::mouseClick(button("btn_searchdevice"), Qt::LeftButton);
    QVERIFY(!button("btn_searchdevice")->isEnabled());
    QVERIFY(!button("btn_modify_ip")->isEnabled());
    QVERIFY(!button("btn_start_perform")->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 51, 4000);
    // The search ends by itself after 5 seconds, and later answers add no row.
    QTRY_VERIFY_WITH_TIMEOUT(button("btn_searchdevice")->isEnabled(), 7000);
    QVERIFY(button("btn_modify_ip")->isEnabled());
    QVERIFY(table()->isSortingEnabled());
    QCOMPARE(table()->rowCount(), 51);
    QCOMPARE(column(1).size(), 51);
    QCOMPARE(column(2).size(), 51);
    QVERIFY(column(2).contains(QStringLiteral("192.168.77.10")));
    QVERIFY(!column(2).contains(QStringLiteral("192.168.77.60"))); // old firmware
    QVERIFY(!column(2).contains(QStringLiteral("192.168.77.61"))); // recorder
    QCOMPARE(table()->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
}

void TestLineStationNetns::secondSearchStartsAfresh()
{
    QTest::mouseClick(button("btn_searchdevice"), Qt::LeftButton);
    QCOMPARE(table()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 51, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(button("btn_searchdevice")->isEnabled(), 7000);
    QCOMPARE(table()->rowCount(), 51);
    delete m_window;
    m_window = nullptr;
}

QTEST_MAIN(TestLineStationNetns)
#include "test_linestation_netns.moc"

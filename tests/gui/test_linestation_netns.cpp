// The main window's search, driven by its widgets, against simulated cameras
// inside the harness's namespaces (same camera set as the discovery test).
#include "../integration/netnsguard.h"
#include "../support/answermodal.h"
#include "deviceserver.h"
#include "linestation.h"
#include "public_translate.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

// The slots share one window made in initTestCase and run in their declared order, each relying on
// the table and state left by the one before; the last slot deletes the window.
class TestLineStationNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void searchListsEachCameraOnce();
    void doubleClickLogsInAndShowsTheVideoVerdict_data();
    void doubleClickLogsInAndShowsTheVideoVerdict();
    void lateLoginReplyOfPreviousCameraIsDropped();
    void lostCameraIsReportedAndItsVideoClosed();
    void printSetOpensTheLabelDesigner();
    void secondSearchStartsAfresh();

private:
    // Looked up by name on each call, so it returns null once the window has been deleted.
    QTableWidget* table() const { return m_window->findChild<QTableWidget*>("tableWidget_searchdevice"); }
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(name); }
    // A set, so duplicate texts collapse; its size equals the row count only when every row's
    // value is distinct.
    QSet<QString> column(int index) const;
    QStringList resultLines() const;
    // filter keeps lines that contain the translated name anywhere, case-sensitively.
    QStringList videoLines() const { return resultLines().filter(PUBLIC_Translate("TestItems.VideoTest")); }
    void doubleClick(const QString& ip);

    LineStation* m_window = nullptr;
};

void TestLineStationNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    // Registered so the record can travel through queued signal connections and QVariant.
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/zh-cn.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Loaded before the window is built, so its captions come from the Chinese catalogue.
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
    // Compared with a literal rather than a catalogue lookup, so a broken lookup cannot pass
    // unnoticed.
    QCOMPARE(button("btn_searchdevice")->text(), QStringLiteral("搜索设备"));

    // The buttons must be disabled by the time the click returns, not at some later point.
    QTest::mouseClick(button("btn_searchdevice"), Qt::LeftButton);
    QVERIFY(!button("btn_searchdevice")->isEnabled());
    QVERIFY(!button("btn_modify_ip")->isEnabled());
    QVERIFY(!button("btn_start_perform")->isEnabled());

    // Waits up to 4 s for all 51 listed cameras to be in the table.
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 51, 4000);
    // The search ends by itself after 5 seconds, and later answers add no row.
    QTRY_VERIFY_WITH_TIMEOUT(button("btn_searchdevice")->isEnabled(), 7000);
    QVERIFY(button("btn_modify_ip")->isEnabled());
    QVERIFY(table()->isSortingEnabled());
    // Read again after the search has ended, to show that late answers added no row.
    QCOMPARE(table()->rowCount(), 51);
    // 51 distinct serial numbers and 51 distinct addresses across 51 rows, so no camera is listed
    // twice.
    QCOMPARE(column(1).size(), 51);
    QCOMPARE(column(2).size(), 51);
    QVERIFY(column(2).contains(QStringLiteral("192.168.77.10")));
    QVERIFY(!column(2).contains(QStringLiteral("192.168.77.60"))); // old firmware
    QVERIFY(!column(2).contains(QStringLiteral("192.168.77.61"))); // recorder
    QCOMPARE(table()->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
}

// Texts of listWidget_autotestitem, top to bottom.
QStringList TestLineStationNetns::resultLines() const
{
    QStringList lines;
    const auto* list = m_window->findChild<QListWidget*>("listWidget_autotestitem");
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    return lines;
}

void TestLineStationNetns::doubleClickLogsInAndShowsTheVideoVerdict_data()
{
    // Every verdict line starts with the translated video test name followed by " : ".
    const QString video = PUBLIC_Translate("TestItems.VideoTest") + QStringLiteral(" : ");
    const QString normal = PUBLIC_Translate("Public.Normal");
    const QString abnormal = PUBLIC_Translate("Hint.VideoAbnormal");
    const QString channel = PUBLIC_Translate("Public.Channel");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<bool>("secondVideo");
    QTest::newRow("plain camera") << "192.168.77.10" << QStringList{video + normal} << false;
    QTest::newRow("camera without stream") << "192.168.77.15" << QStringList{video + abnormal} << false;
    // The two lens lines differ only after the shared prefix, at "(1) " and "(2) ", so sorting
    // puts them in this order whatever order they arrive in.
    QTest::newRow("gundome: both lenses") << "192.168.77.16"
                                          << QStringList{video + QStringLiteral("(1) ") + channel + normal,
                                                         video + QStringLiteral("(2) ") + channel + normal}
                                          << true;
}

void TestLineStationNetns::doubleClick(const QString& ip)
{
    // A double-click is refused for 3 s after the one before.
    QTRY_VERIFY_WITH_TIMEOUT(table()->isEnabled(), 5000);
    int row = -1;
    // Column 2 holds the address; if it appears twice the last row wins.
    for (int r = 0; r < table()->rowCount(); ++r) {
        if (table()->item(r, 2)->text() == ip)
            row = r;
    }
    QVERIFY(row >= 0);
    // Clicks land on column 0 of that row; the column makes no difference, only the row.
    const QRect cell = table()->visualRect(table()->model()->index(row, 0));
    // A real double-click: the view acts on the second click of a pair.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    // The table is disabled at once, which starts the guard the next double-click waits on.
    QCOMPARE(table()->isEnabled(), false);
}

void TestLineStationNetns::doubleClickLogsInAndShowsTheVideoVerdict()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, verdicts);
    QFETCH(bool, secondVideo);
    doubleClick(ip);
    // A failed QVERIFY inside doubleClick returns only from the helper, so the failure is checked
    // here to stop this test.
    if (QTest::currentTestFailed())
        return;
    // Waits up to 20 s for as many verdict lines as the row expects.
    QTRY_COMPARE_WITH_TIMEOUT(videoLines().size(), verdicts.size(), 20000);
    // The result list starts with the address of the camera just opened.
    QCOMPARE(resultLines().first(), QStringLiteral("IP : ") + ip);
    QStringList lines = videoLines();
    lines.sort();
    QCOMPARE(lines, verdicts);
    // No second verdict follows.
    QTest::qWait(500);
    QCOMPARE(videoLines().size(), verdicts.size());
    // The second video widget is visible only for a camera with two lenses.
    QCOMPARE(m_window->findChild<QWidget*>("widget_video_play_2")->isVisible(), secondVideo);
}

void TestLineStationNetns::lateLoginReplyOfPreviousCameraIsDropped()
{
    // Camera 7 answers its login 4 s late: after the 3 s guard the operator
    // has already gone on to camera 0.
    const QString late = QStringLiteral("192.168.77.17");
    const QString next = QStringLiteral("192.168.77.10");
    doubleClick(late);
    // doubleClick first waits for the 3 s guard, so this click goes out between the guard's end
    // and camera 7's reply at 4 s.
    doubleClick(next);
    const QString normal =
        PUBLIC_Translate("TestItems.VideoTest") + QStringLiteral(" : ") + PUBLIC_Translate("Public.Normal");
    const QString snPrefix = PUBLIC_Translate("TestItems.SNInfo") + QStringLiteral(" : ");
    // Exactly one verdict, and it belongs to camera 0.
    QTRY_COMPARE_WITH_TIMEOUT(videoLines(), QStringList{normal}, 20000);
    // Long after camera 7's reply came in, nothing of it is shown and the
    // current camera is still the one double-clicked last.
    QTest::qWait(3000);
    const QStringList lines = resultLines();
    QCOMPARE(lines.first(), QStringLiteral("IP : ") + next);
    // One address line and one serial line, so nothing from camera 7 was appended to the list.
    QCOMPARE(lines.filter(QStringLiteral("IP : ")).size(), 1);
    QCOMPARE(lines.filter(snPrefix).size(), 1);
    QCOMPARE(videoLines(), QStringList{normal});
    // The device the server holds is still the one double-clicked last.
    QCOMPARE(DeviceServer::instance()->device_info().ip, next);
}

void TestLineStationNetns::lostCameraIsReportedAndItsVideoClosed()
{
    // Camera 8 stops answering 4 s after its first login.
    const QString ip = QStringLiteral("192.168.77.18");
    doubleClick(ip);
    const QString offline = PUBLIC_Translate("Hint.DeviceOffline");
    // At least two result lines show that the login succeeded before the camera was lost.
    QTRY_VERIFY_WITH_TIMEOUT(resultLines().size() >= 2, 10000);
    // 4 s until the camera falls silent, plus up to 7 s for the loss to be reported.
    QTRY_VERIFY_WITH_TIMEOUT(resultLines().contains(offline), 4000 + 7000);
    const auto* list = m_window->findChild<QListWidget*>("listWidget_autotestitem");
    QCOMPARE(list->item(list->count() - 1)->text(), offline);
    // The loss line is drawn in pure red.
    QCOMPARE(list->item(list->count() - 1)->foreground().color(), QColor(255, 0, 0));
    // The server no longer holds a device once the session is gone.
    QVERIFY(DeviceServer::instance()->device_info().ip.isEmpty());
    // The video was closed with the session: no verdict comes after the loss.
    QTest::qWait(1500);
    QCOMPARE(list->item(list->count() - 1)->text(), offline);
}

void TestLineStationNetns::printSetOpensTheLabelDesigner()
{
    // Shared so that the callback's copy and the test read the same string after the modal
    // returns.
    auto opened = std::make_shared<QString>();
    // The designer is modal: look at it and close it from the event loop it runs.
    answer_modal<QDialog>([opened](QDialog* modal) {
        *opened = QString::fromLatin1(modal->metaObject()->className());
        modal->close();
    });
    QTest::mouseClick(button("btn_print_set"), Qt::LeftButton);
    // The class name from the meta-object tells which dialog was opened, without looking for it by
    // caption.
    QCOMPARE(*opened, QStringLiteral("PrintSet"));
    QCOMPARE(button("btn_print_set")->text(), PUBLIC_Translate("TestItems.LabelSet"));
}

void TestLineStationNetns::secondSearchStartsAfresh()
{
    QTest::mouseClick(button("btn_searchdevice"), Qt::LeftButton);
    // The click empties the table at once, before any answer arrives.
    QCOMPARE(table()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 51, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(button("btn_searchdevice")->isEnabled(), 7000);
    // The same 51 rows as in the first search, with none kept over from it.
    QCOMPARE(table()->rowCount(), 51);
    // Last slot, so it deletes the window built in initTestCase.
    delete m_window;
    m_window = nullptr;
}

QTEST_MAIN(TestLineStationNetns)
#include "test_linestation_netns.moc"

// The window's batch pipeline as the operator starts and stops it: three
// simulated cameras fresh from the factory on one address; each is given an
// address of its own, tested (the restore test reboots it) and passed over.
#include "../integration/netnsguard.h"
#include "../support/answermodal.h"
#include "linestation.h"
#include "public_translate.h"
#include "stationturn.h"
#include "upgradepipeline.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int kCameras = 3;

QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

class TestPipelineWindowNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startTestsEveryCameraInTurnAndStopRestoresTheWindow();

private:
    QTableWidget* table() const { return m_window->findChild<QTableWidget*>("tableWidget_searchdevice"); }
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(name); }
    QStringList headers() const;
    QStringList column(int column) const;

    LineStation* m_window = nullptr;
    QTemporaryDir m_dir;
};

void TestPipelineWindowNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QVERIFY(QDir().mkpath(QStringLiteral("config")));
    QFile ini(QStringLiteral("config/config.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[AutoTest]\nRestoreTest=true\n[AutoTestOther]\nRestoreConfirm=false\n");
    ini.close();
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    QThreadPool::globalInstance()->setMaxThreadCount(10);
    m_window = new LineStation;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestPipelineWindowNetns::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
}

QStringList TestPipelineWindowNetns::headers() const
{
    QStringList texts;
    for (int i = 0; i < table()->columnCount(); ++i)
        texts.append(table()->horizontalHeaderItem(i)->text());
    return texts;
}

QStringList TestPipelineWindowNetns::column(int column) const
{
    QStringList texts;
    for (int row = 0; row < table()->rowCount(); ++row)
        texts.append(table()->item(row, column) ? table()->item(row, column)->text() : QString());
    return texts;
}

void TestPipelineWindowNetns::startTestsEveryCameraInTurnAndStopRestoresTheWindow()
{
    QPushButton* perform = button("btn_start_perform");
    QVERIFY(perform->isEnabled());
    QCOMPARE(perform->text(), T("LineStation.AutoDraw"));

    QVector<int> testedRows;
    connect(m_window->pipeline(), &UpgradePipeline::sig_test_device, this,
            [&](const PUBLIC_SearchDeviceInfo& record) { testedRows.append(record.reserved); });

    QTest::mouseClick(perform, Qt::LeftButton);
    QVERIFY(m_window->executing());
    QCOMPARE(perform->text(), T("LineStation.StopAutoDraw"));
    QVERIFY(!button("btn_searchdevice")->isEnabled());
    QVERIFY(!button("btn_modify_ip")->isEnabled());
    QVERIFY(!m_window->findChild<QGroupBox*>("groupBox_auto_set_item")->isEnabled());
    QCOMPARE(headers(), (QStringList{T("LineStation.Number"), T("LineStation.Serialnum"), T("LineStation.Status")}));

    // Every turn the station begins is one the pipeline asked for.
    int turnsBegun = 0;
    connect(m_window->station_turn(), &StationTurn::sig_turn_begun, this, [&turnsBegun] { ++turnsBegun; });

    // Numbered rows, one per camera, each ending with the finish text once its turn is over.
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), kCameras, 8000);
    QCOMPARE(column(0), (QStringList{"1", "2", "3"}));
    // While it runs, discovery and the table are the pipeline's: a search
    // (by its slot; the button is off) or a modify-IP changes nothing.
    m_window->slot_click_searchdevice();
    QCOMPARE(table()->rowCount(), kCameras);
    QCOMPARE(column(0), (QStringList{"1", "2", "3"}));
    table()->selectRow(0);
    bool dialogOpened = false;
    answer_modal<QDialog>([&dialogOpened](QDialog* dialog) {
        dialogOpened = true;
        dialog->reject();
    });
    m_window->slot_click_modifyip();
    QVERIFY(!dialogOpened);
    // A double-click (press, release, then the second press) while the
    // pipeline runs logs in to nothing: no turn begins beyond the pipeline's.
    QTRY_VERIFY_WITH_TIMEOUT(testedRows.size() >= 1, 15000);
    {
        const QPoint cell = table()->visualRect(table()->model()->index(2, 0)).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell);
        QTest::qWait(3500); // longer than a login takes here
        QCOMPARE(turnsBegun, testedRows.size());
    }
    const QString finish = T("TestItems.AutoTestFinish");
    QTRY_VERIFY_WITH_TIMEOUT(column(2) == (QStringList{finish, finish, finish}), 90000);
    // The last camera's restore takes it away; the turn passes on.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->pipeline()->testing(), 15000);
    QCOMPARE(testedRows, (QVector<int>{0, 1, 2}));
    QCOMPARE(turnsBegun, testedRows.size());

    QTest::mouseClick(perform, Qt::LeftButton);
    QVERIFY(!m_window->executing());
    QCOMPARE(perform->text(), T("Public.PleaseWait"));
    QVERIFY(!perform->isEnabled());
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(headers(), (QStringList{T("LineStation.Name"), T("LineStation.Serialnum"), T("LineStation.IPAdress")}));
    QCOMPARE(m_window->pipeline()->active_steps(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(perform->isEnabled(), 4000);
    QCOMPARE(perform->text(), T("LineStation.AutoDraw"));
    QVERIFY(button("btn_searchdevice")->isEnabled());
    QVERIFY(button("btn_modify_ip")->isEnabled());
    QVERIFY(m_window->findChild<QGroupBox*>("groupBox_auto_set_item")->isEnabled());
}

QTEST_MAIN(TestPipelineWindowNetns)
#include "test_pipeline_window_netns.moc"

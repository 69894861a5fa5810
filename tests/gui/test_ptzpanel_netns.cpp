// The window's PTZ panel against simulated cameras at 192.168.77.(10+i):
// what each press and release sends, presets, lens correction, and the
// binocular calibration of cameras 1 and 2 (two-lens models, see ptzpanel.cmake).
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "deviceserver.h"
#include "linestation.h"
#include "public_translate.h"
#include "stationturn.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds expected list texts from catalogue keys through PUBLIC_Translate. It is called only from
// test slots, so initTestCase has already filled gLanguageJson from en-us.json.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// One PTZ request as the camera saw it.
struct Sent
{
    QString endpoint; // "Ptz" for the product-test move, else the endpoint
    // -1 only marks a Sent built without values; parsed requests take the JSON value, which reads
    // 0 when the key is missing.
    int command = -1;
    int speed = -1;
};

// Requests of a camera from entry index `from` on that move, focus or zoom.
QVector<Sent> ptzRequests(int camera, int from)
{
    QVector<Sent> sent;
    // Reads the whole simulator log on each call. Entries are in arrival order, so a `from` taken
    // earlier as read().size() skips everything logged before that moment.
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = from; i < entries.size(); ++i) {
        const QJsonObject& entry = entries.at(i);
        // Requests for other cameras, or whose digest field is not "ok", are left out, so only
        // requests the camera took in are counted.
        if (entry.value(QStringLiteral("camera")).toInt(-1) != camera ||
            entry.value(QStringLiteral("digest")).toString() != QLatin1String("ok"))
            continue;
        // The body is logged as a JSON string. A body that does not parse, or has no Data, gives
        // an empty object, and then Cmd and Speed read 0.
        const QJsonObject data = QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8())
                                     .object()
                                     .value(QStringLiteral("Data"))
                                     .toObject();
        const QString endpoint = entry.value(QStringLiteral("endpoint")).toString();
        // PTZ control carries Cmd and Speed directly in Data.
        if (endpoint == QLatin1String("frmPTZControl")) {
            sent.append(
                {endpoint, data.value(QStringLiteral("Cmd")).toInt(), data.value(QStringLiteral("Speed")).toInt()});
        } else if (endpoint == QLatin1String("frmProductTest") &&
                   data.value(QStringLiteral("TestType")).toString() == QLatin1String("Ptz")) {
            // Product-test moves nest them in TestPara and are recorded under the endpoint "Ptz",
            // so a test can tell the two routes apart. Other product tests, such as Preset or
            // MotorCfg, are ignored.
            const QJsonObject para = data.value(QStringLiteral("TestPara")).toObject();
            sent.append({QStringLiteral("Ptz"), para.value(QStringLiteral("Cmd")).toInt(),
                         para.value(QStringLiteral("Speed")).toInt()});
        }
    }
    // For example, a press and release of btn_up at speed 7 yields {Ptz,1,7} then {Ptz,0,7}.
    return sent;
}
} // namespace

// QtTest runs these slots in declaration order, between initTestCase and cleanupTestCase, on one
// window. The simulator log and the login cached in m_current carry over from one test to the
// next, so each test takes marks of the log or list size and checks only what came after.
class TestPtzPanelNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void nothingIsSentWithoutManualTesting();
    void pressAndReleaseSend_data();
    void pressAndReleaseSend();
    void presetsAndLensCorrection();
    void motorStepsReportTheirResult_data();
    void motorStepsReportTheirResult();
    void binocularStateAtLogin();
    void calibrationRebootsAndAsksUntilDone();
    void calibrationQueriesEndWithManualTesting();

private:
    // Looked up by object name on every call, so the helpers always see the window's current
    // widgets.
    QTableWidget* table() const { return m_window->findChild<QTableWidget*>("tableWidget_searchdevice"); }
    QListWidget* list() const { return m_window->findChild<QListWidget*>("listWidget_autotestitem"); }
    QPushButton* button(const QString& name) const { return m_window->findChild<QPushButton*>(name); }
    // Texts of the result list from index `from` to the end; a `from` at or past the end gives an
    // empty list.
    QStringList lines(int from = 0) const;
    void login(int camera);

    // Owned by the test and deleted in cleanupTestCase.
    LineStation* m_window = nullptr;
    QTemporaryDir m_dir;
    // Index of the camera whose login is still known to hold, or -1. It is cleared whenever a turn
    // may have ended, so the next login() logs in again.
    int m_current = -1;
};

void TestPtzPanelNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    // From here on, relative paths resolve inside the temporary directory.
    QDir::setCurrent(m_dir.path());
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Loaded before the window is constructed and before any T() call.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    m_window = new LineStation;
    m_window->show();
    // Mouse clicks are only delivered reliably once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTest::mouseClick(button("btn_searchdevice"), Qt::LeftButton);
    // The search must list exactly three cameras (0, 1 and 2 at .10, .11 and .12) within 4 s.
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 3, 4000);
    // The search button is enabled again once the search has run its course; the tests log in only
    // after that.
    QTRY_VERIFY_WITH_TIMEOUT(button("btn_searchdevice")->isEnabled(), 7000);
}

void TestPtzPanelNetns::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
}

QStringList TestPtzPanelNetns::lines(int from) const
{
    QStringList texts;
    // count() is read on every pass, so lines added while reading are included.
    for (int i = from; i < list()->count(); ++i)
        texts.append(list()->item(i)->text());
    return texts;
}

void TestPtzPanelNetns::login(int camera)
{
    // The same camera is reused only while manual testing still runs; a turn ended elsewhere
    // forces a fresh login.
    if (m_current == camera && m_window->manual_testing())
        return;
    // Cleared first because a failing QVERIFY or QTRY returns only from login(). The caller then
    // goes on with m_current at -1, and the next call retries the login.
    m_current = -1;
    QTRY_VERIFY_WITH_TIMEOUT(table()->isEnabled(), 5000);
    // Camera i sits at 192.168.77.(10+i), e.g. camera 2 → 192.168.77.12.
    const QString ip = QStringLiteral("192.168.77.%1").arg(10 + camera);
    int row = -1;
    // Column 2 holds the address. If several rows match, the last one wins; if none match, the
    // QVERIFY below fails.
    for (int i = 0; i < table()->rowCount(); ++i) {
        if (table()->item(i, 2)->text() == ip)
            row = i;
    }
    QVERIFY(row >= 0);
    // Centre of the row's first cell, in viewport coordinates as the mouse events need.
    const QPoint center = table()->visualRect(table()->model()->index(row, 0)).center();
    // The single click selects the row, and the double click starts the login, which may take up
    // to 12 s to reach manual testing.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, center);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, center);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->manual_testing(), 12000);
    m_current = camera;
}

void TestPtzPanelNetns::nothingIsSentWithoutManualTesting()
{
    // Logged in, with the camera online and answering, then the turn ends:
    // only the panel's own rule keeps a press from reaching the camera.
    login(0);
    // Marks the log after login, so only the panel's press and release are counted.
    const int loginMark = CamsimLog::read().size();
    QTest::mousePress(button("btn_up"), Qt::LeftButton);
    QTest::mouseRelease(button("btn_up"), Qt::LeftButton);
    // Two requests: the press, then its release.
    QTRY_COMPARE_WITH_TIMEOUT(ptzRequests(0, loginMark).size(), 2, 5000); // the camera does hear the panel
    // Ends the station turn directly, so the camera is still online and answering when the presses
    // below are made.
    m_window->station_turn()->leave();
    // Forces the next test to log in again.
    m_current = -1;
    QVERIFY(!m_window->manual_testing());
    // Qt ignores mouse input on disabled widgets, so the mouse events alone would prove nothing;
    // the direct emits below reach the panel's slots regardless.
    QVERIFY(!m_window->findChild<QWidget*>("widget_ptz")->isEnabled());
    const int mark = CamsimLog::read().size();
    for (const char* name : {"btn_up", "btn_left_up", "btn_focus_plus", "btn_zoom_minus"}) {
        QTest::mousePress(button(name), Qt::LeftButton);
        QTest::mouseRelease(button(name), Qt::LeftButton);
        // A button held while the turn ended is released, or pressed, with
        // the panel already off: the signals a held button gives.
        emit button(name)->pressed();
        emit button(name)->released();
    }
    // Leaves a full second for any late request to show up in the log.
    QTest::qWait(1000);
    const QVector<Sent> sent = ptzRequests(0, mark);
    // value(0) gives a default Sent when the list is empty, so the message can be built in either
    // case.
    QVERIFY2(sent.isEmpty(), qPrintable(QStringLiteral("%1 PTZ requests, the first %2 Cmd %3")
                                            .arg(sent.size())
                                            .arg(sent.value(0).endpoint)
                                            .arg(sent.value(0).command)));
}

void TestPtzPanelNetns::pressAndReleaseSend_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pressEndpoint");
    QTest::addColumn<int>("pressCommand");
    QTest::addColumn<QString>("releaseEndpoint");
    QTest::addColumn<int>("releaseCommand");
    QTest::addColumn<bool>("releaseAtSpeed"); // else at speed 0
    // Straight moves start and stop through the product-test Ptz request; the stop is Cmd 0 at the
    // slider's speed.
    QTest::newRow("up") << "btn_up"
                        << "Ptz" << 1 << "Ptz" << 0 << true;
    QTest::newRow("down") << "btn_down"
                          << "Ptz" << 2 << "Ptz" << 0 << true;
    QTest::newRow("left") << "btn_left"
                          << "Ptz" << 3 << "Ptz" << 0 << true;
    QTest::newRow("right") << "btn_right"
                           << "Ptz" << 4 << "Ptz" << 0 << true;
    // Diagonals start through PTZ control but stop with the product-test stop.
    QTest::newRow("left up") << "btn_left_up"
                             << "frmPTZControl" << 25 << "Ptz" << 0 << true;
    QTest::newRow("right up") << "btn_right_up"
                              << "frmPTZControl" << 26 << "Ptz" << 0 << true;
    QTest::newRow("left down") << "btn_left_down"
                               << "frmPTZControl" << 27 << "Ptz" << 0 << true;
    QTest::newRow("right down") << "btn_right_down"
                                << "frmPTZControl" << 28 << "Ptz" << 0 << true;
    // Focus stops with 13 and zoom with 11, at speed 0, whichever way they went.
    QTest::newRow("focus plus") << "btn_focus_plus"
                                << "frmPTZControl" << 13 << "frmPTZControl" << 13 << false;
    QTest::newRow("focus minus") << "btn_focus_minus"
                                 << "frmPTZControl" << 14 << "frmPTZControl" << 13 << false;
    QTest::newRow("zoom plus") << "btn_zoom_plus"
                               << "frmPTZControl" << 11 << "frmPTZControl" << 11 << false;
    QTest::newRow("zoom minus") << "btn_zoom_minus"
                                << "frmPTZControl" << 12 << "frmPTZControl" << 11 << false;
}

void TestPtzPanelNetns::pressAndReleaseSend()
{
    QFETCH(QString, name);
    QFETCH(QString, pressEndpoint);
    QFETCH(int, pressCommand);
    QFETCH(QString, releaseEndpoint);
    QFETCH(int, releaseCommand);
    QFETCH(bool, releaseAtSpeed);
    // Reuses camera 0's login when the earlier test left it in manual testing.
    login(0);
    auto* slider = m_window->findChild<QSlider*>("horizontalSlider_speed");
    // The label must mirror the slider before the press, and every press must carry speed 7.
    slider->setValue(7);
    QCOMPARE(m_window->findChild<QLabel*>("label_speed_text")->text(), QStringLiteral("7"));

    const int mark = CamsimLog::read().size();
    QTest::mousePress(button(name), Qt::LeftButton);
    QTest::mouseRelease(button(name), Qt::LeftButton);
    // The release waits for the press to be answered, so both arrive in order.
    QTRY_COMPARE_WITH_TIMEOUT(ptzRequests(0, mark).size(), 2, 5000);
    // The extra 200 ms lets a stray third request arrive, so the exact count of 2 below would
    // catch it.
    QTest::qWait(200);
    const QVector<Sent> sent = ptzRequests(0, mark);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).endpoint, pressEndpoint);
    QCOMPARE(sent.at(0).command, pressCommand);
    QCOMPARE(sent.at(0).speed, 7);
    QCOMPARE(sent.at(1).endpoint, releaseEndpoint);
    QCOMPARE(sent.at(1).command, releaseCommand);
    // E.g. focus minus: the press is Cmd 14 at speed 7, and the release is Cmd 13 at speed 0.
    QCOMPARE(sent.at(1).speed, releaseAtSpeed ? 7 : 0);
}

void TestPtzPanelNetns::presetsAndLensCorrection()
{
    login(0);
    // The log persists across tests, so counts are taken relative to this starting value.
    const int presetsBefore = CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Preset")).size();
    // Parses the TestPara of the newest Preset request. It is only called after the count has
    // grown, so last() always has an entry.
    const auto lastPreset = [] {
        const QJsonObject body =
            QJsonDocument::fromJson(CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Preset"))
                                        .last()
                                        .value(QStringLiteral("body"))
                                        .toString()
                                        .toUtf8())
                .object();
        return body.value(QStringLiteral("Data")).toObject().value(QStringLiteral("TestPara")).toObject();
    };
    QTest::mouseClick(button("btn_call_preset_250"), Qt::LeftButton);
    QTRY_COMPARE(CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Preset")).size(),
                 presetsBefore + 1);
    QCOMPARE(lastPreset().value(QStringLiteral("PresetNo")).toInt(), 250);
    QCOMPARE(lastPreset().value(QStringLiteral("OperationType")).toString(), QStringLiteral("Call"));

    auto* presets = m_window->findChild<QComboBox*>("comboBox_preset");
    // 255 presets; index 16 must send PresetNo 17, so the numbers sent are the index plus one.
    QCOMPARE(presets->count(), 255);
    presets->setCurrentIndex(16);
    QTest::mouseClick(button("btn_preset_set"), Qt::LeftButton);
    QTRY_COMPARE(CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Preset")).size(),
                 presetsBefore + 2);
    QCOMPARE(lastPreset().value(QStringLiteral("PresetNo")).toInt(), 17);
    QCOMPARE(lastPreset().value(QStringLiteral("OperationType")).toString(), QStringLiteral("Set"));

    const int lensBefore = CamsimLog::requests(0, QStringLiteral("frmAutoLensCorrection")).size();
    QTest::mouseClick(button("btn_lens_correct"), Qt::LeftButton);
    QTRY_COMPARE(CamsimLog::requests(0, QStringLiteral("frmAutoLensCorrection")).size(), lensBefore + 1);
    // Only two-lens models calibrate.
    QVERIFY(!button("btn_binocular_adjust")->isEnabled());
}

void TestPtzPanelNetns::motorStepsReportTheirResult_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<bool>("accepted");
    // Camera 0 accepts the motor steps, and camera 2 refuses them, per the row name.
    QTest::newRow("accepted") << 0 << true;
    QTest::newRow("refused with Result 5") << 2 << false;
}

void TestPtzPanelNetns::motorStepsReportTheirResult()
{
    QFETCH(int, camera);
    QFETCH(bool, accepted);
    login(camera);
    // Only list lines added by this run are searched.
    const int mark = list()->count();
    const int before = CamsimLog::requests(camera, QStringLiteral("frmProductTest"), QStringLiteral("MotorCfg")).size();
    bool confirmed = false;
    // The dialog is modal: fill it in from inside its own loop.
    QTimer::singleShot(0, this, [&confirmed] {
        QWidget* dialog = QApplication::activeModalWidget();
        // If no modal dialog is shown, or a different one, nothing is filled in, confirmed stays
        // false and the QVERIFY after click() fails.
        if (!dialog || dialog->objectName() != QLatin1String("MotorCfg"))
            return;
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_x_max_step"))->setText(QStringLiteral("3000"));
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_y_max_step"))->setText(QStringLiteral("900"));
        dialog->findChild<QPushButton*>(QStringLiteral("btn_confirm"))->click();
        confirmed = true;
    });
    button("btn_motor_config")->click();
    QVERIFY(confirmed);
    // The confirm must have closed the dialog.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_COMPARE(CamsimLog::requests(camera, QStringLiteral("frmProductTest"), QStringLiteral("MotorCfg")).size(),
                 before + 1);
    // The step text and the outcome text are joined with no separator.
    const QString expected = T("MotorCfg.MotorStepCfg") + T(accepted ? "Public.Success" : "Public.Fail");
    QTRY_VERIFY_WITH_TIMEOUT(lines(mark).contains(expected), 5000);
    const QList<QListWidgetItem*> found = list()->findItems(expected, Qt::MatchExactly);
    // Success lines are black and failures red. The last match is taken because an earlier row may
    // have logged the same text.
    QCOMPARE(found.last()->foreground().color(), accepted ? QColor(0, 0, 0) : QColor(255, 0, 0));
}

void TestPtzPanelNetns::binocularStateAtLogin()
{
    const int mark = list()->count();
    login(1);
    // Camera 1 is a two-lens model, so the button is enabled after login, unlike on camera 0.
    QVERIFY(button("btn_binocular_adjust")->isEnabled());
    QVERIFY(CamsimLog::requests(1, QStringLiteral("frmBinocularAdjust")).size() >= 1);
    // The whole list is searched, not only lines after the mark, so mark is unused.
    const QStringList texts = lines(0);
    // Camera 1 reports itself calibrated.
    QVERIFY2(texts.contains(T("Tips.CalibrationState") + QStringLiteral(" : ") + T("Tips.Calibrated")),
             qPrintable(texts.join(QLatin1Char('|'))));
    Q_UNUSED(mark)
}

void TestPtzPanelNetns::calibrationRebootsAndAsksUntilDone()
{
    login(1);
    const int mark = list()->count();
    // Taken before the click, so the query growth checked at the end counts only this calibration.
    const int queriesBefore = CamsimLog::requests(1, QStringLiteral("frmBinocularAdjust")).size();
    const int logMark = CamsimLog::read().size();
    QTest::mouseClick(button("btn_binocular_adjust"), Qt::LeftButton);
    // One calibration at a time: the button rests while the camera reboots.
    QVERIFY(!button("btn_binocular_adjust")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(lines(mark).contains(T("Tips.StartCalibration")), 5000);
    QVERIFY(!button("btn_binocular_adjust")->isEnabled());
    // The button is disabled, so this second click must not start a second calibration; starts ==
    // 1 below checks it.
    QTest::mouseClick(button("btn_binocular_adjust"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(lines(mark).contains(T("Tips.Calibrating")), 8000);
    QVERIFY(!button("btn_binocular_adjust")->isEnabled());
    // Asked every 3 s until the camera answers, then the result alone.
    QTRY_VERIFY_WITH_TIMEOUT(lines(mark).contains(T("Tips.CalibrationOK")), 25000);
    QVERIFY(button("btn_binocular_adjust")->isEnabled());
    // Counts the ok frmBinocularAdjust requests with body Type 1 logged since the click, and
    // exactly one is expected.
    int starts = 0;
    const QVector<QJsonObject> entries = CamsimLog::read();
    for (int i = logMark; i < entries.size(); ++i) {
        const QJsonObject& entry = entries.at(i);
        if (entry.value(QStringLiteral("camera")).toInt(-1) == 1 &&
            entry.value(QStringLiteral("endpoint")).toString() == QLatin1String("frmBinocularAdjust") &&
            entry.value(QStringLiteral("digest")).toString() == QLatin1String("ok") &&
            QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8())
                    .object()
                    .value(QStringLiteral("Type"))
                    .toInt() == 1)
            ++starts;
    }
    QCOMPARE(starts, 1);
    // The camera went through its reboot (it starts one itself; the station's
    // own reboot request may meet it already down).
    bool rebooted = false;
    // The reboot event is searched in the whole log, not only from logMark.
    for (const QJsonObject& entry : CamsimLog::read())
        rebooted = rebooted || (entry.value(QStringLiteral("camera")).toInt(-1) == 1 &&
                                entry.value(QStringLiteral("event")).toString() == QLatin1String("reboot"));
    QVERIFY(rebooted);
    // At least two more frmBinocularAdjust requests than before the click.
    QVERIFY(CamsimLog::requests(1, QStringLiteral("frmBinocularAdjust")).size() >= queriesBefore + 2);
    // The camera stays with the operator: the keep-alive runs again.
    QTest::qWait(2500);
    QVERIFY(m_window->manual_testing());
}

void TestPtzPanelNetns::calibrationQueriesEndWithManualTesting()
{
    // Camera 2 stays "in progress": the station keeps asking every 3 s.
    login(2);
    const int mark = list()->count();
    QTest::mouseClick(button("btn_binocular_adjust"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(lines(mark).contains(T("Tips.Calibrating")), 10000);
    QVERIFY(!button("btn_binocular_adjust")->isEnabled());
    // Counted once "Calibrating" is shown; at least two more queries must follow within 10 s.
    const int started = CamsimLog::requests(2, QStringLiteral("frmBinocularAdjust")).size();
    QTRY_VERIFY_WITH_TIMEOUT(CamsimLog::requests(2, QStringLiteral("frmBinocularAdjust")).size() >= started + 2, 10000);

    // The operator goes on to camera 0: the questions to camera 2 stop.
    login(0);
    // The 500 ms lets a query already in flight land before the count is taken.
    QTest::qWait(500);
    const int after = CamsimLog::requests(2, QStringLiteral("frmBinocularAdjust")).size();
    // 7 s spans more than two 3 s query periods, so any query still running would raise the count.
    QTest::qWait(7000);
    QCOMPARE(CamsimLog::requests(2, QStringLiteral("frmBinocularAdjust")).size(), after);
    QVERIFY(!lines(mark).contains(T("Tips.CalibrationOK")));
}

// Creates the application object and runs the slots above in declaration order.
QTEST_MAIN(TestPtzPanelNetns)
#include "test_ptzpanel_netns.moc"

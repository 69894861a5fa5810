// The main window as an operator uses it: search, double-click, the panel,
// the test buttons, keys and key pad, a lost camera, re-addressing, the
// revert of the light tests, full screen and the record export. Simulated
// cameras at 192.168.77.(10+i), see data/cameras-window.json.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "../support/answermodal.h"
#include "autotestrun.h"
#include "deviceserver.h"
#include "keypad.h"
#include "linestation.h"
#include "public_translate.h"
#include "recordsquery.h"
#include "stationrecorder.h"
#include "stationturn.h"
#include "testitems.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Turns a catalogue key into the text the window shows, through the same PUBLIC_Translate call and
// the catalogue loaded in initTestCase, so expected lines follow en-us.json rather than fixed
// English.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

QString ipOf(int camera)
{
    return QStringLiteral("192.168.77.%1").arg(10 + camera);
}

// Each search must list exactly this many rows, and camera indexes run from 0 to kCameras - 1.
constexpr int kCameras = 10;

// Splits CSV text as RFC 4180 reads it: quoted fields may hold commas,
// doubled quotes and line breaks.
QList<QStringList> parseCsv(const QString& text)
{
    // Finished rows are collected here, while row and field hold the one being read and quoted
    // tells whether the reader is inside quotes.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote and the second is skipped, so
            // "a""b" reads as a"b.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A lone quote only ends quoting; any characters after it still go into the same
                // field.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote outside quotes opens quoting wherever it falls, even in the middle of a
            // field.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row.append(field);
            field.clear();
        } else if (c == QLatin1Char('\r')) {
            // Carriage returns outside quotes are dropped, so CRLF and LF files give the same
            // rows; inside quotes they are kept, because that branch is taken first.
            continue;
        } else if (c == QLatin1Char('\n')) {
            // A newline outside quotes ends both the field and the row.
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // A last row without a final newline is still kept; text that ends in a newline leaves field
    // and row empty here, so no empty row is added, and empty text gives an empty list.
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

// Ends a file dialog with the path chosen. Not through its accept(), which
// checks the path against a file system view that a busy machine may not have
// filled yet, and then asks in a box of its own that nobody answers.
void choose(QFileDialog* dialog, const QString& path)
{
    if (QWidget* focused = dialog->focusWidget())
        focused->clearFocus();
    // The path is set on the dialog first, so the caller that opened it reads this path back as
    // its selection.
    dialog->selectFile(path);
    // done() is reached through the QDialog interface, where it is public, and Accepted makes the
    // dialog's exec() return as if the operator had confirmed.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
}

// Presses the button of the given role in the next message box.
void answerBox(QMessageBox::ButtonRole role, QString* seenText = nullptr)
{
    // Like every answer_modal use here, it is called before the action that opens the box; the
    // handler then gets the box itself.
    answer_modal<QMessageBox>([role, seenText](QMessageBox* box) {
        // The text is read before any button is clicked, because clicking ends the box.
        if (seenText)
            *seenText = box->text();
        // Only the first button with the asked role is clicked, and the handler returns right
        // after it.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == role) {
                button->click();
                return;
            }
        }
        // With no button of that role the box is closed instead, so no modal box is left open for
        // the later steps.
        box->close();
    });
}
} // namespace

// QtTest runs these slots in the order they are declared, and later slots rely on what earlier
// ones left behind: the logged-in camera in m_current, the lost camera 4, the ticked firmware
// group, and the records every test adds, which the last two slots check.
class TestStationWindowNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyControlHasAName();
    void searchListsEachCameraOnceAndSortsDescendingFirst();
    void loginFillsThePanelAndStartsManualTesting();
    void twoDoubleClicksWithinTheGuardLogInOnce();
    void abnormalSerialNumberIsRed();
    void testItemGivesPromptAndVerdict_data();
    void testItemGivesPromptAndVerdict();
    void micTestListensBetweenItsPrompts();
    void twoLightTestsRevertOnceAfterTheSecond();
    void keysActOnlyWhileManualTesting();
    void fullScreenWithKeyPadAndBack();
    void leavingFullScreenAfterCameraChangeShowsTheVideo();
    void talkIsHeldAndReleased();
    void lostCameraEmptiesThePanel();
    void keysAndKeyPadSendNothingAfterTheLoss();
    void modifyIpMovesTheCamera();
    void modifyIpWithoutAnswerFails();
    void configurationExportsIntoAFolder();
    void configPackageRebootStaysWithItsCamera();
    void configPackageDialogRefusesAfterCameraChange();
    void firmwareUpgradeAfterLogin();
    void cameraThatDoesNotComeBackAfterUpgrade();
    void recordsExportAsCsv();
    void recordsAreInTheStationDatabase();

private:
    // Each helper finds its widget by object name on every call, so a missing name gives null
    // rather than a stale pointer.
    QTableWidget* table() const { return m_window->findChild<QTableWidget*>("tableWidget_searchdevice"); }
    QListWidget* list() const { return m_window->findChild<QListWidget*>("listWidget_autotestitem"); }
    QPushButton* button(const QString& name) const { return m_window->findChild<QPushButton*>(name); }
    QLineEdit* field(const char* name) const { return m_window->findChild<QLineEdit*>(name); }
    // Looks in column 2, which holds the IP address, and returns -1 when no row has it.
    int rowOf(const QString& ip) const;
    // Texts of the result list from index from onward, so a test can take a mark with
    // list()->count() and look only at what came after it.
    QStringList lines(int from = 0) const;
    // Searches from the end, so when a text appears more than once the newest line's colour is
    // returned; with no match it returns an invalid QColor.
    QColor colorOf(const QString& text) const;
    void search();
    void doubleClick(const QString& ip);
    void login(int camera);
    void switchTurnTo(int camera);

    // Created in initTestCase and deleted in cleanupTestCase; every slot works on this one window.
    LineStation* m_window = nullptr;
    // Index of the camera that is logged in, or -1 when unknown; login() skips the double-click
    // only when this matches and manual testing is still on.
    int m_current = -1;
    // Working directory for the whole run, so the records database, exports and uploaded files all
    // land in it.
    QTemporaryDir m_dir;
};

void TestStationWindowNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    // No config.ini here: no automatic items, the window's own defaults.
    QDir::setCurrent(m_dir.path());
    // Registered by name so the type can travel through queued signal connections and QVariant.
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Fills the global catalogue that both T() and the window translate with.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    m_window = new LineStation;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The PC's Wi-Fi view and the printer are the host's; the camera side is real.
    m_window->test_items()->set_wifi_probe([](const QByteArray&) { return 50; });
    // A printer result of 0 is what the "print" row expects to read as success.
    m_window->test_items()->set_label_printer(
        [](const QString&, const QString&, const QString&, const QString&) { return 0; });
    // One search at start-up fills the table that all later tests look up rows in.
    search();
}

void TestStationWindowNetns::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
}

int TestStationWindowNetns::rowOf(const QString& ip) const
{
    // Assumes each row has an item in column 2, as every search so far fills all ten rows.
    for (int row = 0; row < table()->rowCount(); ++row) {
        if (table()->item(row, 2)->text() == ip)
            return row;
    }
    return -1;
}

QStringList TestStationWindowNetns::lines(int from) const
{
    QStringList texts;
    for (int i = from; i < list()->count(); ++i)
        texts.append(list()->item(i)->text());
    return texts;
}

QColor TestStationWindowNetns::colorOf(const QString& text) const
{
    // Walks backward from the last line, which is why the newest match wins.
    for (int i = list()->count() - 1; i >= 0; --i) {
        if (list()->item(i)->text() == text)
            return list()->item(i)->foreground().color();
    }
    return QColor();
}

void TestStationWindowNetns::search()
{
    // Waits up to 4 s for ten rows and then up to 7 s for the search button to come back, which
    // marks the end of the search.
    QTest::mouseClick(button("btn_searchdevice"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), kCameras, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(button("btn_searchdevice")->isEnabled(), 7000);
    // Checked again after the search has ended, so rows that arrived late or twice would show here
    // as a count other than ten.
    QCOMPARE(table()->rowCount(), kCameras);
}

void TestStationWindowNetns::doubleClick(const QString& ip)
{
    // A double-click is refused for 3 s after the one before.
    QTRY_VERIFY_WITH_TIMEOUT(table()->isEnabled(), 5000);
    // The row is looked up only after the guard ends, so a row that moved by re-sorting is still
    // found.
    const int row = rowOf(ip);
    QVERIFY(row >= 0);
    // Column 0 of the camera's row; the single click selects it before the double-click opens the
    // login.
    const QRect cell = table()->visualRect(table()->model()->index(row, 0));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    // The table goes off at once with the double-click, before any reply from the camera.
    QCOMPARE(table()->isEnabled(), false);
}

void TestStationWindowNetns::login(int camera)
{
    // With the same camera still in manual testing the login is reused, which keeps consecutive
    // rows of one camera quick.
    if (m_current == camera && m_window->manual_testing())
        return;
    // Reset first, so a failed or timed-out login leaves -1 and the next call logs in again.
    m_current = -1;
    doubleClick(ipOf(camera));
    // A failed check inside doubleClick returns only from doubleClick, so the failure is checked
    // here too.
    if (QTest::currentTestFailed())
        return;
    // Manual testing marks the end of the login, within 12 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->manual_testing(), 12000);
    m_current = camera;
}

void TestStationWindowNetns::everyControlHasAName()
{
    QStringList unnamed;
    for (QWidget* widget : m_window->findChildren<QWidget*>()) {
        // Buttons, line edits, combo boxes, sliders and item views count as controls; labels and
        // containers are not checked.
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                             qobject_cast<QAbstractItemView*>(widget);
        // Qt's own internal widgets, named with the qt_ prefix, and parentless widgets are not
        // checked.
        if (!control || widget->objectName().startsWith(QLatin1String("qt_")) || widget->parent() == nullptr)
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // A button with visible text is named by that text; every other control needs an
        // accessible name.
        if (widget->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
            unnamed.append(widget->objectName());
    }
    unnamed.removeAll(QString()); // inner parts of composite widgets
    // On failure the message lists the object names of the unnamed controls.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void TestStationWindowNetns::searchListsEachCameraOnceAndSortsDescendingFirst()
{
    QStringList serials;
    for (int row = 0; row < table()->rowCount(); ++row)
        serials.append(table()->item(row, 1)->text());
    // Ten distinct serial numbers among ten rows means no camera is listed twice.
    QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), kCameras);

    QStringList descending = serials;
    std::sort(descending.begin(), descending.end(), std::greater<QString>());
    QStringList ascending = serials;
    std::sort(ascending.begin(), ascending.end());
    // Reads column 1 as it is shown now, after each sort.
    const auto shown = [this] {
        QStringList now;
        for (int row = 0; row < table()->rowCount(); ++row)
            now.append(table()->item(row, 1)->text());
        return now;
    };
    QHeaderView* header = table()->horizontalHeader();
    // Clicks the middle of column 1's header section; the first click must sort descending, the
    // second ascending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    QCOMPARE(shown(), descending);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    QCOMPARE(shown(), ascending);
    // No fourth column to sort by.
    m_window->slot_device_sort_by_column(3);
    QCOMPARE(shown(), ascending);
}

void TestStationWindowNetns::loginFillsThePanelAndStartsManualTesting()
{
    // Camera 0 answers with serial WIN0000000000000, as the simulated cameras use WIN and the
    // index padded to thirteen digits.
    login(0);
    QCOMPARE(field("lineEdit_sn")->text(), QStringLiteral("WIN0000000000000"));
    QVERIFY(!field("lineEdit_version")->text().isEmpty());
    QCOMPARE(field("lineEdit_SD")->text(), QStringLiteral("30436(MB)"));
    QVERIFY(field("lineEdit_p2purl")->text().contains(QStringLiteral("sn=WIN0000000000000")));
    QVERIFY(field("lineEdit_ccid")->text().startsWith(QStringLiteral("8986")));
    QVERIFY(field("lineEdit_imei")->text().startsWith(QStringLiteral("86")));
    QCOMPARE(field("lineEdit_light_mode")->text(), T("Public.IR"));
    QCOMPARE(field("lineEdit_light_control")->text(), T("TestItems.Auto"));

    const QStringList shown = lines();
    // The turn's first line names the camera's address.
    QCOMPARE(shown.first(), QStringLiteral("IP : ") + ipOf(0));
    const QString sn = T("TestItems.SNInfo") + QStringLiteral(" : WIN0000000000000");
    QVERIFY(shown.contains(sn));
    // The serial line is black, the colour of plain information, while the start of manual testing
    // is blue.
    QCOMPARE(colorOf(sn), QColor(0, 0, 0));
    QVERIFY(shown.contains(T("TestItems.VersionInfo") + QStringLiteral(" : ") + field("lineEdit_version")->text()));
    QVERIFY(shown.contains(T("TestItems.StartManualTesting")));
    QCOMPARE(colorOf(T("TestItems.StartManualTesting")), QColor(0, 0, 255));
    // Without config.ini no automatic item runs after the login.
    QVERIFY(!shown.contains(QStringLiteral("******") + T("TestItems.StartAutoTest") + QStringLiteral("******")));
    // Test buttons become usable once manual testing has begun.
    QVERIFY(button("btn_test_led")->isEnabled());
}

void TestStationWindowNetns::twoDoubleClicksWithinTheGuardLogInOnce()
{
    // Only requests added from now on are counted, so logins by earlier runs of camera 6 do not
    // matter.
    const int before = CamsimLog::requests(6, QStringLiteral("frmUserLogin")).size();
    m_current = -1;
    doubleClick(ipOf(6));
    // The table is off for 3 s; a double-click reaching the window anyway is refused.
    m_window->slot_table_search_dbclicked(rowOf(ipOf(6)), 0);
    // One second later the 3 s guard has not yet ended, so this call is refused too.
    QTest::qWait(1000);
    m_window->slot_table_search_dbclicked(rowOf(ipOf(6)), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->manual_testing(), 12000);
    // The extra half second gives a late second login time to show in the log.
    QTest::qWait(500);
    // Exactly one login request reached camera 6 for the three attempts.
    QCOMPARE(CamsimLog::requests(6, QStringLiteral("frmUserLogin")).size() - before, 1);
    // One IP line means only one turn was started in the list.
    QCOMPARE(lines().filter(QStringLiteral("IP : ")).size(), 1);
    // Set only after the login is known to have ended in manual testing.
    m_current = 6;
}

void TestStationWindowNetns::abnormalSerialNumberIsRed()
{
    login(1);
    // The abnormal line shows the item's name in parentheses and the serial number the camera
    // sent.
    const QString line =
        T("Public.Abnormality") + QStringLiteral(" (") + T("TestItems.SNInfo") + QStringLiteral("): 0000WIN000000001");
    QVERIFY2(lines().contains(line), qPrintable(lines().join('\n')));
    QCOMPARE(colorOf(line), QColor(255, 0, 0));
    const QList<TestRecord>& records = m_window->records().records();
    // The same abnormality is kept as a failed SerialNumber record with that serial number.
    QVERIFY(std::any_of(records.begin(), records.end(), [](const TestRecord& r) {
        return r.item == QLatin1String("SerialNumber") && r.verdict == QLatin1String("fail") &&
               r.serialNumber == QLatin1String("0000WIN000000001");
    }));
}

void TestStationWindowNetns::testItemGivesPromptAndVerdict_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("trigger"); // a button, "key:X" or "pad:N"
    QTest::addColumn<bool>("confirm");    // a question box comes and is answered yes
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("verdict"); // empty: the operator judges, no line
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("recordVerdict");

    // Green is taken from the window's own pass colour, while red and black are compared as fixed
    // values.
    const QColor red(255, 0, 0), black(0, 0, 0), green = LineStation::color_of(ResultLine::Pass);
    const QString fail = T("Public.Fail");
    // Camera 0 answers every command with success.
    QTest::newRow("fill light button") << 0 << "btn_test_led" << false << T("Tips.FillLightTestTips") << QString()
                                       << QColor() << "FillLight"
                                       << "pass";
    QTest::newRow("alarm light key A") << 0 << "key:A" << false << T("Tips.AlarmLightTestTips") << QString() << QColor()
                                       << "AlarmLight"
                                       << "pass";
    QTest::newRow("IR-cut day key pad") << 0 << "pad:5" << false << T("Tips.IRCutDayTestTips") << QString() << QColor()
                                        << "IrcutDay"
                                        << "pass";
    QTest::newRow("IR-cut night button") << 0 << "btn_test_ircut_night" << false << T("Tips.IRCutNightTestTips")
                                         << QString() << QColor() << "IrcutNight"
                                         << "pass";
    QTest::newRow("loudspeaker key Q") << 0 << "key:Q" << false << T("Tips.LoudspeakerTestTips") << QString()
                                       << QColor() << "Horn"
                                       << "pass";
    QTest::newRow("PTZ button") << 0 << "btn_ptz" << false << T("Tips.PTZTestTips") << QString() << QColor() << "PTZ"
                                << "pass";
    QTest::newRow("Wi-Fi quality 50") << 0 << "btn_test_wifi_signal" << false << T("Tips.WifiSignalTestTips")
                                      << T("TestItems.SignalQuality") + QStringLiteral(":-70dBm") << green << "Wifi"
                                      << "pass";
    QTest::newRow("4G/5G normal") << 0 << "btn_4G_5G" << false << T("Tips.4G5GTestTips1")
                                  << T("4G5G.LinkStatus") + QStringLiteral(": ") + T("4G5G.NetworkNormal") + " " +
                                         T("TestItems.SignalQuality") + ": 25 " + T("4G5G.ServiceInfo") + ": LTE"
                                  << green << "4G5G"
                                  << "pass";
    QTest::newRow("print") << 0 << "btn_print" << false << T("Tips.PrintTestTips")
                           << T("TestItems.Print") + QStringLiteral(": ") + T("Public.Success") << green << "Print"
                           << "pass";
    QTest::newRow("SD format, confirmed")
        << 0 << "key:V" << true << QString() << T("Tips.SDCardFormatSuccess") << black << "FormatSD"
        << "pass";
    // Camera 2 answers every product test with "Result" 7.
    QTest::newRow("fill light refused") << 2 << "btn_test_led" << false << T("Tips.FillLightTestTips")
                                        << T("TestItems.FillLightTest") + fail << red << "FillLight"
                                        << "fail";
    QTest::newRow("alarm light refused") << 2 << "btn_test_alarm_light" << false << T("Tips.AlarmLightTestTips")
                                         << T("TestItems.AlarmLightTest") + fail << red << "AlarmLight"
                                         << "fail";
    QTest::newRow("IR-cut day refused") << 2 << "btn_test_ircut_day" << false << T("Tips.IRCutDayTestTips")
                                        << T("TestItems.IRCutDayTest") + fail << red << "IrcutDay"
                                        << "fail";
    QTest::newRow("IR-cut night refused") << 2 << "key:D" << false << T("Tips.IRCutNightTestTips")
                                          << T("TestItems.IRCutNightTest") + fail << red << "IrcutNight"
                                          << "fail";
    QTest::newRow("loudspeaker refused") << 2 << "btn_test_loudspeaker" << false << T("Tips.LoudspeakerTestTips")
                                         << T("TestItems.LoudspeakerTest") + fail << red << "Horn"
                                         << "fail";
    QTest::newRow("PTZ refused") << 2 << "pad:16" << false << T("Tips.PTZTestTips") << T("TestItems.PTZTest") + fail
                                 << red << "PTZ"
                                 << "fail";
    QTest::newRow("Wi-Fi refused") << 2 << "btn_test_wifi_signal" << false << T("Tips.WifiSignalTestTips")
                                   << T("Tips.WifiSignalTestTips2") << red << "Wifi"
                                   << "fail";
    QTest::newRow("SD format without a card")
        << 2 << "btn_format_sd" << false << QString() << T("Tips.SDCardNotFound") << red << "FormatSD"
        << "fail";
    QTest::newRow("restore refused") << 2 << "key:B" << true << QString() << T("TestItems.RestoreFailHint") << red
                                     << "Restore"
                                     << "fail";
    // Camera 3's modem has no service.
    QTest::newRow("4G/5G without service")
        << 3 << "btn_4G_5G" << false << T("Tips.4G5GTestTips1")
        << T("4G5G.LinkStatus") + QStringLiteral(": ") + T("4G5G.NoService") << red << "4G5G"
        << "fail";
    // Camera 7 restores (and then restarts, so it comes last).
    QTest::newRow("restore confirmed") << 7 << "btn_restore_all" << true << QString() << T("TestItems.RestoreSuccHint")
                                       << green << "Restore"
                                       << "pass";
}

void TestStationWindowNetns::testItemGivesPromptAndVerdict()
{
    QFETCH(int, camera);
    QFETCH(QString, trigger);
    QFETCH(bool, confirm);
    QFETCH(QString, prompt);
    QFETCH(QString, verdict);
    QFETCH(QColor, color);
    QFETCH(QString, item);
    QFETCH(QString, recordVerdict);

    // A failed login returns at once instead of pressing keys on a window that is not testing.
    login(camera);
    if (QTest::currentTestFailed())
        return;
    // Lines and records from before the trigger are skipped by these marks.
    const int mark = list()->count();
    const int recordsBefore = m_window->records().records().size();
    QString asked;
    if (confirm)
        answerBox(QMessageBox::AcceptRole, &asked);
    // "key:V" becomes a click of key V on the window, "pad:16" a call of slot_key(16), and any
    // other value names a push button.
    if (trigger.startsWith(QLatin1String("key:")))
        QTest::keyClick(m_window, trigger.at(4).toLatin1());
    else if (trigger.startsWith(QLatin1String("pad:")))
        m_window->slot_key(trigger.mid(4).toInt());
    else
        QTest::mouseClick(button(trigger), Qt::LeftButton);
    if (confirm)
        QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), 3000);

    if (!prompt.isEmpty()) {
        QVERIFY(!lines(mark).isEmpty());
        // The prompt is the first new line and is black.
        QCOMPARE(lines(mark).first(), prompt);
        QCOMPARE(colorOf(prompt), QColor(0, 0, 0));
    }
    // Only records added after the trigger are searched, and the first one for this row's item
    // that is not "info" is taken.
    const auto recordOf = [this, recordsBefore, item]() -> const TestRecord* {
        const QList<TestRecord>& records = m_window->records().records();
        for (int i = recordsBefore; i < records.size(); ++i) {
            // The Wi-Fi test also notes the SSID it measured as "info".
            if (records.at(i).item == item && records.at(i).verdict != QLatin1String("info"))
                return &records.at(i);
        }
        return nullptr;
    };
    // The verdict may come some seconds later, so this waits up to 8 s for the record.
    QTRY_VERIFY_WITH_TIMEOUT(recordOf() != nullptr, 8000);
    // Copied, because the window may add records and move the list while the test goes on.
    const TestRecord record = *recordOf();
    QCOMPARE(record.verdict, recordVerdict);
    // Discovery announces the serial number in lower case, the login in upper case.
    QCOMPARE(record.serialNumber.toLower(), table()->item(rowOf(ipOf(camera)), 1)->text().toLower());
    if (verdict.isEmpty()) {
        // The operator judges by eye and ear: no line beyond the prompt.
        QCOMPARE(lines(mark), QStringList{prompt});
        return;
    }
    // On failure the message shows all new lines.
    QVERIFY2(lines(mark).contains(verdict), qPrintable(lines(mark).join('\n')));
    QCOMPARE(colorOf(verdict), color);
    // The record keeps the same text the operator saw as the verdict line.
    QCOMPARE(record.text, verdict);
}

void TestStationWindowNetns::micTestListensBetweenItsPrompts()
{
    login(0);
    const int mark = list()->count();
    QElapsedTimer clock;
    clock.start();
    // The click is measured because it blocks for the whole listening time.
    QTest::mouseClick(button("btn_test_mic"), Qt::LeftButton);
    // The click returns once the 4000 ms of listening are over.
    QVERIFY2(clock.elapsed() >= 4000 - 50 && clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    // The video's verdict may come in while listening; nothing else may.
    QStringList shown;
    // Video verdict lines are removed; exactly the two mic prompts must remain, in order.
    for (const QString& line : lines(mark)) {
        if (!line.startsWith(T("TestItems.VideoTest")))
            shown.append(line);
    }
    QCOMPARE(shown, (QStringList{T("Tips.MicTestTips1"), T("Tips.MicTestTips2")}));
}

void TestStationWindowNetns::twoLightTestsRevertOnceAfterTheSecond()
{
    login(0);
    // Only light-mode requests from now on are counted, so the login's own query is not mistaken
    // for the revert.
    const int setsBefore = CamsimLog::requests(0, QStringLiteral("frmVideoParaEx")).size();
    const int recordsBefore = m_window->records().records().size();
    QTest::mouseClick(button("btn_test_led"), Qt::LeftButton);
    // Each light test adds one record.
    QTRY_COMPARE(m_window->records().records().size(), recordsBefore + 1);
    // The second light test starts 2.9 s after the first.
    QTest::qWait(3000 - 100);
    QTest::mouseClick(button("btn_test_ircut_day"), Qt::LeftButton);
    QTRY_COMPARE(m_window->records().records().size(), recordsBefore + 2);
    // The light-mode query at login is a read (Type 0); the revert is the write.
    const auto writes = [setsBefore] {
        QVector<QJsonObject> found;
        for (const QJsonObject& entry : CamsimLog::requests(0, QStringLiteral("frmVideoParaEx")).mid(setsBefore)) {
            if (QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object().value("Type").toInt() == 1)
                found.append(entry);
        }
        return found;
    };
    // The first write may take up to 8 s; the extra 2 s then give a second write time to appear,
    // which would fail the count of one.
    QTRY_VERIFY_WITH_TIMEOUT(!writes().isEmpty(), 8000);
    QTest::qWait(2000);
    const QVector<QJsonObject> sent = writes();
    QCOMPARE(sent.size(), 1);
    const QJsonObject data =
        QJsonDocument::fromJson(sent.first().value("body").toString().toUtf8()).object().value("Data").toObject();
    // What the login read is what goes back.
    QCOMPARE(data.value("LightType").toString(), QStringLiteral("Ir"));
    QCOMPARE(data.value("IcrLightMode").toInt(), 2);
    QVERIFY(data.contains("DayNightMode"));
    // The last Ircut product test is the second light test, the point the revert delay is measured
    // from.
    const QJsonObject second = CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Ircut")).last();
    const qint64 after = CamsimLog::msBetween(second, sent.first());
    // The revert comes 4 to 6 s after the second test's request, not after the first's.
    QVERIFY2(after >= 4000 && after <= 6000, qPrintable(QString::number(after)));
}

void TestStationWindowNetns::keysActOnlyWhileManualTesting()
{
    login(0);
    // Only Ptz product tests from now on are counted.
    const int before = CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Ptz")).size();
    QTest::keyPress(m_window, Qt::Key_Left);
    QTest::keyRelease(m_window, Qt::Key_Left);
    // Press and release each send one Ptz request, so two new ones are awaited.
    QTRY_COMPARE(CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Ptz")).size(), before + 2);
    const QVector<QJsonObject> moves =
        CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("Ptz")).mid(before);
    const auto paraOf = [](const QJsonObject& entry) {
        return QJsonDocument::fromJson(entry.value("body").toString().toUtf8())
            .object()
            .value("Data")
            .toObject()
            .value("TestPara")
            .toObject();
    };
    // The press and the release send different Cmd values, in that order; only the press is
    // checked for speed 10.
    QCOMPARE(paraOf(moves.at(0)).value("Cmd").toInt(), 3);
    QCOMPARE(paraOf(moves.at(1)).value("Cmd").toInt(), 0);
    QCOMPARE(paraOf(moves.at(0)).value("Speed").toInt(), 10);
}

void TestStationWindowNetns::fullScreenWithKeyPadAndBack()
{
    login(0);
    QWidget* video = m_window->findChild<QWidget*>("widget_video_play");
    QWidget* play = m_window->findChild<QWidget*>("widget_play");
    // A double-click on the video pane switches to full screen.
    QTest::mouseDClick(video, Qt::LeftButton);
    QVERIFY(m_window->full_screen());
    // The play widget becomes a top-level window with one context-menu action, the mic test.
    QVERIFY(play->isWindow());
    QCOMPARE(play->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(play->actions().size(), 1);
    QCOMPARE(play->actions().first()->text(), T("TestItems.MicTest"));
    // The key pad exists only in full screen and is visible there.
    QVERIFY(m_window->key_pad() && m_window->key_pad()->isVisible());

    // The key pad's fill light key reaches the test like the button does.
    const int mark = list()->count();
    QPushButton* fillLight = m_window->key_pad()->findChild<QPushButton*>("btn_key_3");
    QVERIFY(fillLight);
    QTest::mouseClick(fillLight, Qt::LeftButton);
    // The prompt is there right after the click, without waiting.
    QCOMPARE(lines(mark), QStringList{T("Tips.FillLightTestTips")});

    QPushButton* leave = m_window->key_pad()->findChild<QPushButton*>("btn_key_1");
    QVERIFY(leave);
    // btn_key_1 leaves full screen, as key pad code 1 does.
    QTest::mouseClick(leave, Qt::LeftButton);
    QVERIFY(!m_window->full_screen());
    QVERIFY(!play->isWindow());
    // Back in the window, the play widget loses its context menu and the key pad hides.
    QCOMPARE(play->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!m_window->key_pad()->isVisible());
}

void TestStationWindowNetns::leavingFullScreenAfterCameraChangeShowsTheVideo()
{
    // Camera 7 has two lenses; its second channel goes full screen.
    login(7);
    QWidget* video1 = m_window->findChild<QWidget*>("widget_video_play");
    QWidget* video2 = m_window->findChild<QWidget*>("widget_video_play_2");
    QVERIFY(video2->isVisible());
    // The second channel goes full screen, which hides the first.
    QTest::mouseDClick(video2, Qt::LeftButton);
    QVERIFY(m_window->full_screen());
    QVERIFY(!video1->isVisible());
    // The operator goes on to a one-lens camera, then leaves full screen.
    login(0);
    QPushButton* leave = m_window->key_pad()->findChild<QPushButton*>("btn_key_1");
    // Leaving full screen must show the first channel again and hide the second, as camera 0 has
    // only one.
    QTest::mouseClick(leave, Qt::LeftButton);
    QVERIFY(!m_window->full_screen());
    QVERIFY(video1->isVisible());
    QVERIFY(!video2->isVisible());
}

void TestStationWindowNetns::talkIsHeldAndReleased()
{
    login(0);
    QPushButton* talk = button("btn_talk");
    QVERIFY(talk->isEnabled());
    // Talking lasts only while the button is held down.
    QTest::mousePress(talk, Qt::LeftButton);
    QVERIFY(m_window->talking());
    QTest::mouseRelease(talk, Qt::LeftButton);
    QVERIFY(!m_window->talking());
    // Key T works the same way: press starts talking, release stops it.
    QTest::keyPress(m_window, Qt::Key_T);
    QVERIFY(m_window->talking());
    QTest::keyRelease(m_window, Qt::Key_T);
    QVERIFY(!m_window->talking());
    // Whatever the PC's sound could do, a box is closed before the next test.
    QTest::qWait(300);
    // Only the box that is modal at this moment is closed.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->close();
}

void TestStationWindowNetns::lostCameraEmptiesThePanel()
{
    // Camera 4 stops answering 8 s after its first login.
    login(4);
    QCOMPARE(field("lineEdit_sn")->text(), QStringLiteral("WIN0000000000004"));
    const QString offline = T("Hint.DeviceOffline");
    QElapsedTimer clock;
    clock.start();
    // Up to 15 s: about 8 s until the camera goes silent, plus the time the window needs to notice
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(offline), 15000);
    QCOMPARE(colorOf(offline), QColor(255, 0, 0));
    // Every panel field is emptied; on failure the message names the field.
    for (const char* name : {"lineEdit_version", "lineEdit_SD", "lineEdit_light_mode", "lineEdit_light_control",
                             "lineEdit_sn", "lineEdit_ccid", "lineEdit_imei", "lineEdit_p2purl"})
        QVERIFY2(field(name)->text().isEmpty(), name);
    QVERIFY(!m_window->manual_testing());
    QVERIFY(!button("btn_test_led")->isEnabled());
    // Set to -1 so the next login() double-clicks again instead of trusting a lost session.
    m_current = -1;
}

void TestStationWindowNetns::keysAndKeyPadSendNothingAfterTheLoss()
{
    // Right after lostCameraEmptiesThePanel: camera 4 is gone, manual testing off.
    QVERIFY(!m_window->manual_testing());
    QVERIFY(lines().contains(T("Hint.DeviceOffline")));
    // Counts every logged entry that has an endpoint, for all cameras, so a request to any address
    // is caught.
    const auto httpRequests = [] {
        int count = 0;
        for (const QJsonObject& entry : CamsimLog::read())
            count += entry.contains(QStringLiteral("endpoint")) ? 1 : 0;
        return count;
    };
    const int requestsBefore = httpRequests();
    const int mark = list()->count();
    // A restore or format asks first; a box that appeared is counted and closed.
    int boxes = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&boxes] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++boxes;
            modal->close();
        }
    });
    closer.start(50);
    // Keys for the test items, the format and restore questions and the four PTZ arrows.
    for (Qt::Key key : {Qt::Key_Q, Qt::Key_Y, Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_N, Qt::Key_B, Qt::Key_V,
                        Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyPress(m_window, key);
        QTest::keyRelease(m_window, key);
    }
    // Every key-pad code but 1 (leave full screen) starts an item or a move.
    for (int code : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
        QVERIFY(QMetaObject::invokeMethod(m_window, "slot_key", Q_ARG(int, code)));
    // 1.5 s leaves time for late effects of any key before the counts are taken.
    QTest::qWait(1500);
    closer.stop();
    // No box, no new line and no request: every key and key pad code was ignored.
    QCOMPARE(boxes, 0);
    QCOMPARE(lines(mark), QStringList());
    QCOMPARE(httpRequests(), requestsBefore);
}

void TestStationWindowNetns::modifyIpMovesTheCamera()
{
    const QString from = ipOf(6);
    const QString to = QStringLiteral("192.168.77.90");
    table()->selectRow(rowOf(from));
    // The re-address dialog is answered as soon as it opens: new address typed, OK pressed.
    answer_modal<QDialog>([to](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("lineEdit_ip")->setText(to);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btn_ok"), Qt::LeftButton);
    });
    const int mark = list()->count();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button("btn_modify_ip"), Qt::LeftButton);
    const QString success =
        T("LineStation.ModifyIp") + T("Public.Success") + QStringLiteral("[%1]->[%2]").arg(from, to);
    QTRY_VERIFY_WITH_TIMEOUT(lines(mark).contains(success), 9000);
    // The confirmation ended the wait well before its 8 s.
    QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(colorOf(success), QColor(0, 0, 0));
    // The row is updated in place: the new address is listed, the old one is gone and the count
    // stays at ten.
    QVERIFY(rowOf(to) >= 0);
    QCOMPARE(rowOf(from), -1);
    QCOMPARE(table()->rowCount(), kCameras);
    // Search is allowed again once the re-addressing has ended.
    QVERIFY(button("btn_searchdevice")->isEnabled());
    // The map has the new address too: the next login goes there.
    doubleClick(to);
    // The login goes to the new address from the start.
    QCOMPARE(lines().first(), QStringLiteral("IP : ") + to);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->manual_testing(), 12000);
    QCOMPARE(DeviceServer::instance()->device_info().ip, to);
    // Camera 6 is now logged in at its new address, which login() trusts in later rows.
    m_current = 6;
}

void TestStationWindowNetns::modifyIpWithoutAnswerFails()
{
    // Camera 5 refuses every change: its reply never confirms.
    const QString from = ipOf(5);
    // Camera 5 keeps its address, as it never confirms a change.
    table()->selectRow(rowOf(from));
    answer_modal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("lineEdit_ip")->setText(QStringLiteral("192.168.77.91"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("btn_ok"), Qt::LeftButton);
    });
    const int mark = list()->count();
    // During the wait the modify-IP owns discovery: neither the pipeline nor
    // a search may start (their buttons are off; their slots are tried).
    bool triedDuringWait = false;
    // A second into the wait, the start button is checked and both slots are called directly; if
    // the button check fails the flag stays false and the later check of it fails too.
    QTimer::singleShot(1000, this, [this, &triedDuringWait] {
        QVERIFY(!button("btn_start_perform")->isEnabled());
        m_window->slot_click_perform();
        m_window->slot_click_searchdevice();
        triedDuringWait = true;
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button("btn_modify_ip"), Qt::LeftButton);
    // The failure line is awaited for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(lines(mark).contains(T("Tips.ModifyIpFailed")), 10000);
    QVERIFY(triedDuringWait);
    // After the failure the window has stopped and both buttons are on again.
    QVERIFY(!m_window->executing());
    QVERIFY(button("btn_searchdevice")->isEnabled());
    QVERIFY(button("btn_start_perform")->isEnabled());
    QCOMPARE(table()->rowCount(), kCameras);
    // The window waited the whole 8 s before it gave up, with 100 ms of slack.
    QVERIFY2(clock.elapsed() >= 8000 - 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(colorOf(T("Tips.ModifyIpFailed")), QColor(255, 0, 0));
    // The table still lists camera 5 at its old address and not at the one typed.
    QVERIFY(rowOf(from) >= 0);
    QCOMPARE(rowOf(QStringLiteral("192.168.77.91")), -1);
}

void TestStationWindowNetns::configurationExportsIntoAFolder()
{
    login(0);
    // The folder is made first, since the export writes into a folder that must exist.
    const QString folder = m_dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    // The folder dialog is answered with this folder as soon as it opens.
    answer_modal<QFileDialog>([folder](QFileDialog* dialog) { choose(dialog, folder); });
    const int mark = list()->count();
    QVERIFY(button("btn_export_device_config")->isEnabled());
    QTest::mouseClick(button("btn_export_device_config"), Qt::LeftButton);
    const QString success = T("TestItems.ExportDeviceConfig") + T("Public.Success");
    QTRY_VERIFY_WITH_TIMEOUT(!lines(mark).filter(success).isEmpty(), 12000);
    // Exactly one package named after the pattern WIN0_*_1.tgz is written.
    const QStringList files = QDir(folder).entryList(QStringList{"WIN0_*_1.tgz"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    // The success line ends with the package's file name in parentheses.
    QCOMPARE(lines(mark).filter(success).first(), success + QStringLiteral("(%1)").arg(files.first()));
}

void TestStationWindowNetns::switchTurnTo(int camera)
{
    // As the pipeline does it: the station's turn moves to another camera.
    PUBLIC_SearchDeviceInfo record;
    // Only address, port and login are filled in; the other fields of the record stay empty.
    record.localIp = ipOf(camera);
    record.httpPort = 80;
    record.user = QStringLiteral("admin");
    record.password = QStringLiteral("admin123");
    // Begins a turn straight on the station, without the table or a double-click.
    m_window->station_turn()->begin(record);
    // The expected serial is WIN followed by the index padded to 13 digits: camera 0 gives
    // WIN0000000000000, camera 3 gives WIN0000000000003.
    const QString serial = QStringLiteral("WIN%1").arg(camera, 13, 10, QLatin1Char('0'));
    // Waits until manual testing runs with the new camera's serial in the panel, for up to 12 s.
    QVERIFY(
        QTest::qWaitFor([&] { return m_window->manual_testing() && field("lineEdit_sn")->text() == serial; }, 12000));
    m_current = camera;
}

void TestStationWindowNetns::configPackageRebootStaysWithItsCamera()
{
    login(3);
    // Any bytes will do for the package: 2048 bytes of 'C'.
    const QString path = m_dir.filePath(QStringLiteral("WIN0_line3.tgz"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'C'));
    }
    // Camera 0's reboot requests are counted, as the turn moves to camera 0 before the reboot
    // would be sent.
    const int rebootsBefore = CamsimLog::requests(0, QStringLiteral("frmDeviceReboot")).size();
    bool uploaded = false;
    // The package reaches camera 6; before the window reboots it, the turn
    // has moved on to camera 0.
    answer_modal<QDialog>([this, path, &uploaded](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("lineEdit_file")->setText(path);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btn_upgrade"), Qt::LeftButton);
        uploaded = dialog->result() == QDialog::Accepted;
        switchTurnTo(0);
    });
    QTest::mouseClick(button("btn_upgrade_config"), Qt::LeftButton);
    // The upload itself went through before the camera changed.
    QVERIFY(uploaded);
    QTest::qWait(1000);
    // A second later camera 0 has received no reboot.
    QCOMPARE(CamsimLog::requests(0, QStringLiteral("frmDeviceReboot")).size(), rebootsBefore);
    // Camera 0's turn emptied the list and wrote its own login lines, maybe
    // fewer than camera 3 had: the whole list is camera 0's now, not what
    // follows the mark.
    QVERIFY(!lines().contains(T("Hint.UpgradeConfigSucc")));
    QVERIFY2(lines().contains(T("Tips.CameraChangedNothingSent")), qPrintable(lines().join('\n')));
}

void TestStationWindowNetns::configPackageDialogRefusesAfterCameraChange()
{
    login(3);
    const QString path = m_dir.filePath(QStringLiteral("WIN0_line3.tgz"));
    // Counts uploads to every camera, so an upload to either camera 0 or camera 3 would raise it.
    const auto uploads = [] {
        int count = 0;
        for (const QJsonObject& entry : CamsimLog::read())
            count += entry.value(QStringLiteral("endpoint")).toString() == QLatin1String("upload");
        return count;
    };
    const int before = uploads();
    QString tip;
    answer_modal<QDialog>([this, path, &tip](QDialog* dialog) {
        // The turn moves to camera 0 while the dialog is already open, before upgrade is pressed.
        switchTurnTo(0);
        dialog->findChild<QLineEdit*>("lineEdit_file")->setText(path);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btn_upgrade"), Qt::LeftButton);
        // The dialog's tip tells why nothing was sent, and it is read before the dialog is
        // rejected.
        tip = dialog->findChild<QLabel*>("label_tip")->text();
        dialog->reject();
    });
    QTest::mouseClick(button("btn_upgrade_config"), Qt::LeftButton);
    QCOMPARE(tip, T("Tips.CameraChangedNothingSent"));
    // No upload request reached any camera.
    QCOMPARE(uploads(), before);
}

void TestStationWindowNetns::firmwareUpgradeAfterLogin()
{
    // Any bytes do: the camera applies what it gets.
    const QString firmware = m_dir.filePath(QStringLiteral("firmware.update"));
    {
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64 KiB of 'F' bytes.
        file.write(QByteArray(64 * 1024, 'F'));
    }
    // The file dialog opened by browse is answered with the firmware path.
    answer_modal<QFileDialog>([firmware](QFileDialog* dialog) { choose(dialog, firmware); });
    // The group's controls come alive when it is ticked.
    m_window->findChild<QGroupBox*>("groupBox_auto_upgrade_firmware")->setChecked(true);
    // Browse puts the chosen path into the firmware field.
    QTest::mouseClick(button("btn_browse_firmware"), Qt::LeftButton);
    QCOMPARE(field("lineEdit_firmware")->text(), firmware);

    // Not login(), whose 12 s wait for manual testing would end before the upload and reboot are
    // over.
    m_current = -1;
    doubleClick(ipOf(8));
    const QString tag = QStringLiteral("[") + T("LineStation.FirmwareUpgrade") + QStringLiteral("] ");
    // Upload, reboot and return may take up to 40 s.
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(tag + T("Tips.DeviceRebootOK")), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->manual_testing(), 12000);
    m_current = 8;
    const QStringList shown = lines();
    const QStringList progress = shown.filter(tag + T("Tips.UploadProgress"));
    // One row, its text replaced in place up to the end.
    QCOMPARE(progress, QStringList{tag + T("Tips.UploadProgress") + QStringLiteral("100%")});
    // The four upgrade lines follow each other: start, progress, success, reboot OK.
    const int start = shown.indexOf(tag + T("Tips.StartUpload"));
    QVERIFY(start > 0);
    QCOMPARE(shown.indexOf(progress.first()), start + 1);
    QCOMPARE(shown.at(start + 2), tag + T("Tips.UploadSuccess"));
    QCOMPARE(shown.at(start + 3), tag + T("Tips.DeviceRebootOK"));
    QCOMPARE(colorOf(tag + T("Tips.DeviceRebootOK")), QColor(0, 0, 0));
    // Camera 8 was rebooted exactly once.
    QCOMPARE(CamsimLog::requests(8, QStringLiteral("frmDeviceReboot")).size(), 1);
    // After the reboot the panel holds camera 8 again.
    QCOMPARE(field("lineEdit_sn")->text(), QStringLiteral("WIN0000000000008"));
}

void TestStationWindowNetns::cameraThatDoesNotComeBackAfterUpgrade()
{
    // Camera 9 stops answering 7 s after its login, in the middle of its reboot.
    m_current = -1;
    // The firmware group is still ticked from the previous test, so this login also starts an
    // upgrade.
    doubleClick(ipOf(9));
    const QString tag = QStringLiteral("[") + T("LineStation.FirmwareUpgrade") + QStringLiteral("] ");
    // Up to 45 s for the upgrade to give up on the camera after its reboot.
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(tag + T("Tips.IPChangedTips")), 45000);
    QCOMPARE(colorOf(tag + T("Tips.IPChangedTips")), QColor(255, 0, 0));
    QTRY_VERIFY(lines().contains(T("Hint.DeviceOffline")));
    QVERIFY(!m_window->manual_testing());
    QVERIFY(field("lineEdit_sn")->text().isEmpty());
    // Unticked so later logins run no upgrade.
    m_window->findChild<QGroupBox*>("groupBox_auto_upgrade_firmware")->setChecked(false);
}

void TestStationWindowNetns::recordsExportAsCsv()
{
    // A copy taken before the export, to compare with the file.
    const QList<TestRecord> records = m_window->records().records();
    // More than ten records means the earlier tests' results are in.
    QVERIFY(records.size() > 10);
    const QString path = m_dir.filePath(QStringLiteral("records.csv"));
    answer_modal<QFileDialog>([path](QFileDialog* dialog) { choose(dialog, path); });
    QTest::mouseClick(button("btn_export_records"), Qt::LeftButton);
    // The export writes the file within 6 s of the click.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 6000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
    // One header row plus one row for each record, in the same order.
    QCOMPARE(rows.size(), records.size() + 1);
    QCOMPARE(rows.first(), (QStringList{"time", "serial_number", "mac", "item", "verdict", "value", "text"}));
    for (int i = 0; i < records.size(); ++i) {
        const QStringList& row = rows.at(i + 1);
        // The mac and value columns are not compared; time must be an ISO date with milliseconds.
        QCOMPARE(row.size(), 7);
        QCOMPARE(row.at(1), records.at(i).serialNumber);
        QCOMPARE(row.at(3), records.at(i).item);
        QCOMPARE(row.at(4), records.at(i).verdict);
        QCOMPARE(row.at(6), records.at(i).text);
        QVERIFY(QDateTime::fromString(row.at(0), Qt::ISODateWithMs).isValid());
    }
    // The lost camera's records are still there.
    QVERIFY(std::any_of(records.begin(), records.end(),
                        [](const TestRecord& r) { return r.serialNumber == QLatin1String("WIN0000000000004"); }));
}

void TestStationWindowNetns::recordsAreInTheStationDatabase()
{
    // The window's records, compared one by one and in order with what the database holds.
    const QList<TestRecord> shown = m_window->records().records();
    // Nothing waits: every record the window made is committed by now.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->records_store()->state().waiting, 0, 2000);
    QCOMPARE(m_window->records_store()->state().mode, RecordsStore::Mode::LocalOnly);
    QString error;
    const QList<LineRecord> stored =
        RecordsQuery::read(m_dir.filePath(QStringLiteral("records/records.sqlite")), RecordsQuery::Filter(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(stored.size(), shown.size());
    QMap<QString, QSet<QString>> runsOfSerial;
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(stored.at(i).item, shown.at(i).item);
        QCOMPARE(stored.at(i).verdict, shown.at(i).verdict);
        QCOMPARE(stored.at(i).text, shown.at(i).text);
        QCOMPARE(stored.at(i).serialNumber, shown.at(i).serialNumber);
        QCOMPARE(stored.at(i).station, StationRecorder::default_station());
        // Results outside a camera's turn carry no run id.
        if (stored.at(i).item == QLatin1String("Export") || stored.at(i).item == QLatin1String("ModifyIp"))
            continue;
        // Every result inside a camera's turn carries a run id.
        QVERIFY(!stored.at(i).runId.isEmpty());
        // Turns begun from the table name the camera as discovery found it
        // (switchTurnTo() begins a turn with the address only).
        const QString serial = stored.at(i).serialNumber.toUpper();
        // Cameras 4 and 1 were logged in from the table, so their records carry the MAC address,
        // model and firmware that discovery found.
        if (serial == QLatin1String("WIN0000000000004") || serial == QLatin1String("0000WIN000000001")) {
            QVERIFY2(stored.at(i).mac.startsWith(QLatin1String("02:4c:53:")) &&
                         stored.at(i).model == QLatin1String("IPC/normal") && !stored.at(i).firmware.isEmpty(),
                     qPrintable(QJsonDocument(stored.at(i).to_json()).toJson(QJsonDocument::Compact)));
        }
        // Run ids are collected per serial number, in upper case, to check the sharing rule below.
        runsOfSerial[stored.at(i).serialNumber.toUpper()].insert(stored.at(i).runId);
    }
    // The operator's re-addressing, once moved and once without an answer, and the configuration export.
    for (const char* item : {"ModifyIp", "Export"}) {
        for (const char* verdict : {"pass", "fail"}) {
            // Only a successful export was made, so a failed export is not looked for.
            if (QByteArray(item) == "Export" && QByteArray(verdict) == "fail")
                continue;
            QVERIFY2(std::any_of(stored.begin(), stored.end(),
                                 [&](const LineRecord& r) {
                                     return r.item == QLatin1String(item) && r.verdict == QLatin1String(verdict) &&
                                            !r.serialNumber.isEmpty();
                                 }),
                     item);
        }
    }
    // Turns of different cameras never share a run id.
    QSet<QString> seen;
    for (const QSet<QString>& runs : runsOfSerial) {
        QVERIFY(!runs.intersects(seen));
        seen.unite(runs);
    }
    // At least three different cameras had turns with run ids.
    QVERIFY(runsOfSerial.size() >= 3);
}

// Builds the application and runs the private slots in declaration order, which the shared window
// state depends on.
QTEST_MAIN(TestStationWindowNetns)
#include "test_station_window_netns.moc"

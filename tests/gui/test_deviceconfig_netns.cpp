// The device configuration dialog against simulated cameras at
// 192.168.77.(10+i) (admin/admin123). Camera 0 accepts everything and keeps
// what it is sent; cameras 1 to 7 refuse or delay what
// data/cameras-deviceconfig.json says, most only after their first read, so
// each of those is used by one case only; camera 8 is an IoT model found by
// the window's search; camera 9 holds the first step of two-step saves,
// camera 10 is the one logged in to instead, camera 11 refuses the tabs'
// reads and camera 12 sends its switches as booleans and numbers.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "../support/answermodal.h"
#include "apppaths.h"
#include "deviceconfig.h"
#include "deviceserver.h"
#include "hint.h"
#include "linestation.h"
#include "public_osdcommand.h"
#include "public_translate.h"
#include "replyguard.h"
#include "senseconnection.h"
#include "uploadfilereader.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeEdit>
#include <QtTest>

namespace {
// Looks texts up in gLanguageJson, which initTestCase fills from the English catalogue, so
// expected messages follow that catalogue rather than English written into the test.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

QString ipOf(int camera)
{
    // Maps a camera index to its simulated address; camera 3 gives the address ending in .13,
    // which loadFillsTheWidgets expects in the network tab.
    return QStringLiteral("192.168.77.%1").arg(10 + camera);
}

// Cameras 0 to 12; windowButtonOpensTheDialog waits for the search table to list exactly this many
// rows.
constexpr int kCameras = 13;
// Has neither IoT marker, so dialogs opened with it get the plain layout (the "plain" row of
// iotFollowsTheModel).
const QString kModel = QStringLiteral("IPC-normal");

// Logs in through the DeviceServer singleton. The callback's status lives in a shared_ptr that the
// lambda also holds, so an answer arriving after a 10 s timeout still writes to live memory. -1
// means no answer yet. The result is true only when an answer came in time and it was 0.
bool login(int camera)
{
    LoginTarget target;
    target.ip = ipOf(camera);
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    auto status = std::make_shared<QAtomicInt>(-1);
    DeviceServer::instance()->login(target, [status](int s, QJsonObject) { status->storeRelease(s); });
    return QTest::qWaitFor([&] { return status->loadAcquire() >= 0; }, 10000) && status->loadAcquire() == 0;
}

// A log entry keeps the request body as JSON text. Text that is not valid or not an object parses
// to an empty object, whose Type then matches nothing.
QJsonObject bodyOf(const QJsonObject& entry)
{
    return QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8()).object();
}

// Bodies of a camera's requests to an endpoint with the given "Type", oldest first.
QVector<QJsonObject> bodies(int camera, const QString& endpoint, int type, const QString& selector = QString())
{
    QVector<QJsonObject> found;
    for (const QJsonObject& entry : CamsimLog::requests(camera, endpoint, selector)) {
        const QJsonObject body = bodyOf(entry);
        // toInt(-1) keeps bodies without an integer Type away from every type the tests ask for,
        // since all of those are 0 or more.
        if (body.value(QStringLiteral("Type")).toInt(-1) == type)
            found.append(body);
    }
    return found;
}

// Gives an empty object when the camera never got such a request, so a comparison with the
// expected Data fails visibly instead of crashing.
QJsonObject lastData(int camera, const QString& endpoint, int type, const QString& selector = QString())
{
    const QVector<QJsonObject> found = bodies(camera, endpoint, type, selector);
    return found.isEmpty() ? QJsonObject() : found.last().value(QStringLiteral("Data")).toObject();
}

// Position of a camera's last request to endpoint with type in the whole log, -1 when none.
int lastPosition(int camera, const QString& endpoint, int type)
{
    // Positions index the whole log across all cameras, scanned from the end so the first hit is
    // the newest. Two positions can thus show which of two writes went first, such as the volumes
    // after the identity.
    const QVector<QJsonObject> all = CamsimLog::read();
    for (int i = all.size() - 1; i >= 0; --i) {
        const QJsonObject& entry = all.at(i);
        if (entry.value(QStringLiteral("camera")).toInt(-1) == camera &&
            entry.value(QStringLiteral("endpoint")).toString() == endpoint &&
            bodyOf(entry).value(QStringLiteral("Type")).toInt(-1) == type)
            return i;
    }
    return -1;
}

// Waits until every read of the tab shown has been answered and handed to the
// widgets (an answer may start a further read, as the encode abilities do).
bool settle(DeviceConfig* dialog)
{
    // Up to ten rounds. Each round waits up to 15 s for loading() to clear, then delivers the
    // dialog's queued slot calls (MetaCall events) at once. If one of them starts another read,
    // loading() is true again and the next round waits for it. Ten rounds without a quiet dialog,
    // or any timeout, gives false.
    for (int round = 0; round < 10; ++round) {
        if (!QTest::qWaitFor([dialog] { return !dialog->loading(); }, 15000))
            return false;
        // An answer queued just as loading() cleared is applied here, before the caller inspects
        // widgets.
        QCoreApplication::sendPostedEvents(dialog, QEvent::MetaCall);
        if (!dialog->loading())
            return true;
    }
    return false;
}

// Hints that earlier saves left hidden are skipped; only a box now on screen counts.
Hint* visibleHint(const DeviceConfig* dialog)
{
    for (Hint* hint : dialog->findChildren<Hint*>()) {
        if (hint->isVisible())
            return hint;
    }
    return nullptr;
}

// The message the next save brings, after the box is confirmed; empty when
// none came within the time.
QString nextMessage(DeviceConfig* dialog)
{
    // Waits up to 15 s for a visible Hint, then reads its label_message and confirms it the way
    // the operator's button would. A test waiting for the next message thus does not find the same
    // box again.
    if (!QTest::qWaitFor([dialog] { return visibleHint(dialog) != nullptr; }, 15000))
        return QString();
    Hint* hint = visibleHint(dialog);
    const QString text = hint->findChild<QLabel*>(QStringLiteral("label_message"))->text();
    hint->slot_confirm();
    return text;
}

// A recursive search by object name; it gives null when no child of that type has the name.
template <typename W> W* child(const QObject* dialog, const QString& name)
{
    return dialog->findChild<W*>(name);
}

void select(QComboBox* box, const QVariant& data)
{
    // findData gives -1 when no item carries the data, and index -1 clears the box. A wrong data
    // value therefore shows up as a mismatch later, not as an error here.
    box->setCurrentIndex(box->findData(data));
}

void selectText(QComboBox* box, const QString& text)
{
    // Same as select, by the item's visible text.
    box->setCurrentIndex(box->findText(text));
}

// What a widget shows, as the load table writes it.
QString shown(QWidget* widget)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(widget))
        return box->currentText();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return QString::number(spin->value());
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
        return QString::number(slider->value());
    if (auto* time = qobject_cast<QTimeEdit*>(widget))
        return time->time().toString(QStringLiteral("HH:mm:ss"));
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return QString();
}

// Owner for the ReplyGuard case; received counts the deliveries that reached it.
struct Dummy
{
    int received = 0;
};

// Indexed by tab number, in the order frameTabsAndTitle checks for the tabs and saveButton uses
// for the buttons. saveGoesToItsCameraOnly_data also uses these names as row names.
const char* const kSaveSlots[] = {"slot_click_save_device", "slot_click_save_ptz",         "slot_click_save_light",
                                  "slot_click_save_image",  "slot_click_save_videoencode", "slot_click_save_osd",
                                  "slot_click_save_network"};

// The tab's save as the button runs it, also while the button is disabled.
void invokeSave(DeviceConfig* dialog, int tab)
{
    // invokeMethod by name runs the slot even while its button is disabled, where a mouse click
    // does nothing. QVERIFY in a void helper returns only from the helper: the failure is
    // recorded, but the caller goes on.
    QVERIFY(QMetaObject::invokeMethod(dialog, kSaveSlots[tab]));
}

// Requests a camera got from the dialog (logins and keep-alives aside), from
// position `from` of the whole log on.
int configRequests(int camera, int from = 0)
{
    // Entries without an endpoint, logins and keep-alives are left out, so the count is what the
    // dialog itself asked of that camera. from lets a test count only what came after a recorded
    // log size.
    const QVector<QJsonObject> all = CamsimLog::read();
    int count = 0;
    for (int i = from; i < all.size(); ++i) {
        const QJsonObject& entry = all.at(i);
        const QString endpoint = entry.value(QStringLiteral("endpoint")).toString();
        if (entry.value(QStringLiteral("camera")).toInt(-1) == camera && !endpoint.isEmpty() &&
            endpoint != QLatin1String("frmUserLogin") && endpoint != QLatin1String("frmKeepSessionAlive"))
            ++count;
    }
    return count;
}

// "ENDPOINT:TYPE" written by a camera so far.
int written(int camera, const QString& item)
{
    // "frmAudioPara:1" splits into endpoint frmAudioPara and type 1, and the result is how many
    // such bodies the camera has logged.
    return bodies(camera, item.section(QLatin1Char(':'), 0, 0), item.section(QLatin1Char(':'), 1).toInt()).size();
}

QLabel* statusLabel(const DeviceConfig* dialog)
{
    // The dialog's status line, which shows why saving is off (camera gone, read pending, read
    // failed).
    return dialog->findChild<QLabel*>(QStringLiteral("label_status"));
}

// A main-stream lattice as the camera reads it, decoded here rather than by the
// dialog: rows of whole bytes from the top, the leftmost dot in bit 7, a set bit
// lit. White on black, as the preview shows it; null when the bits are short.
QImage decodedLattice(const QJsonObject& lattice)
{
    // rowBytes rounds the width up to whole bytes: width 13 gives 2 bytes per row, and the last 3
    // bits of each row are ignored. Fewer bytes than rowBytes x height, or a non-positive size,
    // gives a null image.
    const int width = lattice.value(QStringLiteral("Width")).toInt();
    const int height = lattice.value(QStringLiteral("Height")).toInt();
    const QByteArray bits = QByteArray::fromBase64(lattice.value(QStringLiteral("BytesArray")).toString().toLatin1());
    const int rowBytes = (width + 7) / 8;
    if (width <= 0 || height <= 0 || bits.size() < rowBytes * height)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int byte = 0; byte < rowBytes; ++byte) {
            const quint8 value = quint8(bits.at(y * rowBytes + byte));
            for (int bit = 7; bit >= 0; --bit) {
                // Bit 7 is the leftmost dot of its byte: byte 1, bit 7 gives x = 8, and byte 1,
                // bit 0 gives x = 15.
                const int x = byte * 8 + (7 - bit);
                if (x < width)
                    image.setPixel(x, y, (value >> bit) & 1 ? 0xFFFFFFFFu : 0xFF000000u);
            }
        }
    }
    return image;
}

// Counts white pixels only; a count above zero shows that the lattice is not blank.
int litDots(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            lit += image.pixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
    }
    return lit;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase; cleanup runs
// after each of them. Cameras 1 to 7 refuse only after their first read, so each is used by one
// case only.
class TestDeviceConfigNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void frameTabsAndTitle();
    void everyControlHasAName();
    void itemsAndTheirData_data();
    void itemsAndTheirData();
    void iotFollowsTheModel_data();
    void iotFollowsTheModel();
    void loadFillsTheWidgets_data();
    void loadFillsTheWidgets();
    void channelBoxesReadTheirChannel_data();
    void channelBoxesReadTheirChannel();
    void widgetRules();

    void deviceTabSaves_data();
    void deviceTabSaves();
    void ptzTabSaves();
    void lightTabSaves();
    void imageTabSaves();
    void encodeTabSaves();
    void osdTabSaves();
    void osdPreviewShowsWhatIsSent_data();
    void osdPreviewShowsWhatIsSent();
    void osdReplyRules_data();
    void osdReplyRules();
    void iotOsdSaves();
    void networkTabSaves();
    void saveMessages_data();
    void saveMessages();

    void saveGoesToItsCameraOnly_data();
    void saveGoesToItsCameraOnly();
    void secondStepStaysWithItsCamera_data();
    void secondStepStaysWithItsCamera();
    void saveWaitsForItsReads();
    void failedReadKeepsSaveOff_data();
    void failedReadKeepsSaveOff();
    void multiLineIsTakenAtTheClick();
    void staleEncodeAbilityIsDropped_data();
    void staleEncodeAbilityIsDropped();
    void imageReplyIsForgottenOnEachLoad();
    void switchesAreNumbersOrBooleans();
    void networkAddressesAreIpv4_data();
    void networkAddressesAreIpv4();
    void hugeLogoIsRefusedUnread();
    void logoIsEncodedOffTheWindowThread_data();
    void logoIsEncodedOffTheWindowThread();

    void guardDropsLateAndStaleAnswers();
    void replyAfterCloseIsDropped_data();
    void replyAfterCloseIsDropped();
    void windowButtonOpensTheDialog();

private:
    // A dialog for camera on tab with every read answered; deleted by cleanup().
    DeviceConfig* open(int camera, int tab, const QString& model = kModel);
    QPushButton* saveButton(DeviceConfig* dialog, int tab) const;

    // The working folder for the whole run, and where logo files are written.
    QTemporaryDir m_dir;
    // Each opened dialog is watched through a QPointer, which turns null when a dialog deletes
    // itself on close.
    QList<QPointer<DeviceConfig>> m_dialogs;
    // The load table reuses one dialog per camera and tab.
    QPointer<DeviceConfig> m_loaded;
    // -1 means no dialog is loaded for the load table yet.
    int m_loadedTab = -1;
};

void TestDeviceConfigNetns::initTestCase()
{
    // Requires the private network namespace in which the simulated cameras run.
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    // Relative paths the code under test uses resolve inside the temporary folder from here on.
    QDir::setCurrent(m_dir.path());
    // Queued signal-slot connections can only carry a type registered under its name.
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Texts expected by T() come from this catalogue.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

void TestDeviceConfigNetns::cleanupTestCase()
{
    // The load-table dialog is not in m_dialogs, so it is deleted here. Outstanding requests are
    // then given up to kShutdownWaitMs before the server singleton is released.
    delete m_loaded;
    SenseConnection::instance()->finish_requests(DeviceServer::kShutdownWaitMs);
    DeviceServer::release();
}

void TestDeviceConfigNetns::cleanup()
{
    // A dialog that closed itself is already null here, and deleting null does nothing, so nothing
    // is deleted twice.
    for (const QPointer<DeviceConfig>& dialog : qAsConst(m_dialogs))
        delete dialog.data();
    m_dialogs.clear();
}

// Gives nullptr when the login fails or the reads do not settle. The dialog is added to m_dialogs
// before settling, so cleanup() removes it even then.
DeviceConfig* TestDeviceConfigNetns::open(int camera, int tab, const QString& model)
{
    if (!login(camera))
        return nullptr;
    auto* dialog = new DeviceConfig(nullptr, model);
    m_dialogs.append(dialog);
    // Showing the tab is what starts that tab's reads.
    child<QTabWidget>(dialog, QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    return settle(dialog) ? dialog : nullptr;
}

QPushButton* TestDeviceConfigNetns::saveButton(DeviceConfig* dialog, int tab) const
{
    // Names in tab order, matching kSaveSlots.
    static const char* const names[] = {"btn_save_device",       "btn_save_ptz", "btn_save_light",  "btn_save_image",
                                        "btn_save_video_encode", "btn_save_osd", "btn_save_network"};
    return child<QPushButton>(dialog, QString::fromLatin1(names[tab]));
}

void TestDeviceConfigNetns::frameTabsAndTitle()
{
    // Camera 0 accepts everything and keeps what it is sent.
    DeviceConfig* dialog = open(0, DeviceConfig::TabDevice);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), T("TestItems.ModifyDeviceConfig"));
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    auto* tabs = child<QTabWidget>(dialog, QStringLiteral("tabWidget"));
    const QStringList names{"tab_device",       "tab_ptz", "tab_light",  "tab_image",
                            "tab_video_encode", "tab_osd", "tab_network"};
    QCOMPARE(tabs->count(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(tabs->widget(i)->objectName(), names.at(i));
    // Shown on the device tab, which was read at once.
    QVERIFY(!CamsimLog::requests(0, QStringLiteral("frmGetFactoryInfo")).isEmpty());
    // Type 0 is the read of the audio volumes, made together with the factory information.
    QVERIFY(!bodies(0, QStringLiteral("frmAudioPara"), 0).isEmpty());
}

// Checked for the plain and the IoT layout. A control counts as named when it has an accessible
// name, or is a button whose own text serves as one. Unnamed widgets and Qt's internal "qt_"
// children are skipped. The failure lists every offender at once.
void TestDeviceConfigNetns::everyControlHasAName()
{
    for (const QString& model : {kModel, QStringLiteral("IPC-IOTWIFI")}) {
        DeviceConfig* dialog = open(0, DeviceConfig::TabDevice, model);
        QVERIFY(dialog);
        QStringList unnamed;
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                                 qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                                 qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
            if (!control || widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            if (widget->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
                unnamed.append(widget->objectName());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }
}

// Each row pairs the translated texts, in display order, with the data each item carries. The data
// often do not follow the index, so code must use the data. In the PTZ box the second item carries
// 2. In the shutter box "1/4000" carries 41, which imageTabSaves then expects as ShutterMode. The
// font sizes show it too: "24pt" carries 20.
void TestDeviceConfigNetns::itemsAndTheirData_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("data");
    QTest::newRow("PTZ direction") << "comboBox_ptz_reverse"
                                   << QStringList{T("Public.Normal"), T("DeviceConfig.ReverseUpDown"),
                                                  T("DeviceConfig.ReverseLeftRight"),
                                                  T("DeviceConfig.ReverseUpDownLeftRight")}
                                   << QVariantList{0, 2, 3, 1};
    QTest::newRow("light mode") << "comboBox_light_mode"
                                << QStringList{T("Public.IR"), T("Public.WARM"), T("Public.IR_WARM")}
                                << QVariantList{"Ir", "Warm", "Ir_Warm"};
    QTest::newRow("light control") << "comboBox_light_control"
                                   << QStringList{T("DeviceConfig.NormallyClose"), T("DeviceConfig.NormallyOpen"),
                                                  T("DeviceConfig.Auto"), T("DeviceConfig.Timing"),
                                                  T("DeviceConfig.ExternalTrigger")}
                                   << QVariantList{0, 1, 2, 3, 4};
    QTest::newRow("image channel") << "comboBox_image_ch"
                                   << QStringList{T("Public.Channel") + " 1", T("Public.Channel") + " 2"}
                                   << QVariantList{1, 2};
    QTest::newRow("mirror") << "comboBox_mirror"
                            << QStringList{T("DeviceConfig.Close"), T("DeviceConfig.HorizontalMirror"),
                                           T("DeviceConfig.VerticalMirror"), T("DeviceConfig.Minor180")}
                            << QVariantList{0, 1, 2, 3};
    QTest::newRow("WDR level") << "comboBox_wdr_level"
                               << QStringList{T("DeviceConfig.Low"), T("DeviceConfig.Middle"), T("DeviceConfig.High")}
                               << QVariantList{1, 2, 3};
    QTest::newRow("white balance") << "comboBox_white_balance"
                                   << QStringList{T("DeviceConfig.Auto"),         T("DeviceConfig.Custom"),
                                                  T("DeviceConfig.LockedWb"),     T("DeviceConfig.IncandescentLamp"),
                                                  T("DeviceConfig.WarmLight"),    T("DeviceConfig.NaturalLight"),
                                                  T("DeviceConfig.DaylightLamps")}
                                   << QVariantList{"Auto",      "Custom",       "LockedWb",     "IncandescentLamp",
                                                   "WarmLight", "NaturalLight", "DaylightLamps"};
    QTest::newRow("scene") << "comboBox_usage_scene"
                           << QStringList{T("DeviceConfig.SceneExtremelyDark"), T("DeviceConfig.SceneShimmer")}
                           << QVariantList{1, 2};
    QStringList levels;
    QVariantList levelData;
    for (int level = 1; level <= 10; ++level) {
        levels << QString::number(level);
        levelData << level;
    }
    QTest::newRow("backlight level") << "comboBox_backlight_level" << levels << levelData;
    QTest::newRow("shutter") << "comboBox_shutter"
                             << QStringList{"1/5",    "1/30(1/25)", "1/60(1/50)", "1/75",   "1/120(1/100)", "1/125",
                                            "1/150",  "1/175",      "1/200",      "1/225",  "1/250",        "1/300",
                                            "1/400",  "1/500",      "1/750",      "1/1000", "1/2000",       "1/4000",
                                            "1/5000", "1/10000",    "1/100000"}
                             << QVariantList{32, 1, 2, 33, 3, 34, 35, 36, 4, 37, 5, 38, 39, 6, 40, 7, 8, 41, 9, 10, 42};
    QTest::newRow("gamma") << "comboBox_gamma" << QStringList{"CURVE_1_6", "CURVE_1_8", "CURVE_2_0", "CURVE_2_2"}
                           << QVariantList{0, 1, 2, 3};
    QTest::newRow("power frequency") << "comboBox_power_frequency"
                                     << QStringList{T("DeviceConfig.Close"), "50HZ", "60HZ"} << QVariantList{0, 1, 2};
    QTest::newRow("stream type") << "comboBox_stream_type_2"
                                 << QStringList{T("DeviceConfig.VideoStream"), T("DeviceConfig.ComplexStream")}
                                 << QVariantList{0, 1};
    QTest::newRow("quality") << "comboBox_quality"
                             << QStringList{T("DeviceConfig.Best"), T("DeviceConfig.LessBest"),
                                            T("DeviceConfig.Better")}
                             << QVariantList{0, 1, 2};
    QTest::newRow("font size") << "comboBox_font_sub" << QStringList{"12pt", "18pt", "24pt", "36pt", "48pt", "60pt"}
                               << QVariantList{10, 15, 20, 30, 40, 50};
    QTest::newRow("date format") << "comboBox_date_format"
                                 << QStringList{T("DeviceConfig.YMD"), T("DeviceConfig.MDY"), T("DeviceConfig.DMY")}
                                 << QVariantList{0, 1, 2};
    QTest::newRow("time format") << "comboBox_time_format"
                                 << QStringList{T("DeviceConfig.Hour24"), T("DeviceConfig.Hour12")}
                                 << QVariantList{0, 1};
}

// Ending the session first means the dialog reads nothing; loading() being false proves no read
// started. The boxes therefore hold only the dialog's built-in items.
void TestDeviceConfigNetns::itemsAndTheirData()
{
    QFETCH(QString, box);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, data);
    // Offline: the items are the dialog's own, whatever a camera says.
    DeviceServer::instance()->end_session();
    auto* dialog = new DeviceConfig(nullptr, kModel);
    m_dialogs.append(dialog);
    QVERIFY(!dialog->loading());
    auto* combo = child<QComboBox>(dialog, box);
    QVERIFY(combo);
    QStringList shownTexts;
    QVariantList shownData;
    for (int i = 0; i < combo->count(); ++i) {
        shownTexts << combo->itemText(i);
        shownData << combo->itemData(i);
    }
    QCOMPARE(shownTexts, texts);
    QCOMPARE(shownData, data);
}

// The rows show that the model check ignores case, and that a dash between "iot" and "wifi" stops
// the match.
void TestDeviceConfigNetns::iotFollowsTheModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("iot");
    QTest::newRow("IOTWIFI in capitals") << "IPC-IOTWIFI-2" << true;
    QTest::newRow("iot4g") << "ipc-iot4g-b" << true;
    QTest::newRow("mixed case") << "IoTWiFi" << true;
    QTest::newRow("plain") << "IPC-normal" << false;
    QTest::newRow("split by a dash") << "iot-wifi" << false;
}

void TestDeviceConfigNetns::iotFollowsTheModel()
{
    QFETCH(QString, model);
    QFETCH(bool, iot);
    // Camera 0's log holds every earlier case's requests, so counts are taken before opening and
    // only the difference is compared.
    const int singleBefore = bodies(0, QStringLiteral("frmSingleLineOSD"), 10).size();
    const int iotBefore = bodies(0, QStringLiteral("frmIotOsdCfg"), 0).size();
    DeviceConfig* dialog = open(0, DeviceConfig::TabOsd, model);
    QVERIFY(dialog);
    QCOMPARE(dialog->iot(), iot);
    // The OSD tab reads the IoT group instead of the two others.
    QCOMPARE(bodies(0, QStringLiteral("frmIotOsdCfg"), 0).size() - iotBefore, iot ? 1 : 0);
    QCOMPARE(bodies(0, QStringLiteral("frmSingleLineOSD"), 10).size() - singleBefore, iot ? 0 : 1);
    auto* dateFormat = child<QComboBox>(dialog, QStringLiteral("comboBox_date_format"));
    // In the IoT layout the date formats are literal patterns, not translated texts.
    QCOMPARE(dateFormat->itemText(0), iot ? QStringLiteral("yyy-mm-dd hh:mm:ss") : T("DeviceConfig.YMD"));
    QCOMPARE(dateFormat->itemText(2), iot ? QStringLiteral("dd-mm-yyy hh:mm:ss") : T("DeviceConfig.DMY"));
    QCOMPARE(!child<QLineEdit>(dialog, QStringLiteral("lineEdit_second_title"))->isHidden(), iot);
    if (iot)
        QVERIFY(child<QGroupBox>(dialog, QStringLiteral("groupBox_multi_osd"))->isHidden());
}

void TestDeviceConfigNetns::loadFillsTheWidgets_data()
{
    // Camera 3 keeps the simulator's defaults: nothing is saved to it.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("expected");
    // Adds one row: the case name, the tab, the widget's name and what it must show.
    const auto row = [](const char* name, int tab, const char* widget, const QString& expected) {
        QTest::newRow(name) << tab << QString::fromLatin1(widget) << expected;
    };
    const int device = DeviceConfig::TabDevice;
    row("name", device, "lineEdit_device_name", "Camera-3");
    row("model", device, "lineEdit_device_model", "IPC-normal");
    row("manufacturer", device, "lineEdit_manufacturer", "CamSim");
    row("country", device, "lineEdit_country", "CN");
    row("city", device, "lineEdit_city", "Shenzhen");
    row("volume in", device, "spinBox_volume_input", "80");
    row("volume out", device, "spinBox_volume_output", "80");
    const int ptz = DeviceConfig::TabPtz;
    row("ptz direction", ptz, "comboBox_ptz_reverse", T("Public.Normal"));
    row("ptz x", ptz, "lineEdit_motor_x", "4096");
    row("ptz y", ptz, "lineEdit_motor_y", "1024");
    const int light = DeviceConfig::TabLight;
    row("light mode", light, "comboBox_light_mode", T("Public.IR"));
    row("light control", light, "comboBox_light_control", T("DeviceConfig.Auto"));
    row("light on", light, "timeEdit_light_on_time", "18:00:00");
    // The same widget as the row before: it holds 18:00:00 yet stays disabled, because the control
    // is Auto, and widgetRules enables the times only for index 3.
    row("light on, only when timed", light, "timeEdit_light_on_time", "<disabled>");
    row("light off", light, "timeEdit_light_off_time", "06:00:00");
    row("light brightness", light, "horizontalSlider_light_brightness", "80");
    row("light brightness number", light, "label_light_brightness_text", "80");
    const int image = DeviceConfig::TabImage;
    row("image channel", image, "comboBox_image_ch", T("Public.Channel") + " 1");
    row("mirror", image, "comboBox_mirror", T("DeviceConfig.Close"));
    row("sharpness", image, "horizontalSlider_sharpness", "50");
    row("sharpness number", image, "label_sharpness_text", "50");
    row("WDR", image, "comboBox_wdr_mode", T("DeviceConfig.Close"));
    // Three items, and the mode box's items come from this camera's reply.
    row("WDR offers TWDR", image, "comboBox_wdr_mode", "<items:3>");
    row("WDR level", image, "comboBox_wdr_level", T("DeviceConfig.Middle"));
    row("WDR level off", image, "comboBox_wdr_level", "<disabled>");
    row("3DNR", image, "comboBox_3dnr", T("DeviceConfig.Middle"));
    row("white balance", image, "comboBox_white_balance", T("DeviceConfig.Auto"));
    row("white balance gains hidden", image, "widget_white_balance_custom", "<hidden>");
    row("red gain", image, "spinBox_r", "128");
    row("scene", image, "comboBox_usage_scene", T("DeviceConfig.SceneExtremelyDark"));
    row("scene shown", image, "comboBox_usage_scene", "<shown>");
    row("backlight level", image, "comboBox_backlight_level", "5");
    row("target brightness", image, "horizontalSlider_target_brightness", "50");
    row("target brightness off", image, "horizontalSlider_target_brightness", "<disabled>");
    row("gain", image, "comboBox_agc", T("DeviceConfig.Middle"));
    row("shutter", image, "comboBox_shutter", "1/60(1/50)");
    row("light strategy", image, "label_receiving_light_strategy", T("DeviceConfig.ExposureLight"));
    row("light strategy items", image, "comboBox_receiving_light_strategy", "<items:2>");
    row("gamma", image, "comboBox_gamma", "CURVE_2_0");
    row("frequency", image, "comboBox_power_frequency", "50HZ");
    row("brightness", image, "horizontalSlider_brightness", "50");
    row("hue number", image, "label_hue_text", "50");
    const int encode = DeviceConfig::TabVideoEncode;
    row("main resolution", encode, "comboBox_resolution", "1920x1080");
    row("main frame rates", encode, "comboBox_fps", "<items:31>");
    // The main stream's frame-rate box has 31 items here, against 26 for 3840x2160 in
    // encodeTabSaves.
    row("main frame rate", encode, "comboBox_fps", "25");
    row("main encoder", encode, "comboBox_encode_type", "H.265");
    row("main profile hidden for H.265", encode, "comboBox_encode_level", "<hidden>");
    // Hidden for H.265 (the row before), yet it still holds the camera's profile.
    row("main profile", encode, "comboBox_encode_level", "High");
    row("main I-frames", encode, "lineEdit_i_frame_interval", "50");
    row("main bit-rate type", encode, "comboBox_bitrate_type", T("DeviceConfig.EncodeCBR"));
    row("main bit rate", encode, "comboBox_bitrate", "4mbps");
    row("main bit rates", encode, "comboBox_bitrate", "<items:7>");
    row("main custom bit rate off", encode, "spinBox_bitrate", "<disabled>");
    // The custom bit-rate spin box takes its limits from the camera's abilities even while it is
    // disabled.
    row("main custom bit rate range", encode, "spinBox_bitrate", "<range:512-8000>");
    row("main quality", encode, "comboBox_quality", T("DeviceConfig.Best"));
    row("main quality shown for index 0", encode, "comboBox_quality", "<shown>");
    row("sub resolution", encode, "comboBox_resolution_2", "640x360");
    row("sub frame rates", encode, "comboBox_fps_2", "<items:26>");
    row("sub frame rate", encode, "comboBox_fps_2", "15");
    row("sub profile", encode, "comboBox_encode_level_2", "Main");
    row("sub profile shown for H.264", encode, "comboBox_encode_level_2", "<shown>");
    row("sub bit-rate type", encode, "comboBox_bitrate_type_2", T("DeviceConfig.EncodeVBR"));
    row("sub quality hidden", encode, "comboBox_quality_2", "<hidden>");
    row("sub bit rate", encode, "comboBox_bitrate_2", "512kbps");
    row("sub custom bit rate range", encode, "spinBox_bitrate_2", "<range:128-1000>");
    const int osd = DeviceConfig::TabOsd;
    row("main font", osd, "comboBox_font_main", "36pt");
    row("sub font", osd, "comboBox_font_sub", "18pt");
    row("time shown", osd, "checkBox_time_osd", "checked");
    row("date format", osd, "comboBox_date_format", T("DeviceConfig.YMD"));
    row("hours", osd, "comboBox_time_format", T("DeviceConfig.Hour24"));
    row("time position", osd, "radioButton_time_left_top", "checked");
    row("title shown", osd, "checkBox_title_osd", "checked");
    row("title", osd, "lineEdit_first_title", "Camera-3");
    row("title position", osd, "radioButton_title_right_bottom", "checked");
    row("no multi-line group", osd, "groupBox_multi_osd", "<hidden>");
    row("no second title", osd, "lineEdit_second_title", "<hidden>");
    row("preview drawn", osd, "label_osd_preview", "<picture>");
    const int network = DeviceConfig::TabNetwork;
    row("static address", network, "radioButton_static_ip", "checked");
    row("no DHCP", network, "radioButton_dhcp", "unchecked");
    row("address", network, "lineEdit_ip", "192.168.77.13");
    row("address editable", network, "lineEdit_ip", "<enabled>");
    row("mask", network, "lineEdit_subnet_mask", "255.255.0.0");
    row("gateway", network, "lineEdit_gateway", "192.168.77.1");
    row("dns 1", network, "lineEdit_dns_1", "192.168.77.1");
    row("dns 2", network, "lineEdit_dns_2", "0.0.0.0");
    row("onvif", network, "checkBox_onvif", "checked");
    row("onvif timeout", network, "spinBox_onvif_timeout", "60");
    row("hik offered", network, "checkBox_hik", "<shown>");
    row("hik off", network, "checkBox_hik", "unchecked");
    // The link is built from the camera's address and port 80, with the translated link text
    // inside.
    row("browser link", network, "label_goto_browser",
        QStringLiteral("<a href=\"http://192.168.77.13:80/\" style=\"color: #ff0000; font-size:20px\">%1</a>")
            .arg(T("Tips.GotoBrowser")));
}

void TestDeviceConfigNetns::loadFillsTheWidgets()
{
    QFETCH(int, tab);
    QFETCH(QString, widget);
    QFETCH(QString, expected);
    // Rows are grouped by tab, so each tab is loaded once: a new tab deletes the old dialog, logs
    // in to camera 3 again and opens a fresh dialog on that tab.
    if (!m_loaded || m_loadedTab != tab) {
        delete m_loaded;
        QVERIFY(login(3));
        m_loaded = new DeviceConfig(nullptr, kModel);
        child<QTabWidget>(m_loaded, QStringLiteral("tabWidget"))->setCurrentIndex(tab);
        m_loadedTab = tab;
        QVERIFY(settle(m_loaded));
    }
    QWidget* target = child<QWidget>(m_loaded, widget);
    QVERIFY2(target, qPrintable(widget));
    if (expected == QLatin1String("<hidden>") || expected == QLatin1String("<shown>")) {
        QCOMPARE(target->isHidden(), expected == QLatin1String("<hidden>"));
    } else if (expected == QLatin1String("<enabled>") || expected == QLatin1String("<disabled>")) {
        QCOMPARE(target->isEnabled(), expected == QLatin1String("<enabled>"));
    } else if (expected.startsWith(QLatin1String("<items:"))) {
        // "<items:31>" loses its first seven characters and its closing bracket, leaving 31.
        QCOMPARE(qobject_cast<QComboBox*>(target)->count(), expected.mid(7).chopped(1).toInt());
    } else if (expected.startsWith(QLatin1String("<range:"))) {
        // "<range:512-8000>" becomes "512-8000", split into minimum 512 and maximum 8000.
        const QStringList range = expected.mid(7).chopped(1).split(QLatin1Char('-'));
        auto* spin = qobject_cast<QSpinBox*>(target);
        QCOMPARE(spin->minimum(), range.at(0).toInt());
        QCOMPARE(spin->maximum(), range.at(1).toInt());
    } else if (expected == QLatin1String("<picture>")) {
        // A null pixmap would mean the preview drew nothing.
        QVERIFY(!qobject_cast<QLabel*>(target)->pixmap(Qt::ReturnByValue).isNull());
    } else {
        QCOMPARE(shown(target), expected);
    }
}

void TestDeviceConfigNetns::channelBoxesReadTheirChannel_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<int>("type");
    QTest::newRow("image") << int(DeviceConfig::TabImage) << "comboBox_image_ch"
                           << "frmVideoParaEx" << 0;
    QTest::newRow("encoding") << int(DeviceConfig::TabVideoEncode) << "comboBox_video_encode_ch"
                              << "frmVideoCompressAbility" << 0;
    QTest::newRow("overlay") << int(DeviceConfig::TabOsd) << "comboBox_osd_ch"
                             << "frmSingleLineOSD" << 10;
}

// The first read goes to channel 1, and choosing channel 2 reads again for 2. Leaving the tab and
// coming back resets the box to channel 1 and reads channel 1 once more.
void TestDeviceConfigNetns::channelBoxesReadTheirChannel()
{
    QFETCH(int, tab);
    QFETCH(QString, box);
    QFETCH(QString, endpoint);
    QFETCH(int, type);
    DeviceConfig* dialog = open(0, tab);
    QVERIFY(dialog);
    QCOMPARE(bodies(0, endpoint, type).last().value(QStringLiteral("Ch")).toInt(), 1);
    auto* channel = child<QComboBox>(dialog, box);
    select(channel, 2);
    QVERIFY(settle(dialog));
    QCOMPARE(bodies(0, endpoint, type).last().value(QStringLiteral("Ch")).toInt(), 2);
    // Coming back to the tab starts again from channel 1.
    auto* tabs = child<QTabWidget>(dialog, QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(DeviceConfig::TabDevice);
    tabs->setCurrentIndex(tab);
    QVERIFY(settle(dialog));
    QCOMPARE(channel->currentData().toInt(), 1);
    QCOMPARE(bodies(0, endpoint, type).last().value(QStringLiteral("Ch")).toInt(), 1);
}

void TestDeviceConfigNetns::widgetRules()
{
    // Offline: every rule checked here is between widgets only, with no reply involved.
    DeviceServer::instance()->end_session();
    auto* dialog = new DeviceConfig(nullptr, kModel);
    m_dialogs.append(dialog);
    auto* control = child<QComboBox>(dialog, QStringLiteral("comboBox_light_control"));
    // The light times are enabled only for Timing, index 3; the other four modes disable them.
    for (int index = 0; index < control->count(); ++index) {
        control->setCurrentIndex(index);
        QCOMPARE(child<QTimeEdit>(dialog, QStringLiteral("timeEdit_light_on_time"))->isEnabled(), index == 3);
        QCOMPARE(child<QTimeEdit>(dialog, QStringLiteral("timeEdit_light_off_time"))->isEnabled(), index == 3);
    }
    auto* wdr = child<QComboBox>(dialog, QStringLiteral("comboBox_wdr_mode"));
    wdr->setCurrentIndex(1);
    QVERIFY(child<QComboBox>(dialog, QStringLiteral("comboBox_wdr_level"))->isEnabled());
    wdr->setCurrentIndex(0);
    QVERIFY(!child<QComboBox>(dialog, QStringLiteral("comboBox_wdr_level"))->isEnabled());
    auto* whiteBalance = child<QComboBox>(dialog, QStringLiteral("comboBox_white_balance"));
    // The custom gain fields show only for index 1, Custom.
    for (int index = 0; index < whiteBalance->count(); ++index) {
        whiteBalance->setCurrentIndex(index);
        QCOMPARE(child<QWidget>(dialog, QStringLiteral("widget_white_balance_custom"))->isHidden(), index != 1);
    }
    auto* backlight = child<QComboBox>(dialog, QStringLiteral("comboBox_backlight_mode"));
    // Ending on index 0 checks that going back to off disables the two controls again, not only
    // that they start disabled.
    for (int index : {1, 2, 0}) {
        backlight->setCurrentIndex(index);
        QCOMPARE(child<QComboBox>(dialog, QStringLiteral("comboBox_backlight_level"))->isEnabled(), index != 0);
        QCOMPARE(child<QSlider>(dialog, QStringLiteral("horizontalSlider_target_brightness"))->isEnabled(), index != 0);
    }
    // Each slider's number label follows its value; 37 is a value none of them shows by default
    // here.
    const std::pair<const char*, const char*> sliders[] = {
        {"horizontalSlider_light_brightness", "label_light_brightness_text"},
        {"horizontalSlider_sharpness", "label_sharpness_text"},
        {"horizontalSlider_target_brightness", "label_target_brightness_text"},
        {"horizontalSlider_brightness", "label_brightness_text"},
        {"horizontalSlider_contrast", "label_contrast_text"},
        {"horizontalSlider_saturation", "label_saturation_text"},
        {"horizontalSlider_hue", "label_hue_text"}};
    for (const auto& slider : sliders) {
        child<QSlider>(dialog, QString::fromLatin1(slider.first))->setValue(37);
        QCOMPARE(child<QLabel>(dialog, QString::fromLatin1(slider.second))->text(), QStringLiteral("37"));
    }
    auto* dhcp = child<QRadioButton>(dialog, QStringLiteral("radioButton_dhcp"));
    // Both directions: DHCP disables address, mask and gateway, and static addressing enables them
    // again.
    for (bool on : {true, false}) {
        if (on)
            dhcp->setChecked(true);
        else
            child<QRadioButton>(dialog, QStringLiteral("radioButton_static_ip"))->setChecked(true);
        for (const char* edit : {"lineEdit_ip", "lineEdit_subnet_mask", "lineEdit_gateway"})
            QCOMPARE(child<QLineEdit>(dialog, QString::fromLatin1(edit))->isEnabled(), !on);
        // The DNS servers stay editable under DHCP.
        QVERIFY(child<QLineEdit>(dialog, QStringLiteral("lineEdit_dns_1"))->isEnabled());
    }
}

void TestDeviceConfigNetns::deviceTabSaves_data()
{
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("volumeIn");
    QTest::addColumn<int>("volumeOut");
    QTest::newRow("with a logo") << true << "Line-7" << 35 << 65;
    QTest::newRow("empty logo path sends no Web") << false << "Line-8" << 20 << 90;
}

void TestDeviceConfigNetns::deviceTabSaves()
{
    QFETCH(bool, logo);
    QFETCH(QString, name);
    QFETCH(int, volumeIn);
    QFETCH(int, volumeOut);
    DeviceConfig* dialog = open(0, DeviceConfig::TabDevice);
    QVERIFY(dialog);
    // One half-transparent pixel in an otherwise plain picture. Both the picture and what the
    // camera receives go through the same RGB32 conversion, so the comparison holds whatever that
    // conversion makes of the pixel.
    QImage picture(5, 3, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    picture.setPixel(4, 2, qRgba(255, 0, 0, 128));
    const QString path = m_dir.filePath(QStringLiteral("logo.bmp"));
    // The BMP file is saved from the RGB32 copy; the dialog is expected to send it on as PNG.
    QVERIFY(picture.convertToFormat(QImage::Format_RGB32).save(path, "BMP"));
    const QJsonObject info{
        {"DeviceName", name}, {"DeviceModel", "LS-1"}, {"Manufacturer", "Acme"}, {"Country", "DE"}, {"City", "Berlin"}};
    // DeviceName and DeviceModel have their own edit names. The other keys map to lineEdit_ plus
    // the lower-case key, e.g. Country to lineEdit_country.
    for (const QString& key : info.keys()) {
        const QString edit = key == QLatin1String("DeviceName")    ? "lineEdit_device_name"
                             : key == QLatin1String("DeviceModel") ? "lineEdit_device_model"
                                                                   : "lineEdit_" + key.toLower();
        child<QLineEdit>(dialog, edit)->setText(info.value(key).toString());
    }
    // An empty logo path must leave Web out of TestPara entirely, as the second row checks.
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_logo"))->setText(logo ? path : QString());
    child<QSpinBox>(dialog, QStringLiteral("spinBox_volume_input"))->setValue(volumeIn);
    child<QSpinBox>(dialog, QStringLiteral("spinBox_volume_output"))->setValue(volumeOut);
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabDevice), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));

    // The LockCfg selector picks the identity write among frmProductTest requests. TestPara must
    // hold DeviceInfo, plus Web only when a logo was given.
    const QJsonObject para = lastData(0, QStringLiteral("frmProductTest"), 1, QStringLiteral("LockCfg"))
                                 .value(QStringLiteral("TestPara"))
                                 .toObject();
    QCOMPARE(para.value(QStringLiteral("DeviceInfo")).toObject(), info);
    QCOMPARE(para.keys(), logo ? QStringList({"DeviceInfo", "Web"}) : QStringList({"DeviceInfo"}));
    if (logo) {
        QImage sent;
        const QString base64 = para.value(QStringLiteral("Web")).toObject().value(QStringLiteral("Logo")).toString();
        // AbortOnBase64DecodingErrors makes malformed Base64 fail the load instead of decoding
        // part of it.
        QVERIFY(sent.loadFromData(QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors),
                                  "PNG"));
        QCOMPARE(sent.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
    }
    QCOMPARE(lastData(0, QStringLiteral("frmAudioPara"), 1),
             QJsonObject({{"AudioInVol", volumeIn}, {"AudioOutVol", volumeOut}}));
    // The volumes are written after the identity: the later request has the higher position in the
    // log.
    QVERIFY(lastPosition(0, QStringLiteral("frmAudioPara"), 1) > lastPosition(0, QStringLiteral("frmProductTest"), 1));

    // The camera now reports what was saved.
    DeviceConfig* again = open(0, DeviceConfig::TabDevice);
    QVERIFY(again);
    QCOMPARE(child<QLineEdit>(again, QStringLiteral("lineEdit_device_name"))->text(), name);
    QCOMPARE(child<QLineEdit>(again, QStringLiteral("lineEdit_city"))->text(), QStringLiteral("Berlin"));
    QCOMPARE(child<QSpinBox>(again, QStringLiteral("spinBox_volume_input"))->value(), volumeIn);
    QCOMPARE(child<QSpinBox>(again, QStringLiteral("spinBox_volume_output"))->value(), volumeOut);
}

void TestDeviceConfigNetns::ptzTabSaves()
{
    DeviceConfig* dialog = open(0, DeviceConfig::TabPtz);
    QVERIFY(dialog);
    // Data 3 is the third item, "reverse left-right", not index 3, and the camera must get
    // ReverseMove 3.
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_ptz_reverse")), 3);
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_motor_x"))->setText(QStringLiteral("2000"));
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_motor_y"))->setText(QStringLiteral("900"));
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabPtz), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));
    // The whole Data is compared, so the PTZ save sends TestPara with Ptz only, no DeviceInfo.
    QCOMPARE(
        lastData(0, QStringLiteral("frmProductTest"), 1, QStringLiteral("LockCfg")),
        QJsonObject({{"TestType", "LockCfg"},
                     {"TestPara",
                      QJsonObject{{"Ptz", QJsonObject{{"ReverseMove", 3}, {"XMaxStep", 2000}, {"YMaxStep", 900}}}}}}));

    DeviceConfig* again = open(0, DeviceConfig::TabPtz);
    QVERIFY(again);
    QCOMPARE(child<QComboBox>(again, QStringLiteral("comboBox_ptz_reverse"))->currentData().toInt(), 3);
    QCOMPARE(child<QLineEdit>(again, QStringLiteral("lineEdit_motor_x"))->text(), QStringLiteral("2000"));
    QCOMPARE(child<QLineEdit>(again, QStringLiteral("lineEdit_motor_y"))->text(), QStringLiteral("900"));
}

void TestDeviceConfigNetns::lightTabSaves()
{
    DeviceConfig* dialog = open(0, DeviceConfig::TabLight);
    QVERIFY(dialog);
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_light_mode")), QStringLiteral("Warm"));
    // Index 3, Timing, the only mode that enables the two time edits.
    child<QComboBox>(dialog, QStringLiteral("comboBox_light_control"))->setCurrentIndex(3);
    child<QTimeEdit>(dialog, QStringLiteral("timeEdit_light_on_time"))->setTime(QTime(19, 30, 15));
    child<QTimeEdit>(dialog, QStringLiteral("timeEdit_light_off_time"))->setTime(QTime(5, 45, 0));
    child<QSlider>(dialog, QStringLiteral("horizontalSlider_light_brightness"))->setValue(33);
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabLight), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));
    QCOMPARE(bodies(0, QStringLiteral("frmIotLightCfg"), 1).last().value(QStringLiteral("Ch")).toInt(), 1);
    // Times go out as seconds since midnight: 19:30:15 is 68400 + 1800 + 15 = 70215, and 05:45:00
    // is 18000 + 2700 = 20700.
    QCOMPARE(lastData(0, QStringLiteral("frmIotLightCfg"), 1), QJsonObject({{"Mode", "Warm"},
                                                                            {"Control", 3},
                                                                            {"LightOnTime", 19 * 3600 + 30 * 60 + 15},
                                                                            {"LightOffTime", 5 * 3600 + 45 * 60},
                                                                            {"Brightness", 33}}));

    DeviceConfig* again = open(0, DeviceConfig::TabLight);
    QVERIFY(again);
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_light_mode"))), T("Public.WARM"));
    QCOMPARE(shown(child<QTimeEdit>(again, QStringLiteral("timeEdit_light_on_time"))), QStringLiteral("19:30:15"));
    QVERIFY(child<QTimeEdit>(again, QStringLiteral("timeEdit_light_on_time"))->isEnabled());
    QCOMPARE(shown(child<QLabel>(again, QStringLiteral("label_light_brightness_text"))), QStringLiteral("33"));
}

void TestDeviceConfigNetns::imageTabSaves()
{
    DeviceConfig* dialog = open(0, DeviceConfig::TabImage);
    QVERIFY(dialog);
    const auto box = [dialog](const char* name) { return child<QComboBox>(dialog, QString::fromLatin1(name)); };
    const auto slider = [dialog](const char* name) { return child<QSlider>(dialog, QString::fromLatin1(name)); };
    box("comboBox_mirror")->setCurrentIndex(3);
    slider("horizontalSlider_sharpness")->setValue(70);
    // Chosen by data, so it holds only because camera 0 offers data 1 in its mode list.
    select(box("comboBox_wdr_mode"), 1); // TWDR, offered by this camera
    select(box("comboBox_wdr_level"), 3);
    box("comboBox_3dnr")->setCurrentIndex(4);
    box("comboBox_defogging")->setCurrentIndex(1);
    box("comboBox_slow_shutter")->setCurrentIndex(1);
    // Choosing Custom must show the gain fields before they are set.
    select(box("comboBox_white_balance"), QStringLiteral("Custom"));
    QVERIFY(!child<QWidget>(dialog, QStringLiteral("widget_white_balance_custom"))->isHidden());
    child<QSpinBox>(dialog, QStringLiteral("spinBox_r"))->setValue(10);
    child<QSpinBox>(dialog, QStringLiteral("spinBox_g"))->setValue(20);
    child<QSpinBox>(dialog, QStringLiteral("spinBox_b"))->setValue(30);
    box("comboBox_ircut_trig")->setCurrentIndex(1);
    select(box("comboBox_usage_scene"), 2);
    box("comboBox_backlight_mode")->setCurrentIndex(2);
    select(box("comboBox_backlight_level"), 7);
    slider("horizontalSlider_target_brightness")->setValue(66);
    box("comboBox_ae")->setCurrentIndex(1);
    box("comboBox_agc")->setCurrentIndex(4);
    // The shutter is chosen by text; the camera must get its data, 41, as ShutterMode.
    selectText(box("comboBox_shutter"), QStringLiteral("1/4000"));
    box("comboBox_receiving_light_strategy")->setCurrentIndex(1);
    box("comboBox_gamma")->setCurrentIndex(3);
    box("comboBox_power_frequency")->setCurrentIndex(2);
    slider("horizontalSlider_brightness")->setValue(11);
    slider("horizontalSlider_contrast")->setValue(22);
    slider("horizontalSlider_saturation")->setValue(33);
    slider("horizontalSlider_hue")->setValue(44);
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabImage), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));

    // The picture effect goes out as its own write, with only the four sliders inside.
    QCOMPARE(lastData(0, QStringLiteral("frmVideoEffect"), 1),
             QJsonObject({{"VideoEffect",
                           QJsonObject{{"Brightness", 11}, {"Contrast", 22}, {"Saturation", 33}, {"Hue", 44}}}}));
    const QJsonObject expected{
        {"MinorMode", 3},
        {"SharpnessLevel", 70},
        {"WdrType", 1},
        {"WDMode", 3},
        {"NRTfode", 4},
        {"Defog", 1},
        {"AutoSlowShutter", 1},
        {"WhiteBalance", QJsonObject{{"Mode", "Custom"}, {"Gain", QJsonObject{{"R", 10}, {"G", 20}, {"B", 30}}}}},
        {"DayNightMode", QJsonObject{{"ircutOutTrig", 1}}},
        {"Scene", 2},
        {"LightCorrectMode", 2},
        {"LightCorrectLevel", 7},
        {"AECompensation", QJsonObject{{"Level", 66}}},
        {"AeRouteMode", 1},
        {"GainMode", 4},
        {"ShutterMode", 41},
        {"ExposureLight", QJsonObject{{"Mode", 1}}},
        {"GammaMode", 3},
        {"FreqMode", 2}};
    // Compared in full, so the image write carries exactly these keys, each widget under its own
    // key.
    QCOMPARE(lastData(0, QStringLiteral("frmVideoParaEx"), 1), expected);
    QCOMPARE(bodies(0, QStringLiteral("frmVideoParaEx"), 1).last().value(QStringLiteral("Ch")).toInt(), 1);
    // The image parameters follow the picture effect.
    QVERIFY(lastPosition(0, QStringLiteral("frmVideoParaEx"), 1) >
            lastPosition(0, QStringLiteral("frmVideoEffect"), 1));

    DeviceConfig* again = open(0, DeviceConfig::TabImage);
    QVERIFY(again);
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_wdr_mode"))), T("DeviceConfig.TWDR"));
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_shutter"))), QStringLiteral("1/4000"));
    QCOMPARE(shown(child<QSpinBox>(again, QStringLiteral("spinBox_g"))), QStringLiteral("20"));
    QCOMPARE(shown(child<QLabel>(again, QStringLiteral("label_hue_text"))), QStringLiteral("44"));
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_usage_scene"))), T("DeviceConfig.SceneShimmer"));
}

void TestDeviceConfigNetns::encodeTabSaves()
{
    DeviceConfig* dialog = open(0, DeviceConfig::TabVideoEncode);
    QVERIFY(dialog);
    const auto box = [dialog](const char* name) { return child<QComboBox>(dialog, QString::fromLatin1(name)); };
    // Index 1 is the complex stream, shown as ComplexStream when the tab is opened again.
    box("comboBox_stream_type")->setCurrentIndex(1);
    // 3840x2160 runs at 25 at most: the box lists 1 to 25 and keeps 25.
    selectText(box("comboBox_resolution"), QStringLiteral("3840x2160"));
    // 26 items, the rates 1 to 25 plus a last one; the property maxFps holds 25.
    QCOMPARE(box("comboBox_fps")->count(), 26);
    QCOMPARE(box("comboBox_fps")->currentText(), QStringLiteral("25"));
    QCOMPARE(box("comboBox_fps")->property("maxFps").toInt(), 25);
    // The last item is the full frame rate.
    box("comboBox_fps")->setCurrentIndex(box("comboBox_fps")->count() - 1);
    QCOMPARE(box("comboBox_fps")->currentText(), T("DeviceConfig.EncodeFull"));
    // Full rate stays full rate through another resolution change.
    selectText(box("comboBox_resolution"), QStringLiteral("2560x1440"));
    QCOMPARE(box("comboBox_fps")->currentText(), T("DeviceConfig.EncodeFull"));
    selectText(box("comboBox_resolution"), QStringLiteral("3840x2160"));
    selectText(box("comboBox_encode_type"), QStringLiteral("H.264"));
    QVERIFY(!box("comboBox_encode_level")->isHidden());
    // The profile box is visible for H.264, unlike the H.265 case of the load table.
    selectText(box("comboBox_encode_level"), QStringLiteral("Baseline"));
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_i_frame_interval"))->setText(QStringLiteral("60"));
    // Bit-rate type index 1 hides the quality box.
    box("comboBox_bitrate_type")->setCurrentIndex(1);
    QVERIFY(box("comboBox_quality")->isHidden());
    auto* custom = child<QSpinBox>(dialog, QStringLiteral("spinBox_bitrate"));
    QVERIFY(!custom->isEnabled());
    // Data -1 is the custom bit rate, the only choice that enables the spin box.
    select(box("comboBox_bitrate"), -1);
    QVERIFY(custom->isEnabled());
    custom->setValue(3000);
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabVideoEncode), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));

    // Selector "0" is the main stream. Full rate goes out as VideoFrameRate 0, and the custom
    // choice as VideoBitrate -1 with the spin box's 3000 in Bit.
    QCOMPARE(lastData(0, QStringLiteral("frmVideoIPCSetPara"), 1, QStringLiteral("0")),
             QJsonObject({{"AbilityType", 0},
                          {"StreamType", 1},
                          {"Resolution", 17},
                          {"VideoFrameRate", 0},
                          {"VideoEncType", 0},
                          {"VideoH264Profile", 0},
                          {"IFrameInterval", 60},
                          {"BitrateType", 1},
                          {"VideoBitrate", -1},
                          {"Bit", 3000},
                          {"PicQuality", 0}}));
    // The sub stream went out unchanged, after the main stream was accepted.
    QCOMPARE(lastData(0, QStringLiteral("frmVideoIPCSetPara"), 1, QStringLiteral("1")),
             QJsonObject({{"AbilityType", 1},
                          {"StreamType", 0},
                          {"Resolution", 3},
                          {"VideoFrameRate", 15},
                          {"VideoEncType", 0},
                          {"VideoH264Profile", 1},
                          {"IFrameInterval", 30},
                          {"BitrateType", 1},
                          {"VideoBitrate", 512},
                          {"PicQuality", 1}}));
    // The second-to-last write is the main stream's, so the main stream went first and the sub
    // stream after it.
    const QVector<QJsonObject> sent = bodies(0, QStringLiteral("frmVideoIPCSetPara"), 1);
    QCOMPARE(sent.at(sent.size() - 2).value(QStringLiteral("Data")).toObject().value("AbilityType").toInt(), 0);

    DeviceConfig* again = open(0, DeviceConfig::TabVideoEncode);
    QVERIFY(again);
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_resolution"))), QStringLiteral("3840x2160"));
    // Full rate and the custom bit rate survive a re-read; the custom value comes back into the
    // spin box.
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_fps"))), T("DeviceConfig.EncodeFull"));
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_bitrate"))), T("DeviceConfig.Custom"));
    QCOMPARE(shown(child<QSpinBox>(again, QStringLiteral("spinBox_bitrate"))), QStringLiteral("3000"));
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_stream_type"))), T("DeviceConfig.ComplexStream"));
}

void TestDeviceConfigNetns::osdTabSaves()
{
    DeviceConfig* dialog = open(0, DeviceConfig::TabOsd);
    QVERIFY(dialog);
    // Camera 0 answers the multi-line read, so the group shows.
    QVERIFY(!child<QGroupBox>(dialog, QStringLiteral("groupBox_multi_osd"))->isHidden());
    // The same values set into the widgets below; the library's own Data for them is what the
    // dialog must send. Locations number the corners 1 left top, 2 right top, 3 left bottom, 4
    // right bottom, so timeLocation 2 pairs with the right-top button.
    PUBLIC_SingleLineOsd single;
    single.timeEnabled = true;
    single.dateFormat = 1;
    single.hourFormat = 1;
    single.timeLocation = 2;
    single.titleEnabled = true;
    single.title = QStringLiteral("Gate 7 北门");
    single.titleLocation = 3;
    single.mainFontSize = 20;
    single.subFontSize = 10;
    PUBLIC_MultiLineOsd multi;
    multi.enabled = true;
    // The empty middle line must survive the round trip, as the re-read checks.
    multi.text = QStringLiteral("A\n\nB");
    multi.location = 4;
    multi.mainFontSize = 20;
    multi.subFontSize = 10;

    child<QCheckBox>(dialog, QStringLiteral("checkBox_time_osd"))->setChecked(single.timeEnabled);
    child<QComboBox>(dialog, QStringLiteral("comboBox_date_format"))->setCurrentIndex(single.dateFormat);
    child<QComboBox>(dialog, QStringLiteral("comboBox_time_format"))->setCurrentIndex(single.hourFormat);
    child<QRadioButton>(dialog, QStringLiteral("radioButton_time_right_top"))->setChecked(true);
    child<QCheckBox>(dialog, QStringLiteral("checkBox_title_osd"))->setChecked(single.titleEnabled);
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_first_title"))->setText(single.title);
    child<QRadioButton>(dialog, QStringLiteral("radioButton_title_left_bottom"))->setChecked(true);
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_font_main")), single.mainFontSize);
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_font_sub")), single.subFontSize);
    child<QCheckBox>(dialog, QStringLiteral("checkBox_multi_osd"))->setChecked(multi.enabled);
    child<QPlainTextEdit>(dialog, QStringLiteral("plainTextEdit_multi_osd"))->setPlainText(multi.text);
    child<QRadioButton>(dialog, QStringLiteral("radioButton_multi_right_bottom"))->setChecked(true);

    // Only when LS_SCREENSHOT_DIR is set: the dialog is shown at 960x680 or larger, grabbed to a
    // PNG and hidden again.
    if (!qEnvironmentVariableIsEmpty("LS_SCREENSHOT_DIR")) {
        dialog->resize(dialog->sizeHint().expandedTo(QSize(960, 680)));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QString file = QDir(qEnvironmentVariable("LS_SCREENSHOT_DIR")).filePath("deviceconfig-osd.png");
        QVERIFY(dialog->grab().save(file, "PNG"));
        dialog->hide();
    }

    const int singleBefore = bodies(0, QStringLiteral("frmSingleLineOSD"), 11).size();
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabOsd), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));
    // Exactly one single-line write for one click.
    QCOMPARE(bodies(0, QStringLiteral("frmSingleLineOSD"), 11).size(), singleBefore + 1);
    const QJsonObject sentSingle = lastData(0, QStringLiteral("frmSingleLineOSD"), 11);
    QCOMPARE(sentSingle, PUBLIC_SingleLineOsdData(single).to_object());
    QCOMPARE(lastData(0, QStringLiteral("frmMultiLineOSD"), 11), PUBLIC_MultiLineOsdData(multi).to_object());
    // The multi-line write follows the single-line one.
    QVERIFY(lastPosition(0, QStringLiteral("frmMultiLineOSD"), 11) >
            lastPosition(0, QStringLiteral("frmSingleLineOSD"), 11));

    // The preview is the main-stream lattice that went out.
    const QJsonObject main =
        sentSingle.value(QStringLiteral("OSDLattice")).toObject().value(QStringLiteral("Main")).toObject();
    const int width = main.value(QStringLiteral("Width")).toInt();
    const int height = main.value(QStringLiteral("Height")).toInt();
    QVERIFY(width > 0 && height > 0);
    // The preview must equal the decoded lattice dot for dot, and match its size.
    const QImage sentImage = decodedLattice(main);
    QVERIFY(litDots(sentImage) > 0);
    const QImage preview = child<QLabel>(dialog, QStringLiteral("label_osd_preview"))
                               ->pixmap(Qt::ReturnByValue)
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(preview.size(), QSize(width, height));
    QCOMPARE(preview, sentImage);
    // The zoomed preview is three times as large: a 100 x 24 lattice gives 300 x 72.
    QCOMPARE(child<QLabel>(dialog, QStringLiteral("label_osd_preview_zoom"))->pixmap(Qt::ReturnByValue).size(),
             QSize(width * 3, height * 3));

    DeviceConfig* again = open(0, DeviceConfig::TabOsd);
    QVERIFY(again);
    QCOMPARE(shown(child<QLineEdit>(again, QStringLiteral("lineEdit_first_title"))), single.title);
    QCOMPARE(shown(child<QRadioButton>(again, QStringLiteral("radioButton_title_left_bottom"))),
             QStringLiteral("checked"));
    // Font data 20 comes back as the item "24pt".
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_font_main"))), QStringLiteral("24pt"));
    QCOMPARE(shown(child<QComboBox>(again, QStringLiteral("comboBox_time_format"))), T("DeviceConfig.Hour12"));
    QCOMPARE(shown(child<QCheckBox>(again, QStringLiteral("checkBox_multi_osd"))), QStringLiteral("checked"));
    QCOMPARE(child<QPlainTextEdit>(again, QStringLiteral("plainTextEdit_multi_osd"))->toPlainText(), multi.text);
    QCOMPARE(shown(child<QRadioButton>(again, QStringLiteral("radioButton_multi_right_bottom"))),
             QStringLiteral("checked"));
}

void TestDeviceConfigNetns::osdPreviewShowsWhatIsSent_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("short title") << "Gate 7" << 20 << true;
    // An empty title gives no lattice, a null preview and an empty info line.
    QTest::newRow("empty title") << "" << 20 << false;
    // More than the camera's 10240 bytes at the largest size: sent empty.
    QTest::newRow("too long at 60pt") << QString(60, QLatin1Char('W')) << 50 << false;
}

void TestDeviceConfigNetns::osdPreviewShowsWhatIsSent()
{
    QFETCH(QString, title);
    QFETCH(int, fontSize);
    QFETCH(bool, drawn);
    // Offline: the preview must follow the edits alone, with no camera reply.
    DeviceServer::instance()->end_session();
    auto* dialog = new DeviceConfig(nullptr, kModel);
    m_dialogs.append(dialog);
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_font_main")), fontSize);
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_first_title"))->setText(title);
    PUBLIC_SingleLineOsd osd;
    osd.title = title;
    osd.mainFontSize = fontSize;
    osd.subFontSize = 10;
    const QJsonObject main = PUBLIC_SingleLineOsdData(osd)
                                 .to_object()
                                 .value(QStringLiteral("OSDLattice"))
                                 .toObject()
                                 .value(QStringLiteral("Main"))
                                 .toObject();
    // Checks the fixture rows against the library first: drawn rows have bytes, the others none.
    QCOMPARE(main.value(QStringLiteral("BytesLength")).toInt() > 0, drawn);
    const QPixmap preview = child<QLabel>(dialog, QStringLiteral("label_osd_preview"))->pixmap(Qt::ReturnByValue);
    const QString info = child<QLabel>(dialog, QStringLiteral("label_osd_preview_info"))->text();
    if (drawn) {
        const QImage sent = decodedLattice(main);
        QVERIFY(litDots(sent) > 0);
        QCOMPARE(preview.toImage().convertToFormat(QImage::Format_RGB32), sent);
        // The info line reads "WIDTH x HEIGHT" of the lattice sent.
        QCOMPARE(info, QStringLiteral("%1 x %2")
                           .arg(main.value(QStringLiteral("Width")).toInt())
                           .arg(main.value(QStringLiteral("Height")).toInt()));
    } else {
        QVERIFY(preview.isNull());
        QCOMPARE(info, title.isEmpty() ? QString() : T("DeviceConfig.OsdPreviewNothing"));
    }
}

void TestDeviceConfigNetns::osdReplyRules_data()
{
    // Before the reply: both overlays on, time at 3 (bottom left), title at 4.
    QTest::addColumn<QJsonObject>("osd");
    QTest::addColumn<bool>("timeOn");
    QTest::addColumn<bool>("titleOn");
    QTest::addColumn<int>("timePosition");
    QTest::addColumn<int>("titlePosition");
    // Rows give the reply's values and the expected state. Only the number 1 switches an overlay
    // on. Any other value present, 0, 2 or true, switches it off. An absent key keeps the state.
    // Positions 1 to 4 move the button, while 0 or an absent key keeps it.
    QTest::newRow("1 switches on, positions move")
        << QJsonObject{{"EnableDateOSD", 1}, {"Enable", 1}, {"TimeLocation", 2}, {"ChanNameLocation", 1}} << true
        << true << 2 << 1;
    QTest::newRow("only 1 switches on") << QJsonObject{{"EnableDateOSD", 2}, {"Enable", true}} << false << false << 3
                                        << 4;
    QTest::newRow("0 switches off, position 0 keeps")
        << QJsonObject{{"EnableDateOSD", 0}, {"Enable", 0}, {"TimeLocation", 0}, {"ChanNameLocation", 0}} << false
        << false << 3 << 4;
    QTest::newRow("absent keys keep everything") << QJsonObject{{"Text", "x"}} << true << true << 3 << 4;
}

void TestDeviceConfigNetns::osdReplyRules()
{
    QFETCH(QJsonObject, osd);
    QFETCH(bool, timeOn);
    QFETCH(bool, titleOn);
    QFETCH(int, timePosition);
    QFETCH(int, titlePosition);
    // The slot is called directly with a crafted reply, so no camera is involved.
    DeviceServer::instance()->end_session();
    auto* dialog = new DeviceConfig(nullptr, kModel);
    m_dialogs.append(dialog);
    child<QCheckBox>(dialog, QStringLiteral("checkBox_time_osd"))->setChecked(true);
    child<QCheckBox>(dialog, QStringLiteral("checkBox_title_osd"))->setChecked(true);
    child<QRadioButton>(dialog, QStringLiteral("radioButton_time_left_bottom"))->setChecked(true);
    child<QRadioButton>(dialog, QStringLiteral("radioButton_title_right_bottom"))->setChecked(true);
    // The reply nests the overlay under OSDLattice.
    dialog->slot_get_singleline_osd(QJsonObject{{"OSDLattice", osd}});
    QCOMPARE(child<QCheckBox>(dialog, QStringLiteral("checkBox_time_osd"))->isChecked(), timeOn);
    QCOMPARE(child<QCheckBox>(dialog, QStringLiteral("checkBox_title_osd"))->isChecked(), titleOn);
    const char* const corners[] = {"left_top", "right_top", "left_bottom", "right_bottom"};
    QVERIFY(
        child<QRadioButton>(dialog, QStringLiteral("radioButton_time_%1").arg(corners[timePosition - 1]))->isChecked());
    QVERIFY(child<QRadioButton>(dialog, QStringLiteral("radioButton_title_%1").arg(corners[titlePosition - 1]))
                ->isChecked());
}

void TestDeviceConfigNetns::iotOsdSaves()
{
    // Counted before opening, so the check at the end covers both the read and the save: an IoT
    // dialog never writes the single-line overlay.
    const int singleBefore = bodies(0, QStringLiteral("frmSingleLineOSD"), 11).size();
    DeviceConfig* dialog = open(0, DeviceConfig::TabOsd, QStringLiteral("IPC-IOTWIFI"));
    QVERIFY(dialog);
    // Camera 0's IoT group, read instead of the single- and multi-line ones.
    QCOMPARE(shown(child<QLineEdit>(dialog, QStringLiteral("lineEdit_first_title"))), QStringLiteral("Camera-0"));
    QCOMPARE(shown(child<QComboBox>(dialog, QStringLiteral("comboBox_font_main"))), QStringLiteral("36pt"));
    QCOMPARE(shown(child<QRadioButton>(dialog, QStringLiteral("radioButton_title_right_bottom"))),
             QStringLiteral("checked"));
    // Corner numbers as elsewhere: timeLocation 4 pairs with right_bottom, and titleLocation 1
    // with left_top.
    PUBLIC_IotOsd osd;
    osd.mainFontSize = 40;
    osd.subFontSize = 15;
    osd.dateFormat = 2;
    osd.timeLocation = 4;
    osd.firstTitle = QStringLiteral("North");
    osd.secondTitle = QStringLiteral("Door 2");
    osd.titleLocation = 1;
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_font_main")), osd.mainFontSize);
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_font_sub")), osd.subFontSize);
    child<QComboBox>(dialog, QStringLiteral("comboBox_date_format"))->setCurrentIndex(osd.dateFormat);
    child<QRadioButton>(dialog, QStringLiteral("radioButton_time_right_bottom"))->setChecked(true);
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_first_title"))->setText(osd.firstTitle);
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_second_title"))->setText(osd.secondTitle);
    child<QRadioButton>(dialog, QStringLiteral("radioButton_title_left_top"))->setChecked(true);
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabOsd), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));
    // The IoT write must equal what the library builds from the same values.
    QCOMPARE(lastData(0, QStringLiteral("frmIotOsdCfg"), 1), PUBLIC_IotOsdData(osd).to_object());
    QCOMPARE(bodies(0, QStringLiteral("frmSingleLineOSD"), 11).size(), singleBefore);
}

void TestDeviceConfigNetns::networkTabSaves()
{
    DeviceConfig* dialog = open(0, DeviceConfig::TabNetwork);
    QVERIFY(dialog);
    // The reply kept for the save is the one the camera sent, keys the tab
    // does not show included.
    const QJsonObject reply = dialog->network_reply();
    // Mac is a key the tab does not show; keeping it shows the whole reply was kept.
    QVERIFY(reply.contains(QStringLiteral("Mac")));
    const QVector<QJsonObject> reads = CamsimLog::requests(0, QStringLiteral("frmNetworkSettings"));
    QCOMPARE(reply, QJsonDocument::fromJson(reads.last().value(QStringLiteral("reply")).toString().toUtf8())
                        .object()
                        .value(QStringLiteral("Data"))
                        .toObject());
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_dns_2"))->setText(QStringLiteral("192.168.77.2"));
    child<QCheckBox>(dialog, QStringLiteral("checkBox_onvif"))->setChecked(false);
    child<QSpinBox>(dialog, QStringLiteral("spinBox_onvif_timeout"))->setValue(90);
    child<QCheckBox>(dialog, QStringLiteral("checkBox_hik"))->setChecked(true);
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabNetwork), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));

    // The save must send the kept reply back with only the changed DNS server replaced, so keys
    // the tab does not show go back unchanged.
    QJsonObject expected = reply;
    expected.insert(QStringLiteral("DnsServer2IpAddr"), QStringLiteral("192.168.77.2"));
    QCOMPARE(lastData(0, QStringLiteral("frmNetworkSettings"), 1), expected);
    // An unticked ONVIF box goes out as adaptiveIp 0, with the timeout beside it.
    QCOMPARE(lastData(0, QStringLiteral("frmOnvifPara"), 1), QJsonObject({{"adaptiveIp", 0}, {"Timeout", 90}}));
    QCOMPARE(lastData(0, QStringLiteral("frmThirdPartyProtocols"), 1),
             QJsonObject({{"HK", QJsonObject{{"Enable", 1}}}}));
    // Each of the three writes names channel 1.
    for (const char* endpoint : {"frmNetworkSettings", "frmOnvifPara", "frmThirdPartyProtocols"})
        QCOMPARE(bodies(0, QString::fromLatin1(endpoint), 1).last().value(QStringLiteral("Ch")).toInt(), 1);

    DeviceConfig* again = open(0, DeviceConfig::TabNetwork);
    QVERIFY(again);
    QCOMPARE(shown(child<QLineEdit>(again, QStringLiteral("lineEdit_dns_2"))), QStringLiteral("192.168.77.2"));
    QCOMPARE(shown(child<QCheckBox>(again, QStringLiteral("checkBox_onvif"))), QStringLiteral("unchecked"));
    QCOMPARE(shown(child<QSpinBox>(again, QStringLiteral("spinBox_onvif_timeout"))), QStringLiteral("90"));
    QCOMPARE(shown(child<QCheckBox>(again, QStringLiteral("checkBox_hik"))), QStringLiteral("checked"));
}

namespace {
// What a failure case does to the tab before its save.
enum class Change
{
    Nothing,
    // Used only with a camera that reports static addressing, which the case checks first.
    DhcpOn,
    NewAddress,
    MultiLineText,
};
} // namespace
// QTest::addColumn<Change> needs Change declared as a metatype.
Q_DECLARE_METATYPE(Change)

void TestDeviceConfigNetns::saveMessages_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("tab");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("message"); // empty: no message at all
    // "ENDPOINT:TYPE" written once by the save, and not at all.
    QTest::addColumn<QStringList>("sent");
    // The two lists are checked after the save: each sent item must be written exactly once, each
    // notSent item not at all.
    QTest::addColumn<QStringList>("notSent");
    const QString iot = QStringLiteral("IPC-IOTWIFI");
    // An identity refusal still sends the volumes; the message names the device information.
    QTest::newRow("device info refused") << 1 << kModel << int(DeviceConfig::TabDevice) << Change::Nothing
                                         << T("DeviceConfig.DeviceInfo") + T("Public.SetFail")
                                         << QStringList{"frmProductTest:1", "frmAudioPara:1"} << QStringList();
    QTest::newRow("volumes refused") << 2 << kModel << int(DeviceConfig::TabDevice) << Change::Nothing
                                     << T("Public.SetFail") << QStringList{"frmProductTest:1", "frmAudioPara:1"}
                                     << QStringList();
    // A PTZ save writes only the identity endpoint, never the volumes.
    QTest::newRow("PTZ refused") << 1 << kModel << int(DeviceConfig::TabPtz) << Change::Nothing
                                 << T("DeviceConfig.PtzConfig") + T("Public.SetFail") << QStringList{"frmProductTest:1"}
                                 << QStringList{"frmAudioPara:1"};
    QTest::newRow("light refused") << 1 << kModel << int(DeviceConfig::TabLight) << Change::Nothing
                                   << T("Public.SetFail") << QStringList{"frmIotLightCfg:1"} << QStringList();
    QTest::newRow("picture effect refused")
        << 1 << kModel << int(DeviceConfig::TabImage) << Change::Nothing << T("Public.SetFail")
        << QStringList{"frmVideoEffect:1", "frmVideoParaEx:1"} << QStringList();
    QTest::newRow("image parameters refused")
        << 2 << kModel << int(DeviceConfig::TabImage) << Change::Nothing << T("Public.SetFail")
        << QStringList{"frmVideoEffect:1", "frmVideoParaEx:1"} << QStringList();
    // The main stream is refused, so the sub stream is never sent, and the one write seen is the
    // main stream's.
    QTest::newRow("main stream refused") << 1 << kModel << int(DeviceConfig::TabVideoEncode) << Change::Nothing
                                         << T("Public.SetFail") + T("DeviceConfig.MainStream")
                                         << QStringList{"frmVideoIPCSetPara:1"} << QStringList();
    // Sent is empty because both streams write the same item, twice in all, and a list checked for
    // exactly one write cannot hold it.
    QTest::newRow("sub stream refused") << 2 << kModel << int(DeviceConfig::TabVideoEncode) << Change::Nothing
                                        << T("Public.SetFail") + T("DeviceConfig.SubStream") << QStringList()
                                        << QStringList();
    QTest::newRow("title refused") << 1 << kModel << int(DeviceConfig::TabOsd) << Change::Nothing
                                   << T("Public.SetFail") + T("DeviceConfig.TitleOSD")
                                   << QStringList{"frmSingleLineOSD:11"} << QStringList{"frmMultiLineOSD:11"};
    QTest::newRow("multi-line refused") << 2 << kModel << int(DeviceConfig::TabOsd) << Change::MultiLineText
                                        << T("Public.SetFail") + T("DeviceConfig.MultiOSD")
                                        << QStringList{"frmSingleLineOSD:11", "frmMultiLineOSD:11"} << QStringList();
    // Camera 3 does not answer the multi-line read, so the group stays hidden and the save writes
    // the single line only, with success.
    QTest::newRow("no multi-line group") << 3 << kModel << int(DeviceConfig::TabOsd) << Change::Nothing
                                         << T("Public.SetSuccess") << QStringList{"frmSingleLineOSD:11"}
                                         << QStringList{"frmMultiLineOSD:11"};
    QTest::newRow("IoT overlay refused") << 1 << iot << int(DeviceConfig::TabOsd) << Change::Nothing
                                         << T("Public.SetFail") << QStringList{"frmIotOsdCfg:1"}
                                         << QStringList{"frmSingleLineOSD:11"};
    // Camera 4 refuses its own address without a message. ONVIF is still written, but the
    // third-party write is not.
    QTest::newRow("same address refused: silent")
        << 4 << kModel << int(DeviceConfig::TabNetwork) << Change::Nothing << QString()
        << QStringList{"frmNetworkSettings:1", "frmOnvifPara:1"} << QStringList{"frmThirdPartyProtocols:1"};
    // With DHCP switched on, the third-party write still goes out after the refusal.
    QTest::newRow("DHCP switched on, refused")
        << 5 << kModel << int(DeviceConfig::TabNetwork) << Change::DhcpOn << T("Tips.SetNetworkTips")
        << QStringList{"frmNetworkSettings:1", "frmThirdPartyProtocols:1"} << QStringList();
    QTest::newRow("new address, refused")
        << 6 << kModel << int(DeviceConfig::TabNetwork) << Change::NewAddress << T("Tips.SetNetworkTips")
        << QStringList{"frmNetworkSettings:1"} << QStringList();
}

void TestDeviceConfigNetns::saveMessages()
{
    QFETCH(int, camera);
    QFETCH(QString, model);
    QFETCH(int, tab);
    QFETCH(Change, change);
    QFETCH(QString, message);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, notSent);
    DeviceConfig* dialog = open(camera, tab, model);
    QVERIFY(dialog);
    switch (change) {
    case Change::Nothing:
        break;
    case Change::DhcpOn:
        QVERIFY(child<QRadioButton>(dialog, QStringLiteral("radioButton_static_ip"))->isChecked());
        child<QRadioButton>(dialog, QStringLiteral("radioButton_dhcp"))->setChecked(true);
        break;
    case Change::NewAddress:
        child<QLineEdit>(dialog, QStringLiteral("lineEdit_ip"))->setText(QStringLiteral("192.168.77.99"));
        break;
    case Change::MultiLineText:
        // The camera has the group: its read was answered.
        QVERIFY(!child<QGroupBox>(dialog, QStringLiteral("groupBox_multi_osd"))->isHidden());
        child<QPlainTextEdit>(dialog, QStringLiteral("plainTextEdit_multi_osd"))->setPlainText("one\ntwo");
        break;
    }
    // Same count as written(), for this row's camera.
    const auto count = [camera](const QString& item) {
        return bodies(camera, item.section(QLatin1Char(':'), 0, 0), item.section(QLatin1Char(':'), 1).toInt()).size();
    };
    // Counts are taken before the click, since earlier cases may have written the same items.
    QMap<QString, int> before;
    for (const QString& item : sent + notSent)
        before.insert(item, count(item));

    QTest::mouseClick(saveButton(dialog, tab), Qt::LeftButton);
    if (message.isEmpty()) {
        // Every answer is in and handed over; still no box.
        QTRY_VERIFY_WITH_TIMEOUT(count(sent.first()) > before.value(sent.first()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
        QCoreApplication::processEvents();
        QVERIFY(!visibleHint(dialog));
    } else {
        QCOMPARE(nextMessage(dialog), message);
    }
    for (const QString& item : sent)
        QVERIFY2(count(item) == before.value(item) + 1, qPrintable(item));
    for (const QString& item : notSent)
        QVERIFY2(count(item) == before.value(item), qPrintable(item));
}

void TestDeviceConfigNetns::saveGoesToItsCameraOnly_data()
{
    QTest::addColumn<int>("tab");
    for (int tab = DeviceConfig::TabDevice; tab <= DeviceConfig::TabNetwork; ++tab)
        QTest::newRow(kSaveSlots[tab]) << tab;
}

// The dialog is current for camera 0 until the operator logs in to camera 10. A direct save must
// then report CameraGone, turn saving off and explain why in the status line. Switching tabs must
// read nothing from either camera.
void TestDeviceConfigNetns::saveGoesToItsCameraOnly()
{
    // Opened for camera 0; then the operator logs in to camera 10.
    QFETCH(int, tab);
    DeviceConfig* dialog = open(0, tab);
    QVERIFY(dialog);
    QVERIFY(dialog->camera_current());
    QVERIFY(saveButton(dialog, tab)->isEnabled());
    if (tab == DeviceConfig::TabNetwork)
        QCOMPARE(child<QLineEdit>(dialog, QStringLiteral("lineEdit_ip"))->text(), ipOf(0));
    // The log size before the login; camera 10 must get no dialog request after it.
    const int logPosition = CamsimLog::read().size();
    const int before = configRequests(0);
    QVERIFY(login(10));
    invokeSave(dialog, tab);
    QCOMPARE(nextMessage(dialog), T("DeviceConfig.CameraGone"));
    QVERIFY(!dialog->camera_current());
    // The dialog says why, and its saves stay off.
    QTRY_VERIFY(!saveButton(dialog, tab)->isEnabled());
    QCOMPARE(statusLabel(dialog)->text(), T("DeviceConfig.CameraGone"));
    QVERIFY(!statusLabel(dialog)->isHidden());
    // Coming back to a tab reads nothing from the other camera either.
    auto* tabs = child<QTabWidget>(dialog, QStringLiteral("tabWidget"));
    // Network when the case is on the device tab, otherwise device; either way a different tab,
    // whose reads must not start.
    tabs->setCurrentIndex(tab == DeviceConfig::TabDevice ? DeviceConfig::TabNetwork : DeviceConfig::TabDevice);
    QVERIFY(!dialog->loading());
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    QCOMPARE(configRequests(10, logPosition), 0);
    QCOMPARE(configRequests(0), before);
}

void TestDeviceConfigNetns::secondStepStaysWithItsCamera_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("first");  // held 3 s by camera 9
    QTest::addColumn<QString>("second"); // "ENDPOINT:TYPE" the second step writes
    QTest::addColumn<QString>("secondSelector");
    QTest::newRow("identity, then volumes") << int(DeviceConfig::TabDevice) << "frmProductTest"
                                            << "frmAudioPara:1" << QString();
    QTest::newRow("picture effect, then image") << int(DeviceConfig::TabImage) << "frmVideoEffect"
                                                << "frmVideoParaEx:1" << QString();
    QTest::newRow("main stream, then sub stream") << int(DeviceConfig::TabVideoEncode) << "frmVideoIPCSetPara"
                                                  << "frmVideoIPCSetPara:1"
                                                  << "1";
    QTest::newRow("single line, then multi-line") << int(DeviceConfig::TabOsd) << "frmSingleLineOSD"
                                                  << "frmMultiLineOSD:11" << QString();
}

// Camera 9 holds the first step of each save for 3 s, and the login to camera 10 happens during
// that hold. The first step reaches camera 9 once. The second step goes to neither camera, and the
// dialog reports CameraGone.
void TestDeviceConfigNetns::secondStepStaysWithItsCamera()
{
    QFETCH(int, tab);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, secondSelector);
    // The selector "1" of the encoding row counts only the sub-stream writes.
    DeviceConfig* dialog = open(9, tab);
    QVERIFY(dialog);
    const auto secondCount = [&](int camera) {
        return bodies(camera, second.section(QLatin1Char(':'), 0, 0), second.section(QLatin1Char(':'), 1).toInt(),
                      secondSelector)
            .size();
    };
    const int secondBefore = secondCount(9);
    const int firstBefore = CamsimLog::requests(9, first).size();
    const int logPosition = CamsimLog::read().size();
    QTest::mouseClick(saveButton(dialog, tab), Qt::LeftButton);
    // The first step is with camera 9 when the operator logs in to camera 10.
    QVERIFY(login(10));
    QCOMPARE(nextMessage(dialog), T("DeviceConfig.CameraGone"));
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    QCOMPARE(CamsimLog::requests(9, first).size(), firstBefore + 1);
    QCOMPARE(configRequests(10, logPosition), 0);
    QCOMPARE(secondCount(9), secondBefore);
}

// Camera 7 holds network requests, so the network tab is still reading after the switch. Save is
// off and the status shows ReadPending. A direct save gets the same message and writes nothing.
// Once the read settles, save is on and the status is empty.
void TestDeviceConfigNetns::saveWaitsForItsReads()
{
    // Camera 7 holds every network request for 1.5 s.
    QVERIFY(login(7));
    auto* dialog = new DeviceConfig(nullptr, kModel);
    m_dialogs.append(dialog);
    QVERIFY(settle(dialog));
    QVERIFY(saveButton(dialog, DeviceConfig::TabDevice)->isEnabled());
    const int before = written(7, QStringLiteral("frmNetworkSettings:1"));
    child<QTabWidget>(dialog, QStringLiteral("tabWidget"))->setCurrentIndex(DeviceConfig::TabNetwork);
    QVERIFY(dialog->loading());
    QVERIFY(!saveButton(dialog, DeviceConfig::TabNetwork)->isEnabled());
    QCOMPARE(statusLabel(dialog)->text(), T("DeviceConfig.ReadPending"));
    invokeSave(dialog, DeviceConfig::TabNetwork);
    QCOMPARE(nextMessage(dialog), T("DeviceConfig.ReadPending"));
    QVERIFY(settle(dialog));
    QVERIFY(saveButton(dialog, DeviceConfig::TabNetwork)->isEnabled());
    QVERIFY(statusLabel(dialog)->text().isEmpty());
    QCOMPARE(written(7, QStringLiteral("frmNetworkSettings:1")), before);
}

void TestDeviceConfigNetns::failedReadKeepsSaveOff_data()
{
    // Camera 11 refuses one read of each tab.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("notSent");
    QTest::newRow("device name") << int(DeviceConfig::TabDevice) << QStringList{"frmProductTest:1", "frmAudioPara:1"};
    QTest::newRow("PTZ limits") << int(DeviceConfig::TabPtz) << QStringList{"frmProductTest:1"};
    QTest::newRow("light") << int(DeviceConfig::TabLight) << QStringList{"frmIotLightCfg:1"};
    QTest::newRow("image parameters") << int(DeviceConfig::TabImage)
                                      << QStringList{"frmVideoEffect:1", "frmVideoParaEx:1"};
    QTest::newRow("main stream settings") << int(DeviceConfig::TabVideoEncode) << QStringList{"frmVideoIPCSetPara:1"};
    QTest::newRow("title") << int(DeviceConfig::TabOsd) << QStringList{"frmSingleLineOSD:11", "frmMultiLineOSD:11"};
    QTest::newRow("network") << int(DeviceConfig::TabNetwork)
                             << QStringList{"frmNetworkSettings:1", "frmOnvifPara:1", "frmThirdPartyProtocols:1"};
}

void TestDeviceConfigNetns::failedReadKeepsSaveOff()
{
    QFETCH(int, tab);
    QFETCH(QStringList, notSent);
    // Camera 11 refuses one read on every tab, so the save stays off and the status line explains
    // why.
    DeviceConfig* dialog = open(11, tab);
    QVERIFY(dialog);
    QVERIFY(!saveButton(dialog, tab)->isEnabled());
    QCOMPARE(statusLabel(dialog)->text(), T("DeviceConfig.ReadFailed"));
    QMap<QString, int> before;
    for (const QString& item : notSent)
        before.insert(item, written(11, item));
    // A click on a disabled button never reaches the slot; only the direct call does, so exactly
    // one message is expected.
    QTest::mouseClick(saveButton(dialog, tab), Qt::LeftButton);
    invokeSave(dialog, tab);
    QCOMPARE(nextMessage(dialog), T("DeviceConfig.ReadFailed"));
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    for (const QString& item : notSent)
        QVERIFY2(written(11, item) == before.value(item), qPrintable(item));
}

// The single-line write is held, and meanwhile the operator goes to channel 2 and types other
// text. The multi-line write that follows must still carry channel 1 and the text present at the
// click.
void TestDeviceConfigNetns::multiLineIsTakenAtTheClick()
{
    // Camera 9 holds the single-line overlay 3 s; meanwhile the operator
    // goes to channel 2.
    DeviceConfig* dialog = open(9, DeviceConfig::TabOsd);
    QVERIFY(dialog);
    QVERIFY(!child<QGroupBox>(dialog, QStringLiteral("groupBox_multi_osd"))->isHidden());
    const QString text = QStringLiteral("first channel\nline two");
    child<QCheckBox>(dialog, QStringLiteral("checkBox_multi_osd"))->setChecked(true);
    child<QPlainTextEdit>(dialog, QStringLiteral("plainTextEdit_multi_osd"))->setPlainText(text);
    const int before = bodies(9, QStringLiteral("frmMultiLineOSD"), 11).size();
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabOsd), Qt::LeftButton);
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_osd_ch")), 2);
    child<QPlainTextEdit>(dialog, QStringLiteral("plainTextEdit_multi_osd"))->setPlainText("typed later");
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));
    const QVector<QJsonObject> sent = bodies(9, QStringLiteral("frmMultiLineOSD"), 11);
    QCOMPARE(sent.size(), before + 1);
    QCOMPARE(sent.last().value(QStringLiteral("Ch")).toInt(), 1);
    QCOMPARE(sent.last().value(QStringLiteral("Data")).toObject().value(QStringLiteral("Text")).toString(), text);
    QCOMPARE(bodies(9, QStringLiteral("frmSingleLineOSD"), 11).last().value(QStringLiteral("Ch")).toInt(), 1);
}

void TestDeviceConfigNetns::staleEncodeAbilityIsDropped_data()
{
    QTest::addColumn<bool>("otherTab");
    QTest::newRow("another channel") << false;
    QTest::newRow("another tab") << true;
}

// Opens on the device tab, then switches to encoding, which starts the ability reads for channel
// 1.
void TestDeviceConfigNetns::staleEncodeAbilityIsDropped()
{
    QFETCH(bool, otherTab);
    DeviceConfig* dialog = open(0, DeviceConfig::TabDevice);
    QVERIFY(dialog);
    const QString ability = QStringLiteral("frmVideoCompressAbility");
    const QString settings = QStringLiteral("frmVideoIPCSetPara");
    const int abilityBefore = bodies(0, ability, 0).size();
    child<QTabWidget>(dialog, QStringLiteral("tabWidget"))->setCurrentIndex(DeviceConfig::TabVideoEncode);
    // Both ability answers arrive and are queued for the dialog while its
    // thread is busy: no events are served until the operator has moved on.
    QDeadlineTimer deadline(10000);
    // msleep blocks this thread, which is also the dialog's, so answers can only queue. The loop
    // ends when the simulator has logged both ability requests, or after 10 s.
    while (bodies(0, ability, 0).size() < abilityBefore + 2 && !deadline.hasExpired())
        QThread::msleep(20);
    QCOMPARE(bodies(0, ability, 0).size(), abilityBefore + 2);
    // A further half second for both answers to reach the event queue before the operator moves
    // on.
    QThread::msleep(500);
    const int settingsBefore = bodies(0, settings, 0).size();
    if (otherTab)
        child<QTabWidget>(dialog, QStringLiteral("tabWidget"))->setCurrentIndex(DeviceConfig::TabOsd);
    else
        select(child<QComboBox>(dialog, QStringLiteral("comboBox_video_encode_ch")), 2);
    // The queued channel-1 answers are served only now, after the channel or tab changed.
    QVERIFY(settle(dialog));
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    // Only channel 2's own abilities asked for its settings, once per stream.
    const QVector<QJsonObject> reads = bodies(0, settings, 0);
    // Another tab reads no settings. Another channel reads them twice, once per stream, and each
    // read names channel 2; a stale channel-1 ability would have added a read for channel 1.
    QCOMPARE(reads.size() - settingsBefore, otherTab ? 0 : 2);
    for (int i = settingsBefore; i < reads.size(); ++i)
        QCOMPARE(reads.at(i).value(QStringLiteral("Ch")).toInt(), 2);
}

void TestDeviceConfigNetns::imageReplyIsForgottenOnEachLoad()
{
    // The kept image reply is filled once the tab is read.
    DeviceConfig* dialog = open(0, DeviceConfig::TabImage);
    QVERIFY(dialog);
    QVERIFY(!dialog->image_reply().isEmpty());
    // Channel 2's capability answer may come before its image answer; then
    // it must not apply channel 1's.
    select(child<QComboBox>(dialog, QStringLiteral("comboBox_image_ch")), 2);
    // Choosing another channel clears the kept reply at once, before any answer for channel 2
    // arrives.
    QVERIFY(dialog->image_reply().isEmpty());
    QVERIFY(settle(dialog));
    QVERIFY(!dialog->image_reply().isEmpty());
    auto* tabs = child<QTabWidget>(dialog, QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(DeviceConfig::TabDevice);
    tabs->setCurrentIndex(DeviceConfig::TabImage);
    // Coming back to the tab clears it too.
    QVERIFY(dialog->image_reply().isEmpty());
    QVERIFY(settle(dialog));
}

void TestDeviceConfigNetns::switchesAreNumbersOrBooleans()
{
    // Camera 12 sends "UseDhcp" true and "HK" {"Supported": 1, "Enable": true}.
    DeviceConfig* dialog = open(12, DeviceConfig::TabNetwork);
    QVERIFY(dialog);
    // A boolean true UseDhcp selects DHCP and disables the address edit.
    QVERIFY(child<QRadioButton>(dialog, QStringLiteral("radioButton_dhcp"))->isChecked());
    QVERIFY(!child<QRadioButton>(dialog, QStringLiteral("radioButton_static_ip"))->isChecked());
    QVERIFY(!child<QLineEdit>(dialog, QStringLiteral("lineEdit_ip"))->isEnabled());
    QVERIFY(!child<QCheckBox>(dialog, QStringLiteral("checkBox_hik"))->isHidden());
    QVERIFY(child<QCheckBox>(dialog, QStringLiteral("checkBox_hik"))->isChecked());
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabNetwork), Qt::LeftButton);
    QCOMPARE(nextMessage(dialog), T("Public.SetSuccess"));
    // toInt(-1) gives 1 only for a JSON number; a boolean true sent back would read as -1.
    QCOMPARE(lastData(12, QStringLiteral("frmNetworkSettings"), 1).value(QStringLiteral("UseDhcp")).toInt(-1), 1);
    // The third-party switch goes back as the number 1 as well.
    QCOMPARE(lastData(12, QStringLiteral("frmThirdPartyProtocols"), 1),
             QJsonObject({{"HK", QJsonObject{{"Enable", 1}}}}));
}

void TestDeviceConfigNetns::networkAddressesAreIpv4_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    // Each row holds one malformed value for one field, and the row's catalogue key names that
    // field in the message.
    QTest::newRow("one number") << "lineEdit_ip"
                                << "10"
                                << "LineStation.IPAdress";
    QTest::newRow("three numbers") << "lineEdit_ip"
                                   << "192.168.1"
                                   << "LineStation.IPAdress";
    QTest::newRow("IPv6") << "lineEdit_ip"
                          << "fe80::1"
                          << "LineStation.IPAdress";
    QTest::newRow("above 255") << "lineEdit_subnet_mask"
                               << "255.255.256.0"
                               << "LineStation.NetMask";
    QTest::newRow("blank around it") << "lineEdit_gateway"
                                     << " 192.168.77.1"
                                     << "LineStation.Gateway";
    QTest::newRow("leading zero") << "lineEdit_dns_1"
                                  << "192.168.077.1"
                                  << "DeviceConfig.Dns1";
    QTest::newRow("empty") << "lineEdit_dns_2"
                           << ""
                           << "DeviceConfig.Dns2";
    QTest::newRow("five numbers") << "lineEdit_ip"
                                  << "192.168.77.10.1"
                                  << "LineStation.IPAdress";
}

void TestDeviceConfigNetns::networkAddressesAreIpv4()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, label);
    DeviceConfig* dialog = open(0, DeviceConfig::TabNetwork);
    QVERIFY(dialog);
    child<QLineEdit>(dialog, edit)->setText(text);
    const QStringList items{"frmNetworkSettings:1", "frmOnvifPara:1", "frmThirdPartyProtocols:1"};
    QMap<QString, int> before;
    for (const QString& item : items)
        before.insert(item, written(0, item));
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabNetwork), Qt::LeftButton);
    // The message carries the field's translated label; for "LineStation.NetMask", that text is
    // inserted by arg.
    QCOMPARE(nextMessage(dialog), T("DeviceConfig.InvalidIpv4").arg(T(qPrintable(label))));
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    // A malformed field stops all three writes, not only the first.
    for (const QString& item : items)
        QVERIFY2(written(0, item) == before.value(item), qPrintable(item));
}

void TestDeviceConfigNetns::hugeLogoIsRefusedUnread()
{
    DeviceConfig* dialog = open(0, DeviceConfig::TabDevice);
    QVERIFY(dialog);
    // A sparse file: large, yet nothing on disk.
    const QString path = m_dir.filePath(QStringLiteral("huge-logo.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Resizing makes the file one byte over kMaxFileBytes without writing data, so the check must
    // rely on the size alone.
    QVERIFY(file.resize(UploadFileReader::kMaxFileBytes + 1));
    file.close();
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_logo"))->setText(path);
    const int before = written(0, QStringLiteral("frmProductTest:1"));
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabDevice), Qt::LeftButton);
    // The message carries the number 8 via arg; save stays available afterwards.
    QCOMPARE(nextMessage(dialog), T("Hint.FileTooLarge").arg(8));
    QVERIFY(saveButton(dialog, DeviceConfig::TabDevice)->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    // The identity was not written either, so a logo that is too large stops the whole device
    // save.
    QCOMPARE(written(0, QStringLiteral("frmProductTest:1")), before);
}

void TestDeviceConfigNetns::logoIsEncodedOffTheWindowThread_data()
{
    QTest::addColumn<int>("blockMs");
    QTest::newRow("closed while encoding") << 0;
    // The window was busy: the encoded picture waits among its events when
    // the dialog is closed, and is handled before the dialog goes.
    QTest::newRow("closed with the result waiting") << 3000;
}

void TestDeviceConfigNetns::logoIsEncodedOffTheWindowThread()
{
    QFETCH(int, blockMs);
    DeviceConfig* dialog = open(0, DeviceConfig::TabDevice);
    QVERIFY(dialog);
    // Every pixel differs from its neighbours, so encoding the 1200 x 900 picture takes real work.
    QImage picture(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    }
    const QString path = m_dir.filePath(QStringLiteral("big-logo.bmp"));
    QVERIFY(picture.save(path, "BMP"));
    child<QLineEdit>(dialog, QStringLiteral("lineEdit_logo"))->setText(path);
    const int before = written(0, QStringLiteral("frmProductTest:1"));
    // The click returns before the picture is encoded; meanwhile the save
    // cannot be pressed again.
    QTest::mouseClick(saveButton(dialog, DeviceConfig::TabDevice), Qt::LeftButton);
    // Right after the click the button is off and nothing has been written: the encoding runs off
    // this thread.
    QVERIFY(!saveButton(dialog, DeviceConfig::TabDevice)->isEnabled());
    QCOMPARE(written(0, QStringLiteral("frmProductTest:1")), before);
    // Closed before the encoding's result is taken: it sends nothing.
    if (blockMs > 0)
        QThread::msleep(ulong(blockMs));
    // The dialog deletes itself on close; the QPointer turns null then, and m_dialogs' entry turns
    // null too.
    QPointer<DeviceConfig> closing(dialog);
    dialog->close();
    QTRY_VERIFY(closing.isNull());
    // Gives a late encoding result time to arrive, so any write it could trigger would show in the
    // final count.
    QTest::qWait(1500);
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    QCOMPARE(written(0, QStringLiteral("frmProductTest:1")), before);
}

void TestDeviceConfigNetns::guardDropsLateAndStaleAnswers()
{
    // Traced: load 1 starts two reads and delivers one (pending 1, received 1). Load 2 drops the
    // other, pending 0, and refuses load 1's delivery. Its read counts, while a late start for
    // load 1 does not, so pending is 1. deliver() then reaches the owner (received 2). After
    // detach, nothing does.
    Dummy owner;
    ReplyGuard<Dummy> guard(&owner);
    const auto post = [](Dummy* d) { ++d->received; };
    const quint64 first = guard.next_load();
    guard.begin_read(first);
    guard.begin_read(first);
    QCOMPARE(guard.pending_reads(), 2);
    QVERIFY(guard.deliver_read(first, post));
    QCOMPARE(guard.pending_reads(), 1);
    // A newer load drops what is still on its way for the older one.
    const quint64 second = guard.next_load();
    QCOMPARE(guard.pending_reads(), 0);
    QVERIFY(!guard.deliver_read(first, post));
    guard.begin_read(second);
    guard.begin_read(first); // a late start for the old load does not count
    QCOMPARE(guard.pending_reads(), 1);
    QVERIFY(guard.deliver(post));
    QCOMPARE(owner.received, 2);
    // Once the owner is gone nothing reaches it.
    guard.detach();
    QVERIFY(!guard.deliver_read(second, post));
    QVERIFY(!guard.deliver(post));
    QCOMPARE(owner.received, 2);
}

void TestDeviceConfigNetns::replyAfterCloseIsDropped_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("closed while the tab loads") << false;
    QTest::newRow("closed while the save is on its way") << true;
}

void TestDeviceConfigNetns::replyAfterCloseIsDropped()
{
    // Camera 7 holds every network request for 1.5 s.
    QFETCH(bool, saving);
    // Camera 7 holds each network request for 1.5 s, so the answer comes after the close.
    QVERIFY(login(7));
    // Type 0 is the tab's read, type 1 the save's write.
    const int type = saving ? 1 : 0;
    const int before = bodies(7, QStringLiteral("frmNetworkSettings"), type).size();
    QPointer<DeviceConfig> dialog = new DeviceConfig(nullptr, kModel);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    child<QTabWidget>(dialog, QStringLiteral("tabWidget"))->setCurrentIndex(DeviceConfig::TabNetwork);
    QVERIFY(dialog->loading());
    if (saving) {
        // The save waits for the tab's read; then the camera holds the save.
        QVERIFY(settle(dialog));
        // The camera's own address, so the save does not move the camera.
        child<QLineEdit>(dialog, QStringLiteral("lineEdit_ip"))->setText(ipOf(7));
        QTest::mouseClick(saveButton(dialog, DeviceConfig::TabNetwork), Qt::LeftButton);
        // Right after the click, the held save is on its way.
        QVERIFY(SenseConnection::instance()->requests_in_flight() > 0);
    }
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
    // The request reached camera 7, so an answer to it really came after the close.
    QTRY_COMPARE_WITH_TIMEOUT(bodies(7, QStringLiteral("frmNetworkSettings"), type).size(), before + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(SenseConnection::instance()->requests_in_flight(), 0, 10000);
    QCoreApplication::processEvents();
    // Nothing was left to show the answers in.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<Hint*>(top) || !top->isVisible(), "a message box outlived its dialog");
}

void TestDeviceConfigNetns::windowButtonOpensTheDialog()
{
    // The window finds camera 8 by its search, logs in by a double-click and
    // opens the dialog for the model the camera announced.
    auto* window = new LineStation;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* button = window->findChild<QPushButton*>(QStringLiteral("btn_modify_device_config"));
    QVERIFY(button->isEnabled());
    // Without a camera the button opens nothing.
    window->slot_click_device_config_modify();
    QVERIFY(window->findChildren<DeviceConfig*>().isEmpty());

    auto* table = window->findChild<QTableWidget*>(QStringLiteral("tableWidget_searchdevice"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn_searchdevice")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), kCameras, 6000);
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        // Column 2 holds the address; the row for camera 8 is the one to log in to.
        if (table->item(r, 2)->text() == ipOf(8))
            row = r;
    }
    QVERIFY(row >= 0);
    // Waits until the table takes clicks again before clicking.
    QTRY_VERIFY_WITH_TIMEOUT(table->isEnabled(), 8000);
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    // A click selects the row, and the double-click on the same cell logs in.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY_WITH_TIMEOUT(window->manual_testing(), 15000);

    bool opened = false;
    bool iot = false;
    QString title;
    // Registered before the click, since the dialog runs modally and the click returns only after
    // the handler closes it. The handler records what the dialog was opened as.
    answer_modal<DeviceConfig>([&](DeviceConfig* dialog) {
        opened = true;
        iot = dialog->iot();
        title = dialog->windowTitle();
        dialog->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(opened);
    QVERIFY(iot); // the announced sub-type is "IPC-IOTWIFI"
    QCOMPARE(title, T("TestItems.ModifyDeviceConfig"));
    // The closed dialog has deleted itself.
    QTRY_VERIFY(window->findChildren<DeviceConfig*>().isEmpty());
    delete window;
}

int main(int argc, char** argv)
{
    // The overlay font mapping is read when fontconfig starts.
    AppPaths::useBundledFontConfig(QStringLiteral(LS_SOURCE_DIR));
    // A full QApplication, since the cases create widgets and main windows.
    QApplication app(argc, argv);
    TestDeviceConfigNetns test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_deviceconfig_netns.moc"

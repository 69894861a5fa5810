// The motor, configuration package and alarm sound dialogs against simulated
// cameras at 192.168.77.(10+i) (admin/admin123); camera 1 refuses uploads and
// audio (see smalldialogs.cmake).
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "deviceserver.h"
#include "motorcfg.h"
#include "public_translate.h"
#include "upgradeconfig.h"
#include "uploadaudiofile.h"
#include "uploadfilereader.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Drives the motor, configuration package and alarm sound dialogs by calling their confirm or
// upload slots after logging in to a simulated camera, then reads what that camera recorded from
// CamsimLog. login blocks until the DeviceServer callback reports a status, lastData parses the
// body of a camera's most recent request to an endpoint, and writeFile puts fixture files into the
// directory shared by all test functions. initTestCase must run first: it loads the English
// catalogue into gLanguageJson, so T() returns the same texts the dialogs show as tips.
// cleanupTestCase releases the DeviceServer instance after every row has run.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// Returns true only if the camera answers within 10 s and the status it reports is 0; a timeout or
// any non-zero status gives false.
bool login(int camera)
{
    LoginTarget target;
    target.ip = QStringLiteral("192.168.77.%1").arg(10 + camera);
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    // -1 means no reply yet, so the wait can tell it apart from any reported status. The
    // shared_ptr is captured by value and stays alive even if the callback runs after this
    // function has returned on timeout.
    auto status = std::make_shared<QAtomicInt>(-1);
    DeviceServer::instance()->login(target, [status](int s, QJsonObject) { status->storeRelease(s); });
    return QTest::qWaitFor([&] { return status->loadAcquire() >= 0; }, 10000) && status->loadAcquire() == 0;
}

// The "Data" of the last request of a camera to an endpoint.
QJsonObject lastData(int camera, const QString& endpoint)
{
    const QVector<QJsonObject> requests = CamsimLog::requests(camera, endpoint);
    if (requests.isEmpty())
        return QJsonObject();
    // The logged "body" is the request's JSON text. A body that does not parse as an object yields
    // an empty object, so every lookup below falls back to its default.
    const QJsonObject body =
        QJsonDocument::fromJson(requests.last().value(QStringLiteral("body")).toString().toUtf8()).object();
    return body.value(QStringLiteral("Data")).toObject();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // An open failure or a short write returns an empty path rather than a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}
} // namespace

class TestSmallDialogsNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void motorStepsAreSent_data();
    void motorStepsAreSent();
    void configPackageIsUploaded_data();
    void configPackageIsUploaded();
    void configPackageNeedsAFile();
    void alarmSoundIsSent_data();
    void alarmSoundIsSent();
    void alarmSoundFileProblems_data();
    void alarmSoundFileProblems();

private:
    // One directory serves every row, so a file written under the same name by a later row
    // replaces the earlier one.
    QTemporaryDir m_dir;
};

void TestSmallDialogsNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Tip comparisons against T() only match because the dialogs read the same gLanguageJson.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

void TestSmallDialogsNetns::cleanupTestCase()
{
    DeviceServer::release();
}

void TestSmallDialogsNetns::motorStepsAreSent_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    // Both fields are left untouched, so the dialog sends its initial "0" and 0 is expected for
    // both axes.
    QTest::newRow("left at 0") << QString() << QString();
    QTest::newRow("typed") << "1200"
                           << "800";
}

void TestSmallDialogsNetns::motorStepsAreSent()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QVERIFY(login(0));
    // Counting first makes the check independent of requests left by earlier rows: exactly one new
    // MotorCfg request must appear.
    const int before = CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("MotorCfg")).size();
    // QPointer clears itself when the dialog is deleted, which is how its closing is observed
    // below.
    QPointer<MotorCfg> dialog = new MotorCfg;
    auto* xEdit = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_x_max_step"));
    auto* yEdit = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_y_max_step"));
    QCOMPARE(xEdit->text(), QStringLiteral("0"));
    QCOMPARE(yEdit->text(), QStringLiteral("0"));
    if (!x.isEmpty()) {
        xEdit->setText(x);
        yEdit->setText(y);
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_confirm")), Qt::LeftButton);
    // It closes at once, without waiting for the camera.
    QTRY_VERIFY(dialog.isNull());
    QTRY_COMPARE(CamsimLog::requests(0, QStringLiteral("frmProductTest"), QStringLiteral("MotorCfg")).size(),
                 before + 1);
    const QJsonObject para = lastData(0, QStringLiteral("frmProductTest")).value(QStringLiteral("TestPara")).toObject();
    // toInt(-1) makes a missing key fail the comparison instead of passing as 0. For the "typed"
    // row this expects 1200 and 800.
    QCOMPARE(para.value(QStringLiteral("XMaxStep")).toInt(-1), x.isEmpty() ? 0 : x.toInt());
    QCOMPARE(para.value(QStringLiteral("YMaxStep")).toInt(-1), y.isEmpty() ? 0 : y.toInt());
}

void TestSmallDialogsNetns::configPackageIsUploaded_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << 0 << false << true;
    QTest::newRow("locked") << 0 << true << true;
    QTest::newRow("refused") << 1 << false << false;
}

void TestSmallDialogsNetns::configPackageIsUploaded()
{
    QFETCH(int, camera);
    QFETCH(bool, lock);
    QFETCH(bool, accepted);
    QVERIFY(login(camera));
    // A 2048-byte file of 'C' bytes stands in for a configuration package.
    const QString path = writeFile(m_dir, QStringLiteral("ABCD_line3.tgz"), QByteArray(2048, 'C'));
    QPointer<UpgradeConfig> dialog = new UpgradeConfig;
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_file"))->setText(path);
    dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_lock"))->setChecked(lock);
    // The slot is called directly, and its result is checked on the very next line, so the test
    // expects the upload to have finished when the call returns.
    dialog->slot_click_upgrade();
    if (accepted) {
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Collects every "upload" entry this camera logged. Only the last one is checked, because
        // earlier rows on camera 0 leave their uploads in the log.
        const QVector<QJsonObject> uploads = [&] {
            QVector<QJsonObject> found;
            for (const QJsonObject& entry : CamsimLog::read()) {
                if (entry.value(QStringLiteral("camera")).toInt(-1) == camera &&
                    entry.value(QStringLiteral("endpoint")).toString() == QLatin1String("upload"))
                    found.append(entry);
            }
            return found;
        }();
        QVERIFY(!uploads.isEmpty());
        const QString param =
            uploads.last().value(QStringLiteral("upload")).toObject().value(QStringLiteral("param")).toString();
        // Only the locked row adds LockedParam 1 to the upload parameters.
        QCOMPARE(param, lock ? QStringLiteral(R"({"uploadType":"Config","LockedParam":1})")
                             : QStringLiteral(R"({"uploadType":"Config"})"));
    } else {
        QCOMPARE(dialog->tip(), T("Hint.UpgradeConfigFailded"));
        QVERIFY(dialog->result() != QDialog::Accepted);
        // In the refused case the dialog is deleted here explicitly.
        delete dialog;
    }
}

void TestSmallDialogsNetns::configPackageNeedsAFile()
{
    UpgradeConfig dialog;
    // The dialog lives on the stack, so it must not delete itself when it closes.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    // No file path was entered, so the dialog must stop with the missing-file tip.
    dialog.slot_click_upgrade();
    QCOMPARE(dialog.tip(), T("Hint.ConfigFileNull"));
}

void TestSmallDialogsNetns::alarmSoundIsSent_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("iot");
    QTest::newRow("other model") << "gundome" << false;
    QTest::newRow("IoT model") << "IPC-IOTWIFI-2" << true;
    // Only the upper-case spelling marks the IoT sound upload.
    QTest::newRow("lower-case iotwifi") << "ipc-iotwifi-2" << false;
}

void TestSmallDialogsNetns::alarmSoundIsSent()
{
    QFETCH(QString, model);
    QFETCH(bool, iot);
    QVERIFY(login(0));
    // 304 bytes: a "RIFF" tag followed by 300 bytes of 0x11.
    const QByteArray wav = QByteArray("RIFF") + QByteArray(300, '\x11');
    const QString path = writeFile(m_dir, QStringLiteral("door.bell.wav"), wav);
    // The model string given here decides which endpoint the sound is sent to, as the rows show.
    QPointer<UploadAudioFile> dialog = new UploadAudioFile(nullptr, model);
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_file"))->setText(path);
    dialog->slot_click_upload();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    if (iot) {
        // The IoT endpoint carries the sound as base64 text alongside its MD5 as lower-case hex.
        const QJsonObject data = lastData(0, QStringLiteral("frmIotSetCustomAudio"));
        QCOMPARE(data.value(QStringLiteral("UploadType")).toInt(), 1);
        QCOMPARE(data.value(QStringLiteral("AudioDataType")).toInt(), 1);
        QCOMPARE(data.value(QStringLiteral("AudioData")).toString(), QString::fromLatin1(wav.toBase64()));
        QCOMPARE(data.value(QStringLiteral("AudioDataMd5")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(wav, QCryptographicHash::Md5).toHex()));
    } else {
        const QJsonArray resList =
            lastData(0, QStringLiteral("frmAudioAlarmCfg")).value(QStringLiteral("ResList")).toArray();
        QCOMPARE(resList.size(), 1);
        const QJsonObject entry = resList.first().toObject();
        // The ordinary endpoint sends a list holding one entry, and that entry must carry id 8.
        QCOMPARE(entry.value(QStringLiteral("Id")).toInt(), 8);
        // Without its folder and its extension.
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("door.bell"));
        QCOMPARE(entry.value(QStringLiteral("AudioDataType")).toInt(), 1);
        QCOMPARE(entry.value(QStringLiteral("AudioData")).toString(), QString::fromLatin1(wav.toBase64()));
    }
}

void TestSmallDialogsNetns::alarmSoundFileProblems_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tip");
    QTest::newRow("no file chosen") << 0 << QString() << T("Hint.ConfigFileNull");
    QTest::newRow("file gone") << 0 << "missing.wav" << T("Hint.FileOpenFailed");
    QTest::newRow("camera refuses") << 1 << "bell.wav" << T("Hint.UploadAudioFailed");
    // Refused before it is read, let alone sent.
    QTest::newRow("larger than a camera takes") << 0 << "huge.wav" << T("Hint.FileTooLarge").arg(8);
}

void TestSmallDialogsNetns::alarmSoundFileProblems()
{
    QFETCH(int, camera);
    QFETCH(QString, file);
    QFETCH(QString, tip);
    QVERIFY(login(camera));
    QString path;
    // The missing file is never created, so only its path is set.
    if (file == QLatin1String("missing.wav")) {
        path = m_dir.filePath(file);
    } else if (file == QLatin1String("huge.wav")) {
        // Sparse: large, yet nothing on disk.
        path = writeFile(m_dir, file, QByteArray("RIFF0000"));
        // One byte past kMaxFileBytes, the smallest size the dialog has to refuse.
        QVERIFY(QFile::resize(path, UploadFileReader::kMaxFileBytes + 1));
    } else if (!file.isEmpty()) {
        path = writeFile(m_dir, file, QByteArray("RIFF0000"));
    }
    // Counted before the upload so that the check below can show no new request was sent.
    const int sent = CamsimLog::requests(camera, QStringLiteral("frmAudioAlarmCfg")).size();
    UploadAudioFile dialog(nullptr, QStringLiteral("normal"));
    // On the stack, as above, so deletion on close stays off.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_file"))->setText(path);
    dialog.slot_click_upload();
    QCOMPARE(dialog.tip(), tip);
    QVERIFY(dialog.result() != QDialog::Accepted);
    // On camera 1 the request is sent and then refused, so only that row may add a request to the
    // log.
    if (file != QLatin1String("bell.wav"))
        QCOMPARE(CamsimLog::requests(camera, QStringLiteral("frmAudioAlarmCfg")).size(), sent);
}

QTEST_MAIN(TestSmallDialogsNetns)
#include "test_smalldialogs_netns.moc"

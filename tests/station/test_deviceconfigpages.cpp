// The device configuration dialog's logic without widgets: the IPv4 check,
// the network tab's requests and messages, the reads a save needs and the
// size-checked reading of files for the camera.
#include "configpagereads.h"
#include "configtarget.h"
#include "configvalue.h"
#include "networksettingsform.h"
#include "public_ipv4.h"
#include "public_translate.h"
#include "uploadfilereader.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Looks a key up through the same PUBLIC_Translate the code under test uses, so expectations
// follow the loaded catalogue instead of repeating its English.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// Every field is a valid dotted address. Tests copy this set and break one field, so a failure can
// point at only that field; dhcp is left as Values has it.
NetworkSettingsForm::Values staticValues()
{
    NetworkSettingsForm::Values values;
    values.ip = QStringLiteral("192.168.1.20");
    values.mask = QStringLiteral("255.255.255.0");
    values.gateway = QStringLiteral("192.168.1.1");
    values.dns1 = QStringLiteral("192.168.1.1");
    values.dns2 = QStringLiteral("0.0.0.0");
    return values;
}
} // namespace

// QtTest runs initTestCase before the first test slot, then each private slot in the order
// declared here.
class TestDeviceConfigPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ipv4_data();
    void ipv4();
    void flags_data();
    void flags();
    void networkRequests();
    void invalidAddressNamesTheField();
    void networkReplyText_data();
    void networkReplyText();
    void readsDecideTheSave();
    void noCameraNoTarget();
    void fileReading();
};

// Loads the English catalogue into gLanguageJson before any test runs. T() and the messages
// compared below depend on it, and a missing file fails here rather than as mismatched texts
// later.
void TestDeviceConfigPages::initTestCase()
{
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

// The only accepted form is four dot-separated decimal numbers from 0 to 255 with no leading
// zeros. Each rejected row breaks that rule in one way: part count, range, leading zero, empty
// part, blank, sign, hex prefix, width or non-ASCII digit.
void TestDeviceConfigPages::ipv4_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "192.168.77.10" << true;
    QTest::newRow("all zero") << "0.0.0.0" << true;
    QTest::newRow("all 255") << "255.255.255.255" << true;
    QTest::newRow("one number") << "10" << false;
    QTest::newRow("three numbers") << "192.168.1" << false;
    QTest::newRow("five numbers") << "1.2.3.4.5" << false;
    QTest::newRow("IPv6") << "fe80::1" << false;
    QTest::newRow("IPv4-mapped IPv6") << "::ffff:192.168.1.1" << false;
    QTest::newRow("256") << "192.168.1.256" << false;
    QTest::newRow("leading zero") << "192.168.01.1" << false;
    QTest::newRow("empty part") << "192..1.1" << false;
    QTest::newRow("trailing dot") << "192.168.1.1." << false;
    QTest::newRow("blank") << " 192.168.1.1" << false;
    QTest::newRow("sign") << "+1.2.3.4" << false;
    QTest::newRow("hex") << "0x7f.0.0.1" << false;
    QTest::newRow("four digits") << "1000.1.1.1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0661.2.3.4") << false;
}

void TestDeviceConfigPages::ipv4()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(PUBLIC_IsIpv4Address(text), valid);
}

// Nonzero numbers and true read as on. Zero, false, a missing key and the string "1" read as off,
// so a text value is never parsed as a number.
void TestDeviceConfigPages::flags_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << QJsonValue(1) << true;
    QTest::newRow("0") << QJsonValue(0) << false;
    QTest::newRow("true") << QJsonValue(true) << true;
    QTest::newRow("false") << QJsonValue(false) << false;
    QTest::newRow("2") << QJsonValue(2) << true;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("text") << QJsonValue(QStringLiteral("1")) << false;
}

// One table drives ConfigValue::flag and the three NetworkSettingsForm readers, so all four have
// to agree on every row.
void TestDeviceConfigPages::flags()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, on);
    QCOMPARE(ConfigValue::flag(value), on);
    QJsonObject network;
    // For the missing row the key is left out. Inserting an undefined QJsonValue into a
    // QJsonObject removes the key anyway, so both give the same object.
    if (!value.isUndefined())
        network.insert(QStringLiteral("UseDhcp"), value);
    QCOMPARE(NetworkSettingsForm::dhcp_of(network), on);
    QJsonObject hik;
    if (!value.isUndefined()) {
        hik.insert(QStringLiteral("Supported"), value);
        hik.insert(QStringLiteral("Enable"), value);
    }
    // hik_supported and hik_enabled read their flags from the "HK" object nested in the
    // third-party object, not from its top level.
    const QJsonObject thirdParty{{QStringLiteral("HK"), hik}};
    QCOMPARE(NetworkSettingsForm::hik_supported(thirdParty), on);
    QCOMPARE(NetworkSettingsForm::hik_enabled(thirdParty), on);
}

// The reply has DHCP on and an old DVRIP. The request takes every address from values and writes
// UseDhcp as the number 0 from values, not the reply's boolean. Mac, which values does not set
// here, is copied from the reply. An exact object compare means no other key may appear.
void TestDeviceConfigPages::networkRequests()
{
    const QJsonObject reply{{"UseDhcp", true}, {"DVRIP", "192.168.1.9"}, {"Mac", "00:11:22:33:44:55"}};
    NetworkSettingsForm::Values values = staticValues();
    values.onvifAdaptiveIp = true;
    values.onvifTimeout = 90;
    values.hikEnabled = true;
    QCOMPARE(NetworkSettingsForm::network_data(reply, values), QJsonObject({{"UseDhcp", 0},
                                                                            {"DVRIP", "192.168.1.20"},
                                                                            {"DVRIPMask", "255.255.255.0"},
                                                                            {"GatewayIpAddr", "192.168.1.1"},
                                                                            {"DnsServer1IpAddr", "192.168.1.1"},
                                                                            {"DnsServer2IpAddr", "0.0.0.0"},
                                                                            {"Mac", "00:11:22:33:44:55"}}));
    // Booleans go out as 1, and the timeout goes out unchanged. The third-party request carries
    // Enable only, not Supported.
    QCOMPARE(NetworkSettingsForm::onvif_data(values), QJsonObject({{"adaptiveIp", 1}, {"Timeout", 90}}));
    QCOMPARE(NetworkSettingsForm::third_party_data(values), QJsonObject({{"HK", QJsonObject{{"Enable", 1}}}}));
}

// An empty text means every field passed. With both the gateway and the IP broken, the IP address
// field is the one named, so it wins over the gateway.
void TestDeviceConfigPages::invalidAddressNamesTheField()
{
    NetworkSettingsForm::Values values = staticValues();
    QVERIFY(NetworkSettingsForm::invalid_text(values).isEmpty());
    values.gateway = QStringLiteral("192.168.1");
    QCOMPARE(NetworkSettingsForm::invalid_text(values), T("DeviceConfig.InvalidIpv4").arg(T("LineStation.Gateway")));
    values.ip = QStringLiteral("10");
    QCOMPARE(NetworkSettingsForm::invalid_text(values), T("DeviceConfig.InvalidIpv4").arg(T("LineStation.IPAdress")));
}

// Status 0 always gives the success text. With any other status, the network tip is shown only
// when the camera's address would move: a different static IP, or DHCP turned on from off.
// Otherwise the text is empty, and an old DHCP flag reads as on whether it is 1 or true.
void TestDeviceConfigPages::networkReplyText_data()
{
    QTest::addColumn<QJsonValue>("oldDhcp");
    QTest::addColumn<bool>("newDhcp");
    QTest::addColumn<QString>("newIp");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    const QString same = QStringLiteral("192.168.1.20");
    const QString tips = T("Tips.SetNetworkTips");
    QTest::newRow("accepted") << QJsonValue(0) << false << same << 0 << T("Public.SetSuccess");
    QTest::newRow("same address refused") << QJsonValue(0) << false << same << 5 << QString();
    QTest::newRow("new address refused") << QJsonValue(0) << false << "192.168.1.21" << 5 << tips;
    QTest::newRow("DHCP switched on") << QJsonValue(0) << true << same << 5 << tips;
    QTest::newRow("DHCP kept on, as a number") << QJsonValue(1) << true << same << 5 << QString();
    QTest::newRow("DHCP kept on, as a boolean") << QJsonValue(true) << true << same << 5 << QString();
    // Turning DHCP off while keeping the same IP does not count as a move, so the text stays
    // empty.
    QTest::newRow("DHCP switched off") << QJsonValue(true) << false << same << 5 << QString();
}

void TestDeviceConfigPages::networkReplyText()
{
    QFETCH(QJsonValue, oldDhcp);
    QFETCH(bool, newDhcp);
    QFETCH(QString, newIp);
    QFETCH(int, status);
    QFETCH(QString, text);
    // DVRIP equals the static IP in staticValues, so only newIp decides whether the address
    // changed.
    const QJsonObject reply{{"UseDhcp", oldDhcp}, {"DVRIP", "192.168.1.20"}};
    NetworkSettingsForm::Values values = staticValues();
    values.dhcp = newDhcp;
    values.ip = newIp;
    QCOMPARE(NetworkSettingsForm::reply_text(reply, values, status), text);
}

// ConfigPageReads counts sends against answers. start() alone leaves the state Idle, and the first
// sent() moves it to Reading. The save opens only once every sent read is answered, and the
// pending text clears at the same moment.
void TestDeviceConfigPages::readsDecideTheSave()
{
    ConfigPageReads reads;
    QCOMPARE(reads.state(), ConfigPageReads::State::Idle);
    QVERIFY(!reads.saveable());
    reads.start();
    reads.sent();
    reads.sent();
    reads.sent();
    QCOMPARE(reads.state(), ConfigPageReads::State::Reading);
    QCOMPARE(reads.text(), T("DeviceConfig.ReadPending"));
    reads.answered(true, true);
    // Two of three reads are answered, so the save stays closed even though this failure does not
    // fail the page.
    reads.answered(false, false); // an optional group the camera lacks
    QVERIFY(!reads.saveable());
    reads.answered(true, true);
    QVERIFY(reads.saveable());
    QVERIFY(reads.text().isEmpty());
    // A refused read keeps the save off, whatever comes after it.
    reads.start();
    // The page has two pending reads. answered(false, true) fails it at once, and the later
    // success cannot lift that.
    reads.sent();
    reads.sent();
    reads.answered(false, true);
    QCOMPARE(reads.state(), ConfigPageReads::State::Failed);
    reads.answered(true, true);
    QCOMPARE(reads.state(), ConfigPageReads::State::Failed);
    QCOMPARE(reads.text(), T("DeviceConfig.ReadFailed"));
    // The next page starts afresh.
    reads.start();
    // start() after a failure clears both the state and the pending count.
    QCOMPARE(reads.state(), ConfigPageReads::State::Idle);
    QCOMPARE(reads.pending(), 0);
}

// A default ConfigTarget has no camera. transdata returns false without calling the callback, so a
// caller is never left waiting for a reply.
void TestDeviceConfigPages::noCameraNoTarget()
{
    // Nobody logged in: nothing is bound, nothing is sent.
    const ConfigTarget target;
    QVERIFY(!target.bound());
    QVERIFY(!target.current());
    bool called = false;
    QVERIFY(!target.transdata(QStringLiteral("frmNetworkSettings"), 1, 1, QJsonObject(),
                              [&called](int, QJsonObject) { called = true; }));
    QVERIFY(!called);
    QCOMPARE(ConfigTarget::gone_text(), T("DeviceConfig.CameraGone"));
}

// The size limit is inclusive: the 8-byte file reads at a limit of 8 and is TooLarge at 7. A
// TooLarge result carries no bytes. A missing file gives OpenFailed from read(), but too_large()
// returns false for it, so too_large() alone cannot detect a missing file.
void TestDeviceConfigPages::fileReading()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("small.wav"));
    QFile file(small);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("RIFF1234"), qint64(8));
    file.close();
    UploadFileReader::Result result = UploadFileReader::read(small, 8);
    QCOMPARE(int(result.status), int(UploadFileReader::Status::Ok));
    QCOMPARE(result.bytes, QByteArray("RIFF1234"));
    QVERIFY(!UploadFileReader::too_large(small, 8));
    QVERIFY(UploadFileReader::too_large(small, 7));
    result = UploadFileReader::read(small, 7);
    QCOMPARE(int(result.status), int(UploadFileReader::Status::TooLarge));
    QVERIFY(result.bytes.isEmpty());
    result = UploadFileReader::read(dir.filePath(QStringLiteral("missing.wav")));
    QCOMPARE(int(result.status), int(UploadFileReader::Status::OpenFailed));
    QVERIFY(!UploadFileReader::too_large(dir.filePath(QStringLiteral("missing.wav"))));
    // The default bound, on a sparse file that takes no disk space.
    const QString huge = dir.filePath(QStringLiteral("huge.wav"));
    // resize() extends the file without writing data, so one byte past kMaxFileBytes costs no real
    // disk space.
    QFile big(huge);
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(UploadFileReader::kMaxFileBytes + 1));
    big.close();
    QVERIFY(UploadFileReader::too_large(huge));
    QCOMPARE(int(UploadFileReader::read(huge).status), int(UploadFileReader::Status::TooLarge));
    // The default bound is 8 × 1024 × 1024 = 8388608 bytes, and the message is filled with 8, the
    // bound in MiB.
    QCOMPARE(UploadFileReader::kMaxFileBytes, qint64(8 * 1024 * 1024));
    QCOMPARE(UploadFileReader::too_large_text(), T("Hint.FileTooLarge").arg(8));
}

QTEST_GUILESS_MAIN(TestDeviceConfigPages)
#include "test_deviceconfigpages.moc"

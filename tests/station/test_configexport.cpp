// The update container byte for byte, gzip in place of the external packer,
// and the export's file names and result lines.
#include "configexport.h"
#include "gzipfile.h"
#include "public_translate.h"
#include "updatefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using UpdateFileTest::gunzip;
using UpdateFileTest::u32;

// Slots run in declaration order. initTestCase fills the global catalogue first, so the translated
// texts compared in resultLines are English. m_dir is one temporary folder shared by all slots.
class TestConfigExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typeCode_data();
    void typeCode();
    void updateFileLayout_data();
    void updateFileLayout();
    void updateFileFailures_data();
    void updateFileFailures();
    void gzipRoundTrip();
    void gzipOfMissingFileFails();
    void twoExportsInOneSecondGetTwoNames();
    void archiveNameKeepsLettersAndDigits_data();
    void archiveNameKeepsLettersAndDigits();
    void deviceFileName_data();
    void deviceFileName();
    void resultLines();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

void TestConfigExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // PUBLIC_Translate reads from gLanguageJson, so this must happen before any slot that compares
    // translated text.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

// Returns the written file's path, or an empty string if opening or a full write fails. Callers
// check for empty.
QString TestConfigExport::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestConfigExport::typeCode_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<quint32>("code");
    // Per these rows, the code is the first four characters of the serial read as hexadecimal.
    // "1A" gives 0x1A, and non-hex text or an empty serial gives 0.
    QTest::newRow("1A2B") << "1A2B3C4D5E6F7788" << quint32(0x1A2B);
    QTest::newRow("lower case") << "1a2b3c4d5e6f7788" << quint32(0x1A2B);
    QTest::newRow("digits") << "0042000000000000" << quint32(0x42);
    QTest::newRow("not hexadecimal") << "WIN0000000000000" << quint32(0);
    QTest::newRow("short") << "1A" << quint32(0x1A);
    QTest::newRow("empty") << "" << quint32(0);
}

void TestConfigExport::typeCode()
{
    QFETCH(QString, serial);
    QFETCH(quint32, code);
    QCOMPARE(ConfigExport::type_code(serial), code);
}

void TestConfigExport::updateFileLayout_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::newRow("empty archive") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // More than one copy block, and not a multiple of it.
    QByteArray large(20000, '\0');
    // The pattern i*7+3 differs from byte to byte, so a misplaced or repeated block would change
    // the output.
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + 3);
    QTest::newRow("20000 bytes") << large;
}

void TestConfigExport::updateFileLayout()
{
    QFETCH(QByteArray, archive);
    const QString archivePath = write(QStringLiteral("archive.tar.gz"), archive);
    QVERIFY(!archivePath.isEmpty());
    const QString updatePath = m_dir.filePath(QStringLiteral("out.update"));
    QString error;
    QVERIFY2(ConfigExport::write_update_file(updatePath, archivePath, QStringLiteral("1A2B000000000000"), &error),
             qPrintable(error));
    QFile file(updatePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The length of 40 keeps the terminating NUL, which is part of the stored name.
    const QByteArray name("/usr/etc/sata/sda0/tarfileupdate.tar.gz\0", 40);
    QCOMPARE(ConfigExport::item_name(), name);
    // 140 is the 44-byte header, plus the 56-byte item header, plus the 40-byte name. The archive
    // follows unchanged.
    QCOMPARE(bytes.size(), 140 + archive.size());
    QCOMPARE(bytes.left(4), QByteArray("FPUA"));
    // The words are read little-endian, so word 0 is the FPUA magic. Word 9 is the type code from
    // the serial (0x1A2B), and word 10 is 44, where the item starts.
    const quint32 header[] = {0x41555046, 0x100, 0, 0, 0, 1, 36, 1, 40, 0x1A2B, 44};
    for (int i = 0; i < 11; ++i)
        QCOMPARE(u32(bytes, 4 * i), header[i]);
    QCOMPARE(bytes.mid(44, 4), QByteArray("*PPS"));
    // Word 4 of the item is the name plus the payload length. A 20000-byte archive gives 20040.
    const quint32 item[] = {0x5350502A, 9, 0, 0, quint32(40 + archive.size()), 0, 0};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(u32(bytes, 44 + 4 * i), item[i]);
    // The MD5 covers the name followed by the archive and sits at bytes 72 to 88.
    QCOMPARE(bytes.mid(44 + 28, 16), QCryptographicHash::hash(name + archive, QCryptographicHash::Md5));
    QCOMPARE(u32(bytes, 44 + 44), quint32(40));
    QCOMPARE(u32(bytes, 44 + 48), quint32(0));
    QCOMPARE(u32(bytes, 44 + 52), quint32(0));
    QCOMPARE(bytes.mid(100, 40), name);
    QCOMPARE(bytes.mid(140), archive);
}

void TestConfigExport::updateFileFailures_data()
{
    QTest::addColumn<bool>("archiveExists");
    QTest::addColumn<QString>("target"); // relative to the test folder
    // Two failures: a missing archive, and a target folder that does not exist. Each must report
    // an error and leave no output file.
    QTest::newRow("archive unreadable") << false << "a.update";
    QTest::newRow("file not creatable") << true << "no/such/folder/a.update";
}

void TestConfigExport::updateFileFailures()
{
    QFETCH(bool, archiveExists);
    QFETCH(QString, target);
    const QString archivePath =
        archiveExists ? write(QStringLiteral("good.tar.gz"), "abc") : m_dir.filePath(QStringLiteral("missing.gz"));
    const QString updatePath = m_dir.filePath(target);
    QString error;
    QVERIFY(!ConfigExport::write_update_file(updatePath, archivePath, QStringLiteral("1A2B"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(updatePath));
}

void TestConfigExport::gzipRoundTrip()
{
    // 70000 bytes whose values repeat in runs of three modulo 251. The data is compressible, so
    // the gzip must be smaller, and it must round-trip exactly.
    QByteArray tar(70000, '\0');
    for (int i = 0; i < tar.size(); ++i)
        tar[i] = char((i / 3) % 251);
    const QString source = write(QStringLiteral("tmp.tar"), tar);
    const QString target = source + QStringLiteral(".gz");
    QString error;
    QVERIFY2(GzipFile::compress(source, target, &error), qPrintable(error));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray gz = file.readAll();
    QCOMPARE(gz.left(2), QByteArray("\x1f\x8b"));
    QVERIFY(gz.size() < tar.size());
    QCOMPARE(gunzip(gz), tar);
}

void TestConfigExport::gzipOfMissingFileFails()
{
    const QString target = m_dir.filePath(QStringLiteral("never.gz"));
    QString error;
    QVERIFY(!GzipFile::compress(m_dir.filePath(QStringLiteral("absent.tar")), target, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(target));
    const QString source = write(QStringLiteral("some.tar"), "data");
    // Only the return value is checked when the target folder is missing.
    QVERIFY(!GzipFile::compress(source, m_dir.filePath(QStringLiteral("no/folder/x.gz")), &error));
}

void TestConfigExport::twoExportsInOneSecondGetTwoNames()
{
    const QString folder = m_dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    // The name is the serial's prefix, a number and _1.tgz, placed directly inside the folder.
    const QString first = ConfigExport::archive_path(folder, QStringLiteral("1A2B000000000000"));
    QVERIFY(QRegularExpression(QStringLiteral("/1A2B_\\d+_1\\.tgz$")).match(first).hasMatch());
    QVERIFY(first.startsWith(folder + QLatin1Char('/')));
    QFile made(first);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    // The first name now exists, so archive_path must give a name that is not yet taken.
    const QString second = ConfigExport::archive_path(folder, QStringLiteral("1A2B000000000000"));
    QVERIFY(second != first);
    QVERIFY(!QFile::exists(second));
    // The second name is of a later second.
    const qint64 firstSeconds = first.section(QLatin1Char('_'), -2, -2).toLongLong();
    const qint64 secondSeconds = second.section(QLatin1Char('_'), -2, -2).toLongLong();
    QVERIFY(secondSeconds > firstSeconds);
}

void TestConfigExport::archiveNameKeepsLettersAndDigits_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("prefix");
    // Per these rows, the prefix is the serial's first four characters, keeping only ASCII letters
    // and digits. For example "ab/c0000" gives "ab/c", then "abc", and "../../etc" gives "../."
    // and then nothing.
    QTest::newRow("hexadecimal") << "1A2B000000000000"
                                 << "1A2B";
    QTest::newRow("letters") << "IPCx12345"
                             << "IPCx";
    QTest::newRow("short") << "7F"
                           << "7F";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("parent folder") << "../../etc"
                                   << "";
    QTest::newRow("absolute") << "/tmp/x"
                              << "tmp";
    QTest::newRow("separator inside") << "ab/c0000"
                                      << "abc";
    QTest::newRow("backslash and blank") << "a\\ b"
                                         << "ab";
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("Ä1é2") << "12";
}

void TestConfigExport::archiveNameKeepsLettersAndDigits()
{
    QFETCH(QString, serial);
    QFETCH(QString, prefix);
    const QString folder = m_dir.filePath(QStringLiteral("named"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = ConfigExport::archive_path(folder, serial);
    // The file lands in the folder itself, named by the filtered prefix.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    const QString name = QFileInfo(path).fileName();
    QVERIFY2(QRegularExpression(QStringLiteral("^") + prefix + QStringLiteral("_\\d+_1\\.tgz$")).match(name).hasMatch(),
             qPrintable(name));
}

void TestConfigExport::deviceFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("ok");
    // Accepted: relative or absolute paths of ASCII letters, digits, slashes and the marks - _ + ~
    // , = . up to 255 characters. Rejected: empty names, folders, . or .. segments, double
    // slashes, host, scheme, port, query, fragment, % escapes, blanks, backslashes, @, control
    // characters and non-ASCII.
    QTest::newRow("camera's relative name") << "export/ipc_config_0.tgz" << true;
    QTest::newRow("absolute device path") << "/usr/etc/sata/sda0/tarfileupdate.tar.gz" << true;
    QTest::newRow("plain file") << "config.bin" << true;
    QTest::newRow("marks") << "/tmp/cfg-1_2+3~4,5=6.tgz" << true;
    QTest::newRow("255 characters") << QString(255, QLatin1Char('a')) << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("web root") << "/" << false;
    QTest::newRow("folder") << "/export/" << false;
    QTest::newRow("256 characters") << QString(256, QLatin1Char('a')) << false;
    QTest::newRow("parent segment") << "/export/../../etc/passwd" << false;
    QTest::newRow("parent at start") << "../config.tgz" << false;
    QTest::newRow("dot segment") << "/export/./a.tgz" << false;
    QTest::newRow("double slash inside") << "/export//a.tgz" << false;
    QTest::newRow("other host") << "//192.168.77.1/a.tgz" << false;
    QTest::newRow("scheme") << "http://192.168.77.1/a.tgz" << false;
    QTest::newRow("port") << "192.168.77.1:8080/a.tgz" << false;
    QTest::newRow("query") << "/export/a.tgz?x=1" << false;
    QTest::newRow("fragment") << "/export/a.tgz#top" << false;
    QTest::newRow("escape") << "/export/%2e%2e/a.tgz" << false;
    QTest::newRow("blank") << "/export/a b.tgz" << false;
    QTest::newRow("backslash") << "\\export\\a.tgz" << false;
    QTest::newRow("user") << "user@host/a.tgz" << false;
    QTest::newRow("control character") << QStringLiteral("/export/a\n.tgz") << false;
    QTest::newRow("non-ASCII") << QString::fromUtf8("/export/ä.tgz") << false;
}

void TestConfigExport::deviceFileName()
{
    QFETCH(QString, fileName);
    QFETCH(bool, ok);
    QCOMPARE(ConfigExport::device_file_ok(fileName), ok);
}

void TestConfigExport::resultLines()
{
    const ResultLine ok = ConfigExport::result_line(true, ConfigExport::DeviceConfig, "/home/op/Desktop/1A2B_5_1.tgz");
    // The success text ends with only the file name in parentheses, not its folder, while value
    // keeps the full path.
    QCOMPARE(ok.text, PUBLIC_Translate("TestItems.ExportDeviceConfig") + PUBLIC_Translate("Public.Success") +
                          QStringLiteral("(1A2B_5_1.tgz)"));
    QCOMPARE(ok.color, ResultLine::Prompt);
    // Both are verdicts, so the records keep them with the file's path.
    QCOMPARE(ok.verdict, QStringLiteral("pass"));
    QCOMPARE(ok.value, QStringLiteral("/home/op/Desktop/1A2B_5_1.tgz"));
    // A failure with an empty path appends no file name, and its color and verdict are both Fail.
    const ResultLine failed = ConfigExport::result_line(false, ConfigExport::UpdateFile, QString());
    QCOMPARE(failed.text, PUBLIC_Translate("TestItems.ExportCustomConfigUpdate") + PUBLIC_Translate("Public.Fail"));
    QCOMPARE(failed.color, ResultLine::Fail);
    QCOMPARE(failed.verdict, QStringLiteral("fail"));
}

QTEST_MAIN(TestConfigExport)
#include "test_configexport.moc"

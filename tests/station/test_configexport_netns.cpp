// Exports from simulated cameras at 192.168.77.(10+i): the archive as the
// camera gives it, the update file built from its tar, and a download that
// never ends; a camera that makes another kind than asked; a second export
// started while the first one downloads; export replies that name no file to
// fetch. See data/cameras-export.json.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "configexport.h"
#include "deviceserver.h"
#include "updatefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using UpdateFileTest::gunzip;
using UpdateFileTest::u32;

namespace {
bool login(int camera)
{
    LoginTarget target;
    target.ip = QStringLiteral("192.168.77.%1").arg(10 + camera);
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    auto status = std::make_shared<QAtomicInt>(-1);
    DeviceServer::instance()->login(target, [status](int s, QJsonObject) { status->storeRelease(s); });
    return QTest::qWaitFor([&] { return status->loadAcquire() >= 0; }, 10000) && status->loadAcquire() == 0;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every GET a camera was sent, whatever its path and answer.
QStringList downloads(int camera)
{
    QStringList paths;
    for (const QJsonObject& entry : CamsimLog::read()) {
        if (entry.value(QStringLiteral("camera")).toInt(-1) == camera &&
            entry.value(QStringLiteral("method")).toString() == QLatin1String("GET"))
            paths.append(entry.value(QStringLiteral("path")).toString());
    }
    return paths;
}
} // namespace

class TestConfigExportNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void archiveIsSavedAsTheCameraGivesIt();
    void updateFileCarriesTheTarAlone();
    void downloadThatNeverEndsFailsAfterTenSeconds();
    void updateFileOfAnotherKindIsAFailure();
    void secondExportWhileTheFirstDownloads();
    void replyWithoutFileNameFetchesNothing_data();
    void replyWithoutFileNameFetchesNothing();

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

void TestConfigExportNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    // Temporary files must not land in the working folder.
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("cwd"))));
    QDir::setCurrent(m_dir.filePath(QStringLiteral("cwd")));
}

void TestConfigExportNetns::cleanupTestCase()
{
    DeviceServer::release();
    QDir::setCurrent(m_oldCwd);
}

void TestConfigExportNetns::archiveIsSavedAsTheCameraGivesIt()
{
    QVERIFY(login(0));
    ConfigExport exporter;
    QSignalSpy results(&exporter, &ConfigExport::sig_export_result);
    const QString path = ConfigExport::archive_path(m_dir.path(), QStringLiteral("1A2B000000000000"));
    exporter.export_config(ConfigExport::DeviceConfig, path, QStringLiteral("1A2B000000000000"));
    QVERIFY(results.wait(12000));
    QCOMPARE(results.first().at(0).toBool(), true);
    QCOMPARE(results.first().at(1).toInt(), int(ConfigExport::DeviceConfig));
    QCOMPARE(results.first().at(2).toInt(), int(ConfigExport::Saved));
    QCOMPARE(results.first().at(3).toString(), path);
    const QByteArray archive = contents(path);
    QCOMPARE(archive.left(2), QByteArray("\x1f\x8b"));
    const QByteArray tar = gunzip(archive);
    QVERIFY(tar.size() >= 512);
    QCOMPARE(tar.mid(257, 5), QByteArray("ustar"));
    QVERIFY(QDir(QDir::currentPath()).entryList(QDir::Files).isEmpty());
}

void TestConfigExportNetns::updateFileCarriesTheTarAlone()
{
    QVERIFY(login(0));
    ConfigExport exporter;
    QSignalSpy results(&exporter, &ConfigExport::sig_export_result);
    const QString path = m_dir.filePath(QStringLiteral("ipc_config.update"));
    exporter.export_config(ConfigExport::UpdateFile, path, QStringLiteral("1A2B000000000000"));
    QVERIFY(results.wait(12000));
    QCOMPARE(results.first().at(0).toBool(), true);
    QCOMPARE(results.first().at(1).toInt(), int(ConfigExport::UpdateFile));
    QCOMPARE(results.first().at(2).toInt(), int(ConfigExport::Generate));

    const QByteArray bytes = contents(path);
    QVERIFY(bytes.size() > 140);
    QCOMPARE(bytes.left(4), QByteArray("FPUA"));
    QCOMPARE(u32(bytes, 36), quint32(0x1A2B));
    QCOMPARE(u32(bytes, 44 + 16), quint32(bytes.size() - 140 + 40));
    QCOMPARE(bytes.mid(44 + 28, 16),
             QCryptographicHash::hash(bytes.mid(100), QCryptographicHash::Md5)); // name + archive
    // The camera's 4-byte tag is gone: the payload is a gzip of a bare tar.
    const QByteArray tar = gunzip(bytes.mid(140));
    QVERIFY(tar.size() >= 512);
    QCOMPARE(tar.mid(257, 5), QByteArray("ustar"));
    // Nothing staged is left, neither in the working folder nor beside the file.
    QVERIFY(QDir(QDir::currentPath()).entryList(QDir::Files).isEmpty());
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList{"tmp.tar*"}, QDir::Files), QStringList());
}

void TestConfigExportNetns::downloadThatNeverEndsFailsAfterTenSeconds()
{
    // Camera 1 holds every download open.
    QVERIFY(login(1));
    ConfigExport exporter;
    QSignalSpy results(&exporter, &ConfigExport::sig_export_result);
    const QString path = m_dir.filePath(QStringLiteral("held.tgz"));
    QElapsedTimer clock;
    clock.start();
    exporter.export_config(ConfigExport::DeviceConfig, path, QStringLiteral("1A2B000000000001"));
    QVERIFY(results.wait(15000));
    QVERIFY2(clock.elapsed() >= ConfigExport::kDownloadTimeoutMs - 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(results.first().at(0).toBool(), false);
    QCOMPARE(results.first().at(2).toInt(), int(ConfigExport::Download));
    QVERIFY(!QFile::exists(path));
}

void TestConfigExportNetns::updateFileOfAnotherKindIsAFailure()
{
    // Camera 2 makes its device archive when asked for the update form.
    QVERIFY(login(2));
    ConfigExport exporter;
    QSignalSpy results(&exporter, &ConfigExport::sig_export_result);
    const QString path = m_dir.filePath(QStringLiteral("other_kind.update"));
    exporter.export_config(ConfigExport::UpdateFile, path, QStringLiteral("1A2B000000000002"));
    QVERIFY(results.wait(12000));
    QCOMPARE(results.first().at(0).toBool(), false);
    QCOMPARE(results.first().at(1).toInt(), int(ConfigExport::UpdateFile));
    QVERIFY(!QFile::exists(path));
    QVERIFY(CamsimLog::requests(2, QStringLiteral("frmExportConfig")).size() >= 1);
}

void TestConfigExportNetns::secondExportWhileTheFirstDownloads()
{
    // Camera 3 serves its first download after 1.5 s and its second after
    // 3.5 s: the first one's reply arrives while the second one still waits.
    QVERIFY(login(3));
    ConfigExport exporter;
    QSignalSpy results(&exporter, &ConfigExport::sig_export_result);
    const QString first = m_dir.filePath(QStringLiteral("first.tgz"));
    const QString second = m_dir.filePath(QStringLiteral("second.tgz"));
    const QString serial = QStringLiteral("1A2B000000000003");
    // Started from within the first download's wait, as an operator's second click would be.
    QTimer::singleShot(500, &exporter, [&exporter, second, serial] {
        exporter.export_config(ConfigExport::DeviceConfig, second, serial);
    });
    QElapsedTimer clock;
    clock.start();
    exporter.export_config(ConfigExport::DeviceConfig, first, serial);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 15000);
    // Each ends with its own reply, long before the 10 s bound.
    QVERIFY2(clock.elapsed() < ConfigExport::kDownloadTimeoutMs - 2000, qPrintable(QString::number(clock.elapsed())));
    QStringList saved;
    for (const QList<QVariant>& result : qAsConst(results)) {
        QCOMPARE(result.at(0).toBool(), true);
        QCOMPARE(result.at(2).toInt(), int(ConfigExport::Saved));
        saved.append(result.at(3).toString());
    }
    saved.sort();
    QCOMPARE(saved, QStringList({first, second}));
    for (const QString& path : {first, second}) {
        const QByteArray tar = gunzip(contents(path));
        QVERIFY2(tar.size() >= 512, qPrintable(path));
        QCOMPARE(tar.mid(257, 5), QByteArray("ustar"));
    }
    QCOMPARE(downloads(3).size(), 2);
}

void TestConfigExportNetns::replyWithoutFileNameFetchesNothing_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<int>("type");
    // Camera 4 leaves "FileName" out of its export reply, camera 5 names "/".
    QTest::newRow("no name, archive") << 4 << int(ConfigExport::DeviceConfig);
    QTest::newRow("no name, update file") << 4 << int(ConfigExport::UpdateFile);
    QTest::newRow("web root, archive") << 5 << int(ConfigExport::DeviceConfig);
}

void TestConfigExportNetns::replyWithoutFileNameFetchesNothing()
{
    QFETCH(int, camera);
    QFETCH(int, type);
    QVERIFY(login(camera));
    ConfigExport exporter;
    QSignalSpy results(&exporter, &ConfigExport::sig_export_result);
    const QString path = m_dir.filePath(QStringLiteral("nameless_%1_%2").arg(camera).arg(type));
    exporter.export_config(ConfigExport::Type(type), path, QStringLiteral("1A2B00000000000%1").arg(camera));
    QVERIFY(results.wait(12000));
    QCOMPARE(results.first().at(0).toBool(), false);
    QCOMPARE(results.first().at(1).toInt(), type);
    QCOMPARE(results.first().at(2).toInt(), int(ConfigExport::Download));
    QCOMPARE(results.first().at(3).toString(), QString());
    QVERIFY(!QFile::exists(path));
    QVERIFY(CamsimLog::requests(camera, QStringLiteral("frmExportConfig")).size() >= 1);
    // Nothing else of the camera's web root was fetched in place of the archive.
    QCOMPARE(downloads(camera), QStringList());
    QVERIFY(QDir(QDir::currentPath()).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestConfigExportNetns)
#include "test_configexport_netns.moc"

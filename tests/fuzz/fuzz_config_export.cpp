// The configuration export: what the camera's export reply makes the station
// download, and the update file built from whatever the download holds. No
// reply may send the download to another host or port or outside the
// camera's web root, and every update file written must be one a camera takes
// (the simulator's own check of the container).
//
// Input: the serial number on the first line, the export reply up to an empty
// line, then the downloaded bytes.
#include "configexport.h"
#include "updatefilecheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// The host and port checked in check_reply must match this base address.
const QString kWebUrl = QStringLiteral("http://192.168.77.10:80/");

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_config_export: %s\n", what);
    abort();
}

// Made once in LLVMFuzzerInitialize and reused by every input; each run overwrites the same few
// files.
std::unique_ptr<QTemporaryDir> gScratch;

// Tries both export kinds against one reply: a failed transfer (status 1) must never name a file,
// a refused reply must leave the name alone, and an accepted one must yield a download URL on the
// same host and port with a canonical file path.
void check_reply(const QJsonObject& reply)
{
    for (const int requested : {int(ConfigExport::DeviceConfig), int(ConfigExport::UpdateFile)}) {
        // Reset for each kind, so a name set by the first pass cannot mask a second one that
        // writes nothing.
        QString fileName = QStringLiteral("untouched");
        if (ConfigExport::read_export_reply(1, reply, requested, &fileName))
            fail("a failed transfer named a file");
        if (!ConfigExport::read_export_reply(0, reply, requested, &fileName)) {
            if (fileName != QLatin1String("untouched"))
                fail("a refused reply changed the file name");
            continue;
        }
        // A missing ExportType reads as -1, which never equals a requested kind, so such a reply
        // may not be taken as an update file.
        if (requested == ConfigExport::UpdateFile &&
            reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("ExportType")).toInt(-1) != requested)
            fail("an update file taken from a reply of another kind");
        const QUrl url = ConfigExport::download_url(kWebUrl, fileName);
        if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host() != QLatin1String("192.168.77.10") ||
            url.port() != 80 || !url.userInfo().isEmpty())
            fail("the download leaves the camera");
        if (url.hasQuery() || url.hasFragment())
            fail("the download carries a query or fragment");
        const QString path = url.path();
        // A bare "/" fails the size check; cleanPath catches dot segments, e.g. "/a/../b" cleans
        // to "/b" and differs from the path.
        if (path.size() < 2 || !path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')) ||
            path.contains(QLatin1String("//")) || QDir::cleanPath(path) != path)
            fail("the download is no plain file below the web root");
    }
}

// Whatever the download holds, even nothing, staging must succeed, leave only the gzip file, and
// the update file built from it must pass the container check and carry the serial number's type
// code.
void check_update_file(const QString& serial, const QByteArray& download)
{
    const QString tar = gScratch->filePath(QStringLiteral("tmp.tar"));
    const QString gz = tar + QStringLiteral(".gz");
    const QString update = gScratch->filePath(QStringLiteral("out.update"));
    QString error;
    if (!ConfigExport::stage_archive(download, tar, gz, &error))
        fail("the download could not be staged");
    if (QFile::exists(tar))
        fail("the bare tar was left behind");
    if (!ConfigExport::write_update_file(update, gz, serial, &error))
        fail("no update file from a sound archive");
    QFile file(update);
    if (!file.open(QIODevice::ReadOnly))
        fail("the update file cannot be read back");
    const QByteArray bytes = file.readAll();
    UpdateFileCheck check;
    check.add(bytes.constData(), bytes.size());
    if (check.verdict() != QLatin1String("ok"))
        fail("an update file a camera would refuse");
    // The type code is the little-endian 32-bit word at byte offset 36 of the update file.
    if (ConfigExport::type_code(serial) != qFromLittleEndian<quint32>(bytes.constData() + 36))
        fail("the type code is not the serial number's");

    const QString archive = ConfigExport::archive_path(gScratch->path(), serial);
    // E.g. "AB12_123_1.tgz": up to four letters or digits, an underscore, digits, then "_1.tgz".
    static const QRegularExpression name(QStringLiteral("^[0-9A-Za-z]{0,4}_[0-9]+_1\\.tgz$"));
    if (QFileInfo(archive).absolutePath() != gScratch->path() || !name.match(QFileInfo(archive).fileName()).hasMatch())
        fail("an archive name outside its folder or pattern");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(silent);
    // On tmpfs when there is one: each input writes a few small files.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // QTemporaryDir fills in the XXXXXX and removes the folder when gScratch is destroyed at exit.
    gScratch = std::make_unique<QTemporaryDir>(base + QStringLiteral("/fuzz_config_export.XXXXXX"));
    if (!gScratch->isValid())
        fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    // Without a newline the whole input is the serial number, and both the reply and the download
    // are empty.
    const int lineEnd = input.indexOf('\n');
    const QString serial = QString::fromUtf8(lineEnd < 0 ? input : input.left(lineEnd));
    const QByteArray rest = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    // Without an empty line everything after the serial number is the reply and the download is
    // empty.
    const int split = rest.indexOf("\n\n");
    const QByteArray reply = split < 0 ? rest : rest.left(split);
    const QByteArray download = split < 0 ? QByteArray() : rest.mid(split + 2);

    // Invalid JSON or a non-object gives an empty object, which is still checked.
    check_reply(QJsonDocument::fromJson(reply).object());
    // Runs whether or not the reply was accepted.
    check_update_file(serial, download);
    return 0;
}

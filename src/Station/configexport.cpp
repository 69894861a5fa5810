/*
 * Exports a camera's configuration in one of two forms. It asks DeviceServer for an export, checks
 * that the reply names a plain device file, and downloads that file over HTTP with a bounded wait.
 * The archive form is saved exactly as received. For the update form, a 4-byte tag is stripped,
 * the tar is gzip-compressed in a temporary folder, and it is wrapped in an update file made of a
 * file header, an item header, an item name and the archive, with an MD5 digest. Each request
 * takes a number, and replies to older requests are dropped. Every outcome goes out through
 * sig_export_result together with the stage it reached.
 */
#include "configexport.h"

#include "testrecord.h"

#include "deviceserver.h"
#include "gzipfile.h"
#include "public_translate.h"
#include "stationwait.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

constexpr quint32 kMagic = 0x41555046;     // "FPUA"
constexpr quint32 kItemMagic = 0x5350502A; // "*PPS"
constexpr int kBlock = 8192;

// Stores value little-endian at offset. The caller must leave four bytes of room there.
void put32(QByteArray* bytes, int offset, quint32 value)
{
    qToLittleEndian(value, reinterpret_cast<uchar*>(bytes->data() + offset));
}

// The 36-byte header, the type code and the item header's offset.
QByteArray file_header(quint32 typeCode)
{
    // The nine fields take bytes 0 to 35, and the writes at 36 and 40 need kItemOffset to be at
    // least 44.
    QByteArray header(ConfigExport::kItemOffset, '\0');
    const quint32 fields[] = {kMagic, 0x100, 0, 0, 0, 1, ConfigExport::kHeaderSize, 1, 0x28};
    for (int i = 0; i < 9; ++i)
        put32(&header, 4 * i, fields[i]);
    put32(&header, 36, typeCode);
    put32(&header, 40, ConfigExport::kItemOffset);
    return header;
}

QByteArray item_header(quint32 itemLength, const QByteArray& digest, quint32 nameLength)
{
    // The last write, at offset 44, needs kItemHeaderSize to be at least 48. A digest that is not
    // exactly 16 bytes leaves bytes 28 to 43 zero, as in the placeholder pass.
    QByteArray item(ConfigExport::kItemHeaderSize, '\0');
    put32(&item, 0, kItemMagic);
    put32(&item, 4, 9);
    put32(&item, 16, itemLength);
    if (digest.size() == 16)
        std::copy(digest.begin(), digest.end(), item.begin() + 28);
    put32(&item, 44, nameLength);
    return item;
}

// Only ASCII letters and digits pass; a non-ASCII letter is rejected.
bool ascii_alnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Logs the text, stores it when error is non-null and returns false, so callers can write return
// fail(...).
bool fail(QString* error, const QString& text)
{
    qDebug() << "update file:" << text;
    if (error)
        *error = text;
    return false;
}
} // namespace

ConfigExport::ConfigExport(QObject* parent) : QObject(parent) {}

ConfigExport::~ConfigExport() = default;

QString ConfigExport::archive_path(const QString& folder, const QString& serial)
{
    // Only ASCII letters and digits of the first four characters are kept. For example, serial
    // "A1-B..." gives the prefix "A1B".
    QString prefix;
    for (const QChar c : serial.left(4)) {
        if (ascii_alnum(c))
            prefix.append(c);
    }
    // Bounded: the name frees itself once the second changes.
    QString path;
    // Up to 300 tries 10 ms apart, about 3 s. If every name is taken, the last one is returned
    // anyway.
    for (int tries = 0; tries < 300; ++tries) {
        // Gives names like folder/A1B_<epoch seconds>_1.tgz; the last part is always 1.
        path = QStringLiteral("%1/%2_%3_%4.tgz").arg(folder, prefix).arg(QDateTime::currentSecsSinceEpoch()).arg(1);
        if (!QFileInfo::exists(path))
            return path;
        QThread::msleep(10);
    }
    return path;
}

bool ConfigExport::device_file_ok(const QString& fileName)
{
    // Accepts a name that is non-empty, at most 255 characters long and may have one leading
    // slash.
    if (fileName.isEmpty() || fileName.size() > 255)
        return false;
    const QString path = fileName.startsWith(QLatin1Char('/')) ? fileName.mid(1) : fileName;
    static const QString kMarks = QStringLiteral("._-+~,=");
    // An empty segment is a leading "//" (another host), a "//" inside or a trailing "/".
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
        for (const QChar c : segment) {
            // For example, "cfg/a b.tgz" fails on the space and "../x" fails on the ".." segment.
            if (!ascii_alnum(c) && !kMarks.contains(c))
                return false;
        }
    }
    return true;
}

// The first four characters are read as hexadecimal. For example, "1A2F..." gives 0x1A2F, while an
// empty serial or one with a non-hex character among the first four gives 0.
quint32 ConfigExport::type_code(const QString& serial)
{
    bool ok = false;
    const uint code = serial.left(4).toUInt(&ok, 16);
    return ok ? quint32(code) : 0;
}

QByteArray ConfigExport::item_name()
{
    const QByteArray name("/usr/etc/sata/sda0/tarfileupdate.tar.gz");
    // The terminating NUL is part of the name, so it is counted in name.size(), hashed and
    // written.
    return name + '\0';
}

bool ConfigExport::write_update_file(const QString& updatePath, const QString& archivePath, const QString& serial,
                                     QString* error)
{
    const quint32 typeCode = type_code(serial);
    const QByteArray name = item_name();
    // The digest covers the name with its NUL, then every archive byte: the same bytes that the
    // item length counts.
    QCryptographicHash digest(QCryptographicHash::Md5);
    digest.addData(name);

    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(archivePath, archive.errorString()));
    QFile out(updatePath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, QStringLiteral("cannot create %1: %2").arg(updatePath, out.errorString()));

    // Closes and deletes the partial update file before reporting, so a failed write never leaves
    // a file behind.
    const auto broken = [&out, &updatePath, error](const QString& what) {
        out.close();
        QFile::remove(updatePath);
        return fail(error, QStringLiteral("%1 %2: %3").arg(what, updatePath, out.errorString()));
    };
    // Header and item header are written once the digest is known; the space is kept.
    if (out.write(file_header(typeCode)) != kItemOffset ||
        out.write(item_header(0, QByteArray(), quint32(name.size()))) != kItemHeaderSize ||
        out.write(name) != name.size())
        return broken(QStringLiteral("cannot write"));
    // Counts the archive bytes only; the name is added when the item length is written.
    quint64 length = 0;
    char block[kBlock];
    for (;;) {
        const qint64 got = archive.read(block, kBlock);
        // On a read error the partial output is deleted just as on a write error, but the error
        // text comes from the archive.
        if (got < 0) {
            out.close();
            QFile::remove(updatePath);
            return fail(error, QStringLiteral("cannot read %1: %2").arg(archivePath, archive.errorString()));
        }
        if (got == 0)
            break;
        digest.addData(block, int(got));
        if (out.write(block, got) != got)
            return broken(QStringLiteral("cannot write"));
        length += quint64(got);
    }
    const QByteArray md5 = digest.result();
    qDebug().noquote() << QStringLiteral("FILE:%1%2%3%4")
                              .arg(qFromLittleEndian<quint32>(md5.constData()), 4, 16, QLatin1Char('0'))
                              .arg(qFromLittleEndian<quint32>(md5.constData() + 4), 4, 16, QLatin1Char('0'))
                              .arg(qFromLittleEndian<quint32>(md5.constData() + 8), 4, 16, QLatin1Char('0'))
                              .arg(qFromLittleEndian<quint32>(md5.constData() + 12), 4, 16, QLatin1Char('0'))
                              .toUpper();
    // The item length field is 32 bits wide, so the name and archive together must stay at or
    // below 0xFFFFFFFF bytes.
    if (length + quint64(name.size()) > 0xFFFFFFFFu)
        return broken(QStringLiteral("archive too large for"));
    // Second pass: the real item header goes over the placeholder of the same size, then the file
    // header at 0. The archive bytes after them are left untouched.
    if (!out.seek(kItemOffset) ||
        out.write(item_header(quint32(name.size() + length), md5, quint32(name.size()))) != kItemHeaderSize ||
        !out.seek(0) || out.write(file_header(typeCode)) != kItemOffset)
        return broken(QStringLiteral("cannot write"));
    // A failed flush also deletes the file.
    if (!out.flush())
        return broken(QStringLiteral("cannot write"));
    out.close();
    return true;
}

ResultLine ConfigExport::result_line(bool ok, int type, const QString& path)
{
    const QString name = T(type == UpdateFile ? "TestItems.ExportCustomConfigUpdate" : "TestItems.ExportDeviceConfig");
    // The line shows only the file name, so "/d/A1B_1_1.tgz" appears as "(A1B_1_1.tgz)". The full
    // path is kept in value.
    ResultLine line =
        ok ? ResultLine(name + T("Public.Success") + QStringLiteral("(%1)").arg(path.section(QLatin1Char('/'), -1)),
                        ResultLine::Prompt, QStringLiteral("Export"))
           : ResultLine(name + T("Public.Fail"), ResultLine::Fail, QStringLiteral("Export"));
    // An export is a result of its camera's, kept with its records.
    line.verdict = QString::fromLatin1(ok ? TestRecord::kPass : TestRecord::kFail);
    line.value = path;
    return line;
}

void ConfigExport::export_config(Type type, const QString& localPath, const QString& serial)
{
    // The serial is used later, when the update file is built; a newer export overwrites it.
    m_strSerial = serial;
    // Only the newest request's reply goes on. An older one returns without emitting anything.
    const quint64 number = ++m_nExport;
    const int requested = type;
    // The owner releases DeviceServer, which waits for every callback, before
    // this object goes.
    ConfigExport* self = this;
    DeviceServer::instance()->export_config(
        requested, [self, number, requested, localPath](int status, QJsonObject reply) {
            // The reply may arrive on another thread, so it is handled on self's thread through a
            // queued call.
            QMetaObject::invokeMethod(
                self,
                [self, number, requested, localPath, status, reply] {
                    if (number != self->m_nExport)
                        return;
                    QString fileName;
                    // A refused or unusable reply is reported as a failure at the Download stage,
                    // with no path.
                    if (!read_export_reply(status, reply, requested, &fileName)) {
                        emit self->sig_export_result(false, requested, Download, QString());
                        return;
                    }
                    self->get_export_file(localPath, fileName, requested);
                },
                Qt::QueuedConnection);
        });
}

bool ConfigExport::read_export_reply(int status, const QJsonObject& reply, int requested, QString* fileName)
{
    // A missing Data gives an empty object, whose ExportType reads as -1 and never matches a
    // requested update.
    const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
    // The archive form is taken as the camera names it; the update form
    // only when the camera made the kind asked for.
    const bool ok =
        status == 0 && (requested == DeviceConfig || data.value(QStringLiteral("ExportType")).toInt(-1) == requested);
    if (!ok)
        return false;
    // Without a plain file name the download would fetch some other page of
    // the camera (its web root for an empty one) and call it the archive.
    const QJsonValue name = data.value(QStringLiteral("FileName"));
    if (!name.isString() || !device_file_ok(name.toString())) {
        qDebug() << "export reply names no file to fetch:" << name;
        return false;
    }
    *fileName = name.toString();
    return true;
}

QUrl ConfigExport::download_url(const QString& webUrl, const QString& deviceFile)
{
    // Drops one leading slash before appending, so "/cfg/a.tgz" is appended as "cfg/a.tgz".
    const QString file = deviceFile.startsWith(QLatin1Char('/')) ? deviceFile.mid(1) : deviceFile;
    return QUrl(webUrl + file);
}

bool ConfigExport::stage_archive(const QByteArray& download, const QString& tarPath, const QString& gzPath,
                                 QString* error)
{
    QFile tar(tarPath);
    // The first 4 bytes are dropped. A download shorter than that gives an empty tar, which qMax
    // makes the expected write size.
    const bool staged = tar.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        tar.write(download.mid(4)) == qMax(0, download.size() - 4) && tar.flush();
    tar.close();
    if (!staged) {
        if (error)
            *error = tar.errorString();
        QFile::remove(tarPath);
        return false;
    }
    // The tar is deleted whether or not compression worked; the gzip file is left for the caller.
    const bool packed = GzipFile::compress(tarPath, gzPath, error);
    QFile::remove(tarPath);
    return packed;
}

void ConfigExport::get_export_file(const QString& localPath, const QString& deviceFile, int type)
{
    const QUrl url = download_url(DeviceServer::instance()->get_web_url(), deviceFile);
    // The manager and the reply live only for this call.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    // A wait of this download alone: another export's download, started while
    // this one waits, must neither end it nor be ended by it.
    StationWait download;
    connect(reply, &QNetworkReply::finished, &download, &StationWait::quit);
    // A reply that has already finished skips the wait.
    if (!reply->isFinished())
        download.wait(kDownloadTimeoutMs);
    // Unfinished after the bound: taken as it is, which is never a 200.
    const bool finished = reply->isFinished();
    // Status, error and body are read before the reply is aborted and deleted.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray body = finished ? reply->readAll() : QByteArray();
    // Disconnected first, so the finished signal of the abort cannot reach the wait.
    disconnect(reply, nullptr, &download, nullptr);
    reply->abort();
    delete reply;

    // A network error is reported before the status check; an unfinished reply reaches the status
    // check instead.
    if (finished && networkError != QNetworkReply::NoError) {
        qDebug() << "Error downloading file:" << errorText;
        emit sig_export_result(false, type, Download, QString());
        return;
    }
    if (!finished || httpStatus != 200) {
        qDebug() << "export download of" << url.toString() << "ended with status" << httpStatus
                 << (finished ? "" : "(no answer within the bound)");
        emit sig_export_result(false, type, Download, QString());
        return;
    }
    // The archive form is saved exactly as downloaded. A failed write deletes the partial file and
    // is reported at the Saved stage.
    if (type == DeviceConfig) {
        QFile out(localPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(body) != body.size() || !out.flush()) {
            qDebug() << "cannot write" << localPath << out.errorString();
            out.close();
            QFile::remove(localPath);
            emit sig_export_result(false, type, Saved, localPath);
            return;
        }
        out.close();
        emit sig_export_result(true, type, Saved, localPath);
        return;
    }

    // The camera puts a 4-byte tag before the bare tar; the update carries the
    // tar gzip-compressed. Both stages live in a private folder that goes with
    // this function, whatever happens.
    QTemporaryDir scratch;
    const QString tarPath = scratch.filePath(QStringLiteral("tmp.tar"));
    const QString gzPath = tarPath + QStringLiteral(".gz");
    // Starts with the folder's own error, so a folder that could not be created reports why.
    QString error = scratch.errorString();
    if (!scratch.isValid() || !stage_archive(body, tarPath, gzPath, &error)) {
        qDebug() << "cannot stage the export:" << error;
        emit sig_export_result(false, type, Generate, localPath);
        return;
    }
    generate_update_file(localPath, gzPath);
}

void ConfigExport::generate_update_file(const QString& updatePath, const QString& archivePath)
{
    QString error;
    const bool ok = write_update_file(updatePath, archivePath, m_strSerial, &error);
    // The gzip file is deleted whatever the outcome. The result is always reported as UpdateFile
    // at the Generate stage.
    QFile::remove(archivePath);
    emit sig_export_result(ok, UpdateFile, Generate, updatePath);
}

/*
 * Produces the file a camera serves for an export. build() writes the camera's identity and
 * network settings as JSON and wraps it with tar() as the only entry of a ustar archive. It then
 * gzips the result for export type 0, or puts the tag in front of it for any other type.
 * fileName() and typeOfPath() map between an export type and its download path, and typeOfPath()
 * accepts only the exact path that fileName() produces. gzip() reframes deflate data taken from
 * qCompress, using crc32() for the trailer.
 */
#include "exportarchive.h"

#include "simcamera.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kTarBlock = 512;
constexpr char kTag[] = "CSCF";

// For example, mode 0644 at width 8 gives "0000644" then NUL, and size 700 at width 12 gives
// "00000001274" then NUL.
void putOctal(char* field, int width, quint64 value)
{
    // Zero-padded octal followed by NUL, as tar readers expect.
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    memcpy(field, digits.constData(), size_t(width - 1));
    field[width - 1] = '\0';
}

// For example, 0x01020304 appends the bytes 04 03 02 01.
void putLittleEndian(QByteArray* out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out->append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QString ExportArchive::fileName(int exportType)
{
    return QStringLiteral("export/ipc_config_%1.%2")
        .arg(exportType)
        .arg(exportType == 0 ? QStringLiteral("tgz") : QStringLiteral("bin"));
}

int ExportArchive::typeOfPath(const QString& path)
{
    // Local: connection threads call this concurrently.
    const QRegularExpression pattern(QStringLiteral("^/export/ipc_config_(\\d{1,6})\\.(tgz|bin)$"));
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch())
        return -1;
    const int type = match.captured(1).toInt();
    // The round trip rejects other spellings: "/export/ipc_config_007.bin" parses as 7, but
    // fileName(7) is "export/ipc_config_7.bin"; likewise ".bin" for type 0 fails, since type 0 is
    // named ".tgz".
    return fileName(type) == path.mid(1) ? type : -1;
}

QByteArray ExportArchive::build(const SimCamera& camera, int exportType)
{
    const QJsonObject config{
        {QStringLiteral("SerialNumber"), camera.serialNo},
        {QStringLiteral("DeviceName"), camera.deviceName},
        {QStringLiteral("DeviceType"), camera.deviceType},
        {QStringLiteral("SubType"), camera.subType},
        {QStringLiteral("Mac"), camera.mac},
        {QStringLiteral("DVRIP"), camera.ip},
        {QStringLiteral("DVRIPMask"), camera.netMask},
        {QStringLiteral("GatewayIpAddr"), camera.gateWay},
        {QStringLiteral("ExportType"), exportType},
    };
    const QByteArray archive = tar("etc/config/device.json", QJsonDocument(config).toJson());
    return exportType == 0 ? gzip(archive) : QByteArray(kTag) + archive;
}

QByteArray ExportArchive::tar(const QByteArray& name, const QByteArray& contents)
{
    std::array<char, kTarBlock> block{};
    char* h = block.data();
    // At most 99 bytes are copied, so the 100-byte name field keeps a terminating NUL from the
    // zeroed block.
    memcpy(h, name.constData(), size_t(std::min(name.size(), 99)));
    putOctal(h + 100, 8, 0644);
    putOctal(h + 108, 8, 0);
    putOctal(h + 116, 8, 0);
    putOctal(h + 124, 12, quint64(contents.size()));
    putOctal(h + 136, 12, 1704844800); // fixed time: identical exports give identical bytes
    // Typeflag '0' marks a regular file.
    h[156] = '0';
    memcpy(h + 257, "ustar", 6);
    memcpy(h + 263, "00", 2);
    memcpy(h + 265, "root", 5);
    memcpy(h + 297, "root", 5);
    // The checksum is summed with its own field read as blanks.
    memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < kTarBlock; ++i)
        sum += static_cast<unsigned char>(h[i]);
    // Writes six octal digits and a NUL, and the next line puts a space in the field's last byte.
    putOctal(h + 148, 7, sum);
    h[155] = ' ';

    QByteArray out(block.data(), kTarBlock);
    out += contents;
    // Pads the contents to a whole block: 700 bytes gives (512 - 188) % 512 = 324 bytes of
    // padding, and an exact multiple of 512 gives 0.
    out.append(QByteArray((kTarBlock - contents.size() % kTarBlock) % kTarBlock, '\0'));
    out.append(QByteArray(2 * kTarBlock, '\0')); // end-of-archive marker
    return out;
}

QByteArray ExportArchive::gzip(const QByteArray& data)
{
    // qCompress yields a 4-byte length, then a zlib stream: 2 header bytes, raw
    // deflate, 4 bytes of Adler-32. gzip wants the raw deflate in its own frame.
    const QByteArray zlib = qCompress(data, 9);
    // Skips the 4-byte length and the 2-byte zlib header (6 bytes in all) and drops the 4-byte
    // Adler-32 at the end.
    const QByteArray deflate = zlib.mid(6, zlib.size() - 6 - 4);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
    out += deflate;
    // The gzip trailer holds the CRC-32 of the uncompressed data and then its size, both
    // little-endian.
    putLittleEndian(&out, crc32(data));
    putLittleEndian(&out, quint32(data.size()));
    return out;
}

quint32 ExportArchive::crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

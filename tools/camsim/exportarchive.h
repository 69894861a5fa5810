#pragma once

#include <QByteArray>
#include <QString>

struct SimCamera;

// The configuration file a camera produces on an export request and serves for
// download: a gzip-compressed tar for export type 0, and for the other types a
// 4-byte tag followed by the bare tar, which the station strips and repacks.
class ExportArchive
{
public:
    // Path (relative to the web root) the camera names in its export reply.
    static QString fileName(int exportType);
    // The export type of a download path made by fileName(), or -1.
    static int typeOfPath(const QString& path);
    static QByteArray build(const SimCamera& camera, int exportType);

    static QByteArray tar(const QByteArray& name, const QByteArray& contents);
    static QByteArray gzip(const QByteArray& data);
    static quint32 crc32(const QByteArray& data);
};

#pragma once

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

// Reading an update file back, as a camera's firmware path does.
namespace UpdateFileTest {
inline quint32 u32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The whole of a gzip stream, or an empty array when it is not one.
inline QByteArray gunzip(const QByteArray& gz)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return QByteArray();
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
    stream.avail_in = uInt(gz.size());
    char block[16384];
    int rc = Z_OK;
    for (int rounds = 0; rc == Z_OK && rounds < 100000; ++rounds) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(block, int(sizeof block - stream.avail_out));
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}
} // namespace UpdateFileTest

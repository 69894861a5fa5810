/*
 * Renders overlay text into one of four static buffers and packs the result for the camera.
 * PUBLIC_MakeOsdLattice zeroes the chosen buffer and calls the single-line or multi-line
 * rasterizer. It then copies the reported dimensions and encodes the whole buffer as base64. A
 * later call on the same buffer overwrites its bytes.
 */
#include "public_osdlattice.h"

#include "public_osdraster.h"

#include <QByteArray>
#include <QDebug>

#include <cstring>

namespace {
unsigned char gSingleLineBuffer[PUBLIC_OSD_SINGLELINE_BUFFER_SIZE];
// The two IoT title buffers have the single-line size but separate storage, so rendering one title
// leaves the other intact.
unsigned char gIotFirstTitleBuffer[PUBLIC_OSD_SINGLELINE_BUFFER_SIZE];
unsigned char gIotSecondTitleBuffer[PUBLIC_OSD_SINGLELINE_BUFFER_SIZE];
unsigned char gMultiLineBuffer[PUBLIC_OSD_MULTILINE_BUFFER_SIZE];
} // namespace

unsigned char* PUBLIC_OsdBufferData(PUBLIC_OsdBuffer buffer)
{
    switch (buffer) {
    case PUBLIC_OsdBuffer::SingleLine:
        return gSingleLineBuffer;
    case PUBLIC_OsdBuffer::IotFirstTitle:
        return gIotFirstTitleBuffer;
    case PUBLIC_OsdBuffer::IotSecondTitle:
        return gIotSecondTitleBuffer;
    case PUBLIC_OsdBuffer::MultiLine:
        return gMultiLineBuffer;
    }
    // Reached only for a value outside the four enumerators.
    return gSingleLineBuffer;
}

int PUBLIC_OsdBufferSize(PUBLIC_OsdBuffer buffer)
{
    return buffer == PUBLIC_OsdBuffer::MultiLine ? PUBLIC_OSD_MULTILINE_BUFFER_SIZE : PUBLIC_OSD_SINGLELINE_BUFFER_SIZE;
}

PUBLIC_OsdLattice PUBLIC_MakeOsdLattice(const QString& text, int fontSize, PUBLIC_OsdBuffer buffer)
{
    unsigned char* data = PUBLIC_OsdBufferData(buffer);
    const int size = PUBLIC_OsdBufferSize(buffer);
    // Zeroing first clears the previous render, so a shorter text leaves no old dots behind.
    std::memset(data, 0, size_t(size));

    PUBLIC_OsdRasterRequest request;
    request.fontSize = fontSize;
    request.buffer = data;
    request.bufferSize = size;
    const int result = buffer == PUBLIC_OsdBuffer::MultiLine ? PUBLIC_GetFontDotmatrixMultiline(text, &request)
                                                             : PUBLIC_GetFontDotmatrix(text, &request);

    PUBLIC_OsdLattice lattice;
    lattice.width = request.width;
    lattice.height = request.height;
    lattice.rowWidth = request.rowWidth;
    // A failed rasterization still returns its dimensions, but with no base64 text.
    if (result < 0)
        return lattice;
    // Empty output also gives no base64 text, and an empty debug line is logged.
    if (request.width == 0 && request.height == 0) {
        qDebug().noquote() << QString();
        return lattice;
    }
    // The camera takes the buffer at its full size, not only the rows drawn.
    lattice.base64 = QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(data), size).toBase64());
    lattice.length = size;
    return lattice;
}

OrderedJson PUBLIC_OsdLatticeJson(const PUBLIC_OsdLattice& lattice, PUBLIC_OsdLatticeKeys keys)
{
    const bool iot = keys == PUBLIC_OsdLatticeKeys::Iot;
    OrderedJson json;
    // Iot keys are Data and Length, while Standard keys are BytesArray and BytesLength; Width and
    // Height are shared.
    json.insert(iot ? QStringLiteral("Data") : QStringLiteral("BytesArray"), lattice.base64);
    json.insert(iot ? QStringLiteral("Length") : QStringLiteral("BytesLength"), lattice.length);
    json.insert(QStringLiteral("Width"), lattice.width);
    json.insert(QStringLiteral("Height"), lattice.height);
    return json;
}

// Overlay titles are typed by the operator or read from a camera's reply: any
// Unicode at any size must give a lattice that keeps its own shape, or none.
#include "apppaths.h"
#include "public_osdlattice.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_osd_lattice: %s\n", what);
    abort();
}

constexpr PUBLIC_OsdBuffer kBuffers[] = {PUBLIC_OsdBuffer::SingleLine, PUBLIC_OsdBuffer::IotFirstTitle,
                                         PUBLIC_OsdBuffer::IotSecondTitle, PUBLIC_OsdBuffer::MultiLine};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(silent);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    AppPaths::useBundledFontConfig(QStringLiteral(LS_SOURCE_DIR));
    // Lives as long as the process: every input paints with it.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

// Input: two bytes of size (-10..1000), one byte of mode (bit 0: text in
// UTF-16, bits 1-2: the buffer), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096)
        return -1;
    const int fontSize = int((data[0] | (data[1] << 8)) % 1011) - 10;
    const uint8_t mode = data[2];
    const char* bytes = reinterpret_cast<const char*>(data + 3);
    const int length = int(size - 3);
    const QString text =
        (mode & 1)
            ? QString::fromUtf16(reinterpret_cast<const char16_t*>(QByteArray(bytes, length).constData()), length / 2)
            : QString::fromUtf8(bytes, length);
    const PUBLIC_OsdBuffer buffer = kBuffers[(mode >> 1) & 3];

    const PUBLIC_OsdLattice lattice = PUBLIC_MakeOsdLattice(text, fontSize, buffer);
    const int bufferSize = PUBLIC_OsdBufferSize(buffer);
    if (lattice.length == 0) {
        if (!lattice.base64.isEmpty())
            fail("no lattice, yet bytes to send");
        return 0;
    }
    if (fontSize < 1 || text.isEmpty())
        fail("a lattice for an empty text or a size below 1");
    if (lattice.length != bufferSize)
        fail("the lattice is not the whole buffer");
    if (lattice.rowWidth <= 0 || lattice.rowWidth % 8 != 0 || lattice.width != lattice.rowWidth)
        fail("row width not a positive multiple of 8");
    if (lattice.height <= 0)
        fail("a lattice without rows");
    const qint64 bytesDrawn = qint64(lattice.rowWidth) / 8 * lattice.height;
    if (bytesDrawn > bufferSize)
        fail("the matrix is larger than its buffer");
    const QByteArray sent = QByteArray::fromBase64(lattice.base64.toLatin1());
    if (sent.size() != bufferSize)
        fail("the Base64 is not the buffer");
    // Nothing lit past the matrix's own rows.
    for (int i = int(bytesDrawn); i < sent.size(); ++i) {
        if (sent.at(i) != 0)
            fail("bits set beyond row width / 8 x height");
    }
    return 0;
}

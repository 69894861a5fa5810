/*
 * Renders one overlay text through PUBLIC_MakeOsdLattice, decodes the Base64 dot matrix it
 * returns, and writes that as a binary PBM picture. A one-line JSON summary of the matrix goes to
 * standard output. Start-up follows the other painting commands: platform first, then the GUI
 * application, then the arguments.
 */
#include "cliosd.h"

#include "apppaths.h"
#include "cliguicommand.h"
#include "public_osdlattice.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {
int usage(const QString& error)
{
    fprintf(stderr,
            "linestation-cli: %s\n"
            "usage: linestation-cli [--verbose] osd --text T --size N [--multiline] --pbm OUT\n",
            qPrintable(error));
    return 2;
}

// P4 packs eight pixels a byte, leftmost in the high bit, rows padded to whole
// bytes: the matrix as it is, since its width is a multiple of 8. A set bit is
// black, so the text shows dark on white.
bool write_pbm(const QString& path, int width, int height, const QByteArray& bits)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray header =
        QByteArrayLiteral("P4\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n';
    // Bytes per row are rounded up: a width of 20 gives 3 bytes, and for a width that is a
    // multiple of 8 this equals width / 8.
    const int rowBytes = (width + 7) / 8;
    // The decoded bytes are cut to exactly the picture's size, and any extra trailing bytes are
    // dropped.
    const QByteArray pixels = bits.left(rowBytes * height);
    // Both writes happen before the length check, so a decoded buffer that is too short still
    // leaves a file but returns false; e.g. 2 bytes for a 16x2 picture that needs 4.
    return file.write(header) == header.size() && file.write(pixels) == pixels.size() &&
           pixels.size() == rowBytes * height;
}
} // namespace

bool CliOsd::is_osd_command(int argc, char* argv[])
{
    return CliGuiCommand::is_command(argc, argv, "osd");
}

int CliOsd::run(int argc, char* argv[])
{
    CliGuiCommand::prepare_platform();
    QGuiApplication app(argc, argv);
    const QStringList args = CliGuiCommand::take_arguments(app);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("text"), QStringLiteral("Text to render."), QStringLiteral("T")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Font size in points."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("multiline"), QStringLiteral("Lines separated by line feeds, larger buffer.")});
    parser.addOption({QStringLiteral("pbm"), QStringLiteral("PBM picture to write."), QStringLiteral("OUT")});
    if (!parser.parse(args))
        return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("osd takes options only"));
    if (!parser.isSet(QStringLiteral("text")))
        return usage(QStringLiteral("osd needs --text"));
    const QString pbm = parser.value(QStringLiteral("pbm"));
    if (pbm.isEmpty())
        return usage(QStringLiteral("osd needs --pbm"));
    bool ok = false;
    // toInt clears ok for text that is not a number and for a missing --size, whose value is
    // empty, so leaving out --size is a usage error.
    const int size = parser.value(QStringLiteral("size")).toInt(&ok);
    if (!ok || size < 1 || size > 1000)
        return usage(QStringLiteral("--size takes a whole number from 1 to 1000"));

    const PUBLIC_OsdBuffer buffer =
        parser.isSet(QStringLiteral("multiline")) ? PUBLIC_OsdBuffer::MultiLine : PUBLIC_OsdBuffer::SingleLine;
    const PUBLIC_OsdLattice lattice = PUBLIC_MakeOsdLattice(parser.value(QStringLiteral("text")), size, buffer);
    // The picture is cut from the Base64 text, the bytes a camera would decode.
    const QByteArray bits = QByteArray::fromBase64(lattice.base64.toLatin1());
    // A write failure exits with 1, the same code as an empty matrix; the message on standard
    // error tells the two apart.
    if (!write_pbm(pbm, lattice.width, lattice.height, bits)) {
        fprintf(stderr, "linestation-cli: cannot write %s\n", qPrintable(pbm));
        return 1;
    }
    OrderedJson summary;
    summary.insert(QStringLiteral("width"), lattice.width);
    summary.insert(QStringLiteral("height"), lattice.height);
    summary.insert(QStringLiteral("rowWidth"), lattice.rowWidth);
    summary.insert(QStringLiteral("bytes"), lattice.length);
    summary.insert(QStringLiteral("base64Length"), lattice.base64.size());
    const QByteArray line = summary.to_json() + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
    // A matrix of length zero gives exit status 1 even when write_pbm succeeded.
    return lattice.length > 0 ? 0 : 1;
}

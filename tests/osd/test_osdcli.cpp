// linestation-cli osd: the matrix written as a PBM picture and its summary line,
// against the same text rendered in this process.
#include "osdtestsupport.h"
#include "public_osdlattice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace osdtest;

namespace {
// Built from the build's binary directory when the test is compiled; cli() always puts osd before
// the row's own options.
const QString kCli = QStringLiteral(LS_BIN_DIR "/linestation-cli");

// exitCode stays -1 when the tool did not finish within the wait or did not exit normally, so it
// never equals the 0, 1 or 2 the tests expect.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run cli(const QStringList& args)
{
    QProcess p;
    p.start(kCli, QStringList{QStringLiteral("osd")} + args);
    Run r;
    // On a timeout the child is killed and given a short wait before the QProcess goes away, and
    // the default Run is returned with empty output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // After a crash the exit code carries no meaning, so it is reported as -1, like a timeout.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// width and height stay -1 until both header numbers parse, so a missing or unreadable file never
// reads as the 0 by 0 picture nothingDrawn expects; ok also needs the pixel bytes to match the
// header.
struct Pbm
{
    bool ok = false;
    int width = -1;
    int height = -1;
    QByteArray bits;
};

// Binary PBM: "P4", width, height separated by white space, one more white
// space, then the rows.
Pbm read_pbm(const QString& path)
{
    Pbm pbm;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pbm;
    const QByteArray data = file.readAll();
    int pos = 0;
    // Skips white space, then takes the run of non-space bytes after it, leaving pos on the
    // separator that follows; at the end of data it returns an empty token.
    auto token = [&]() {
        while (pos < data.size() && QChar(data.at(pos)).isSpace())
            ++pos;
        const int start = pos;
        while (pos < data.size() && !QChar(data.at(pos)).isSpace())
            ++pos;
        return data.mid(start, pos - start);
    };
    if (token() != "P4")
        return pbm;
    bool okW = false;
    bool okH = false;
    pbm.width = token().toInt(&okW);
    pbm.height = token().toInt(&okH);
    // The pixel rows start exactly one byte after the height, not at the next token, because a row
    // byte may itself look like white space; pos at the end means that separator is missing.
    if (!okW || !okH || pos >= data.size())
        return pbm;
    pbm.bits = data.mid(pos + 1);
    // Each row is padded to whole bytes: width 20 and height 3 need 3 bytes per row, 9 in all; a 0
    // by 0 header with no rows is also ok.
    pbm.ok = pbm.bits.size() == (pbm.width + 7) / 8 * pbm.height;
    return pbm;
}
} // namespace

class TestOsdCli : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void rendersText_data();
    void rendersText();
    void nothingDrawn_data();
    void nothingDrawn();
    void usageMistakes_data();
    void usageMistakes();

private:
    // Each init() replaces it, which deletes the previous directory together with the PBM written
    // there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOsdCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestOsdCli::rendersText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("multiline");
    QTest::newRow("title 32") << QStringLiteral("IPC 测试 01") << 32 << false;
    QTest::newRow("small 10") << QStringLiteral("Cam 7") << 10 << false;
    // The empty middle line is kept, so the picture is three lines of font height + 1.
    QTest::newRow("three lines 20") << QStringLiteral("A\n\nB") << 20 << true;
}

void TestOsdCli::rendersText()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(bool, multiline);
    const QString out = m_dir->filePath(QStringLiteral("osd.pbm"));
    QStringList args{QStringLiteral("--text"), text, QStringLiteral("--size"), QString::number(size),
                     QStringLiteral("--pbm"),  out};
    // --multiline is passed only for rows that ask for it, and the reference splits lines only
    // then too.
    if (multiline)
        args << QStringLiteral("--multiline");
    const Run r = cli(args);
    QVERIFY2(r.exitCode == 0, r.err.constData());

    const Matrix expected = reference(text, size, multiline);
    // bytes reports the fixed buffer the matrix is copied into, not width * height / 8.
    const int bufferSize = multiline ? 102400 : 10240;
    // trimmed() drops the final newline, so stdout must hold exactly one summary line.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonObject summary = QJsonDocument::fromJson(lines.first()).object();
    QStringList keys;
    // Key order is read from the raw text with a pattern, since a parsed QJsonObject keeps its
    // keys sorted rather than in written order.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("\"(\\w+)\":")).globalMatch(lines.first());
    while (it.hasNext())
        keys << it.next().captured(1);
    QCOMPARE(keys, (QStringList{"width", "height", "rowWidth", "bytes", "base64Length"}));
    QCOMPARE(summary.value(QStringLiteral("width")).toInt(-1), expected.width);
    QCOMPARE(summary.value(QStringLiteral("height")).toInt(-1), expected.height);
    // rowWidth equals width because the width is already rounded up to a multiple of 8.
    QCOMPARE(summary.value(QStringLiteral("rowWidth")).toInt(-1), expected.width);
    QCOMPARE(summary.value(QStringLiteral("bytes")).toInt(-1), bufferSize);
    // Base64 length of the whole buffer: 10240 bytes give 10242 / 3 * 4 = 13656 characters, 102400
    // bytes give 136536.
    QCOMPARE(summary.value(QStringLiteral("base64Length")).toInt(-1), (bufferSize + 2) / 3 * 4);

    const Pbm pbm = read_pbm(out);
    QVERIFY(pbm.ok);
    QCOMPARE(pbm.width, expected.width);
    QCOMPARE(pbm.height, expected.height);
    // Without this, a blank picture from the tool would pass whenever the reference also painted
    // nothing.
    QVERIFY(popcount(pbm.bits) > 0);
    QCOMPARE(pbm.bits, expected.bits);
}

void TestOsdCli::nothingDrawn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::newRow("empty text") << QString() << 20;
    QTest::newRow("too large for the buffer") << QString(40, QLatin1Char('W')) << 50;
}

void TestOsdCli::nothingDrawn()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    const QString out = m_dir->filePath(QStringLiteral("osd.pbm"));
    const Run r = cli({QStringLiteral("--text"), text, QStringLiteral("--size"), QString::number(size),
                       QStringLiteral("--pbm"), out});
    // Nothing drawn means exit code 1, a summary of zeros, and a 0 by 0 PBM that is still written.
    QCOMPARE(r.exitCode, 1);
    const QJsonObject summary = QJsonDocument::fromJson(r.out.trimmed()).object();
    // The default -1 makes a missing key fail instead of reading as 0.
    for (const char* key : {"width", "height", "rowWidth", "bytes", "base64Length"})
        QCOMPARE(summary.value(QLatin1String(key)).toInt(-1), 0);
    const Pbm pbm = read_pbm(out);
    QCOMPARE(pbm.width, 0);
    QCOMPARE(pbm.height, 0);
}

void TestOsdCli::usageMistakes_data()
{
    QTest::addColumn<QStringList>("args");
    // The directory does not exist; the rows expect exit code 2 and empty stdout, not a failure to
    // write this file.
    const QString pbm = QStringLiteral("/nonexistent-dir/never-written.pbm");
    QTest::newRow("no text") << QStringList{"--size", "20", "--pbm", pbm};
    QTest::newRow("no size") << QStringList{"--text", "A", "--pbm", pbm};
    QTest::newRow("size not a number") << QStringList{"--text", "A", "--size", "big", "--pbm", pbm};
    QTest::newRow("size 0") << QStringList{"--text", "A", "--size", "0", "--pbm", pbm};
    QTest::newRow("no pbm") << QStringList{"--text", "A", "--size", "20"};
    QTest::newRow("positional") << QStringList{"--text", "A", "--size", "20", "--pbm", pbm, "extra"};
    QTest::newRow("unknown option") << QStringList{"--text", "A", "--size", "20", "--pbm", pbm, "--colour"};
}

void TestOsdCli::usageMistakes()
{
    QFETCH(QStringList, args);
    const Run r = cli(args);
    QCOMPARE(r.exitCode, 2);
    // Usage mistakes print nothing on stdout; the usage text goes to stderr.
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains("usage: linestation-cli"));
}

OSD_TEST_MAIN(TestOsdCli)
#include "test_osdcli.moc"

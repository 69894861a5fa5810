// linestation-cli label: the printing code from a shell, with the route forced
// into a file, and the operator's layout left as it was.
#include "labeltestsupport.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {
// Path of the built command-line program, fixed at compile time from LS_BIN_DIR.
const QString kCli = QStringLiteral(LS_BIN_DIR "/linestation-cli");
const QString kSn = QStringLiteral("03001234567890123456");
const QString kQr = QStringLiteral("http://p2p.example.com/qr?sn=03001234567890123456&act=1");
const QString kIccid = QStringLiteral("89861122219041470996");

// Outcome of one run; exitCode stays -1 when the program timed out or did not exit normally, so
// neither case can pass as success.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the label subcommand with the given options and waits up to 60 s; a run that hangs is
// killed and reported with exitCode -1 and no output.
Run cli(const QStringList& args)
{
    QProcess p;
    p.start(kCli, QStringList{"label"} + args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing output file
// fails any comparison with non-empty expected bytes.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestLabelCli : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void forcedRouteIntoFile_data();
    void forcedRouteIntoFile();
    void pdf();
    void resultIsTheExitStatus();
    void usageMistakes_data();
    void usageMistakes();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Replaced in init before every test function, so each one starts in an empty directory and
    // the previous directory goes with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The exact bytes written to label.ini; tests compare the file with them afterwards to show
    // that the run left the layout untouched.
    QByteArray m_layout;
};

void TestLabelCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A Postek layout at 203 DPI; the forced route decides where it goes.
    m_layout = "[Printer]\nBrand=Postek\nDPI=203\n[Basic]\nPrintMode=1\nPrintNum=2\n"
               "[SN]\nShow=false\n[Labels]\n0=0,8,8,144,144,,0\n1=2,160,60,150,3,,1\n2=5,160,80,2,60,CCID,2\n";
    // f closes when it goes out of scope at the end of init, so the layout is on disk before the
    // test body runs.
    QFile f(path("label.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_layout);
}

void TestLabelCli::forcedRouteIntoFile_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray qr = "\"" + kQr.toLatin1() + "\"";
    const QByteArray iccid = "\"" + kIccid.toLatin1() + "\"";
    // At 203 DPI a millimetre is 8 dots. With PrintMode 1 the items appear twice, the second set
    // moved by 336 dots, which is (default 40 mm width + 2 mm spacing) x 8. The SIZE width is 2 x
    // 40 + 2 = 82 mm.
    QTest::newRow("tspl") << "--tspl"
                          << QByteArray("SIZE 82 mm,20 mm\r\nGAP 2 mm,0 mm\r\nCLS\r\nSPEED 3\r\nDENSITY 8\r\n"
                                        "QRCODE 8,8,L,6,A,0,M2,S3,X144," +
                                        qr +
                                        "\r\nBAR 160,60,150,3\r\n"
                                        "BARCODE 160,80,\"128\",60,0,0,2,1," +
                                        iccid +
                                        "\r\n"
                                        "QRCODE 344,8,L,6,A,0,M2,S3,X144," +
                                        qr +
                                        "\r\nBAR 496,60,150,3\r\n"
                                        "BARCODE 496,80,\"128\",60,0,0,2,1," +
                                        iccid + "\r\nPRINT 1,2\r\n");
    // The same layout in the other command set: q656 is the 82 mm width and Q160 the 20 mm height
    // at 8 dots per mm, and P1,2 takes its two copies from PrintNum.
    QTest::newRow("pplb") << "--pplb"
                          << QByteArray("N\r\nQ160,16\r\nq656\r\nD8\r\nR0,0\r\n"
                                        "b8,8,Q,m2,s6,eH," +
                                        qr +
                                        "\r\nLO160,60,150,3\r\n"
                                        "B160,80,0,1,2,0,60,N," +
                                        iccid +
                                        "\r\n"
                                        "b344,8,Q,m2,s6,eH," +
                                        qr +
                                        "\r\nLO496,60,150,3\r\n"
                                        "B496,80,0,1,2,0,60,N," +
                                        iccid + "\r\nP1,2\r\n");
}

void TestLabelCli::forcedRouteIntoFile()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);
    const Run r = cli({"--sn", kSn, "--qr", kQr, "--iccid", kIccid, "--mac", "C4:98:94:D0:00:C8", "--config",
                       path("label.ini"), option, path("out.prn")});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Standard output carries one JSON line whose result is the printing code's return value.
    QCOMPARE(r.out, QByteArray("{\"command\":\"label\",\"result\":0}\n"));
    QCOMPARE(read(path("out.prn")), expected);
    QCOMPARE(read(path("label.ini")), m_layout);
}

void TestLabelCli::pdf()
{
    const Run r = cli({"--sn", kSn, "--qr", kQr, "--config", path("label.ini"), "--pdf", path("label.pdf")});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Only the PDF header is checked here; TestLabelPdf reads the symbols back.
    QVERIFY(read(path("label.pdf")).startsWith("%PDF-"));
    QCOMPARE(read(path("label.ini")), m_layout);
}

void TestLabelCli::resultIsTheExitStatus()
{
    // Serial number shown but not given: -1, which a process reports as 255.
    QFile f(path("label.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[SN]\nShow=true\n");
    f.close();
    const Run r = cli({"--qr", kQr, "--config", path("label.ini"), "--tspl", path("out.prn")});
    QCOMPARE(r.exitCode, 255);
    QCOMPARE(r.out, QByteArray("{\"command\":\"label\",\"result\":-1}\n"));
    // A failed label writes no output file.
    QVERIFY(!QFile::exists(path("out.prn")));

    // No layout at all: the defaults, the setup commands and one copy.
    const Run d = cli({"--sn", kSn, "--qr", kQr, "--config", path("missing.ini"), "--tspl", path("out.prn")});
    QCOMPARE(d.exitCode, 0);
    // 42 mm is the default 40 mm width plus 2 mm spacing. With no items, only the setup commands
    // and PRINT with one copy remain.
    QCOMPARE(read(path("out.prn")),
             QByteArray("SIZE 42 mm,20 mm\r\nGAP 2 mm,0 mm\r\nCLS\r\nSPEED 3\r\nDENSITY 8\r\nPRINT 1,1\r\n"));
    // Reading a missing layout does not create it.
    QVERIFY(!QFile::exists(path("missing.ini")));
}

void TestLabelCli::usageMistakes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("two routes") << QStringList{"--sn", kSn, "--pdf", "a.pdf", "--tspl", "b.prn"};
    QTest::newRow("unknown option") << QStringList{"--sn", kSn, "--colour", "red"};
    QTest::newRow("positional") << QStringList{"stray"};
}

void TestLabelCli::usageMistakes()
{
    QFETCH(QStringList, args);
    const Run r = cli(args);
    // Usage mistakes end with status 2 and print no JSON result line, which keeps them apart from
    // a failed label (255).
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
}

LABEL_TEST_MAIN(TestLabelCli)
#include "test_labelcli.moc"

// Starting the built tool as an operator would: a second copy ends at once and
// leaves its note where it was started; a killed first copy blocks nothing.
// The tool sends nothing on start, so this runs without a namespace.
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondCopyEndsAndKilledCopyBlocksNothing();
    void quitWritesLogNextToExecutable();

private:
    QProcessEnvironment environment() const;
    void startTool(QProcess& process, const QString& workingDir);
    QStringList logFiles() const;

    QTemporaryDir m_root;
    QString m_install;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_root.isValid());
    // A private copy of the installed layout, so the build folder is not written.
    m_install = m_root.filePath(QStringLiteral("install"));
    // config/ in a writable folder: the tool keeps everything beside itself.
    QVERIFY(QDir().mkpath(m_install + QStringLiteral("/config")));
    QVERIFY(QFile::copy(QStringLiteral(LS_BIN_DIR "/linestation"), m_install + QStringLiteral("/linestation")));
    for (const char* folder : {"language", "qss", "Resources"}) {
        QProcess copy;
        copy.start(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(LS_BIN_DIR "/") + folder, m_install});
        QVERIFY(copy.waitForFinished(10000) && copy.exitCode() == 0);
    }
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("second"))));
}

QProcessEnvironment TestSingleInstance::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LINESTATION_LOCK_DIR"), m_root.path()); // not the lock of a real copy
    return env;
}

void TestSingleInstance::startTool(QProcess& process, const QString& workingDir)
{
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(workingDir);
    process.start(m_install + QStringLiteral("/linestation"), QStringList());
    QVERIFY(process.waitForStarted(5000));
}

QStringList TestSingleInstance::logFiles() const
{
    return QDir(m_install + QStringLiteral("/log")).entryList(QDir::Files);
}

void TestSingleInstance::secondCopyEndsAndKilledCopyBlocksNothing()
{
    QProcess first;
    startTool(first, m_root.filePath(QStringLiteral("elsewhere")));
    // Up when its language list exists next to the executable (not in its start folder).
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_install + QStringLiteral("/config/language.ini")), 10000);
    QVERIFY(!QFile::exists(m_root.filePath(QStringLiteral("elsewhere/config"))));

    QProcess second;
    startTool(second, m_root.filePath(QStringLiteral("second")));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QFile note(m_root.filePath(QStringLiteral("second/error.txt")));
    QVERIFY(note.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(note.readAll());
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 10003: Program started!$"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QCOMPARE(first.state(), QProcess::Running); // the first copy is not disturbed

    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(5000));

    QProcess third;
    startTool(third, m_root.filePath(QStringLiteral("elsewhere")));
    QVERIFY(!third.waitForFinished(2000)); // still running: the lock died with the killed copy
    third.terminate();
    QVERIFY(third.waitForFinished(10000));
    QCOMPARE(third.exitCode(), 0);
}

void TestSingleInstance::quitWritesLogNextToExecutable()
{
    QDir(m_install + QStringLiteral("/log")).removeRecursively();
    QProcess tool;
    startTool(tool, m_root.filePath(QStringLiteral("elsewhere")));
    QTRY_VERIFY_WITH_TIMEOUT(!logFiles().isEmpty(), 10000);
    QTest::qWait(300);
    tool.terminate(); // a normal quit: no line may be lost
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);

    const QStringList files = logFiles();
    QCOMPARE(files.size(), 1);
    QFile log(m_install + QStringLiteral("/log/") + files.first());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    QVERIFY(content.startsWith('['));
    QVERIFY(content.split('\n').first().contains("]:mkdir log! "));
    QVERIFY(content.contains("LineStation closed"));
    QVERIFY(content.endsWith("\r\n"));
    QVERIFY(QFile(m_install + QStringLiteral("/error.txt")).size() == 0); // emptied at start
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"

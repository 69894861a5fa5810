/*
 * Exercises the logging code behind public_log.h: line formatting, a fast formatting path that
 * must equal the general one for any timestamp, log file naming, the message handler that queues
 * formatted lines and passes them to a previously set handler, and the background thread that
 * writes queued lines to a file. init moves the working directory into a fresh temporary folder
 * and drains the queue, so each test starts with no queued lines and no log folder. cleanup
 * removes the handler, clears the previous-handler pointer and restores the directory.
 */
#include "public_log.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace {
// Shared across tests; capture_handler fills it and init empties it.
QStringList gForwarded;

// Records each message it is given, ignoring type and context, so a test can compare what the log
// handler passed on.
void capture_handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gForwarded.append(message);
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formatsLine_data();
    void formatsLine();
    void fastLineIsTheSameLine_data();
    void fastLineIsTheSameLine();
    void namesFileByStartTime();
    void handlerQueuesAndForwardsFormattedLine();
    void handlerLosesNoLineFromTwoThreads();
    void threadCreatesFolderAndWritesCrLfLines();
    void normalQuitWritesLastBatch();
    void publicDebugKeepsOnlyLastMessage();

private:
    // Created in init and deleted in cleanup, which removes the folder together with any log files
    // written into it.
    QTemporaryDir* m_dir = nullptr;
    QString m_oldCwd;
};

void TestLog::init()
{
    m_oldCwd = QDir::currentPath();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Log paths are relative ("./log/…", "error.txt"), so changing the working directory keeps
    // every written file inside the temporary folder.
    QDir::setCurrent(m_dir->path());
    // Drains lines left by an earlier test, so counts start from zero.
    PUBLIC_TakeLogLines();
    gForwarded.clear();
}

void TestLog::cleanup()
{
    qInstallMessageHandler(nullptr);
    // Without this, a later test's handler would still forward to capture_handler.
    gPrevMessageHandler = nullptr;
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

void TestLog::formatsLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");

    // Milliseconds print as three digits: 42 ms becomes ".042".
    QTest::newRow("debug with source") << int(QtDebugMsg) << QByteArray("F") << 142
                                       << "[2024-01-10 09:05:03.042][Debug] [F:142]:x";
    QTest::newRow("no source") << int(QtDebugMsg) << QByteArray() << 0 << "[2024-01-10 09:05:03.042][Debug] [:0]:x";
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("a.cpp") << 7
                             << "[2024-01-10 09:05:03.042][Warning] [a.cpp:7]:x";
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("a.cpp") << 7
                              << "[2024-01-10 09:05:03.042][Critical] [a.cpp:7]:x";
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("a.cpp") << 7
                           << "[2024-01-10 09:05:03.042][Fatal] [a.cpp:7]:x";
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("a.cpp") << 7
                          << "[2024-01-10 09:05:03.042][Info] [a.cpp:7]:x";
    // A level outside QtMsgType yields empty brackets rather than an error.
    QTest::newRow("unknown level") << 99 << QByteArray("a.cpp") << 7 << "[2024-01-10 09:05:03.042][] [a.cpp:7]:x";
}

void TestLog::formatsLine()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, expected);
    const QDateTime time(QDate(2024, 1, 10), QTime(9, 5, 3, 42));
    // An empty QByteArray becomes a null pointer, so the "no source" row tests the null file case.
    QCOMPARE(PUBLIC_FormatLogLine(QtMsgType(type), file.isNull() ? nullptr : file.constData(), line,
                                  QStringLiteral("x"), time),
             expected);
}

void TestLog::fastLineIsTheSameLine_data()
{
    // Each row is a sequence of calls, so any state the fast path keeps between calls is
    // exercised. Since t is millisecond 42, t - 42 is millisecond 0 and t - 43 is millisecond 999
    // of the previous second; t + 957 is millisecond 999 and t + 958 starts the next second.
    QTest::addColumn<QList<qint64>>("times");
    const qint64 t = QDateTime(QDate(2024, 1, 10), QTime(9, 5, 3, 42)).toMSecsSinceEpoch();
    QTest::newRow("one") << QList<qint64>{t};
    QTest::newRow("same second") << QList<qint64>{t, t + 1, t + 957};
    QTest::newRow("next second") << QList<qint64>{t + 957, t + 958, t + 1000, t + 1958};
    QTest::newRow("millisecond 0 and 999") << QList<qint64>{t - 42, t - 43, t + 957};
    QTest::newRow("clock set back") << QList<qint64>{t + 3600000, t, t + 3600000};
    QTest::newRow("new year") << QList<qint64>{
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)).toMSecsSinceEpoch(),
        QDateTime(QDate(2025, 1, 1), QTime(0, 0)).toMSecsSinceEpoch()};
    // -1 is millisecond 999 of the second before the epoch; -1000 is millisecond 0 of that second,
    // and -1001 is millisecond 999 of the one before.
    QTest::newRow("before 1970") << QList<qint64>{-1, -1000, -1001, 0};
}

void TestLog::fastLineIsTheSameLine()
{
    QFETCH(QList<qint64>, times);
    static const char kFileA[] = "src/a.cpp";
    static const char kFileB[] = "src/b.cpp";
    for (const qint64 ms : times) {
        // Changing the file between calls at the same time checks that the file part is never
        // reused from the previous call.
        for (const char* file : {kFileA, kFileB, static_cast<const char*>(nullptr)}) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
            QCOMPARE(PUBLIC_FormatLogLineAt(QtWarningMsg, file, 1234567, QStringLiteral("x y"), ms),
                     PUBLIC_FormatLogLine(QtWarningMsg, file, 1234567, QStringLiteral("x y"), at));
        }
    }
}

void TestLog::namesFileByStartTime()
{
    const QDateTime start(QDate(2024, 1, 10), QTime(9, 5, 3, 42));
    // The name is the date, an underscore, then hours, minutes, seconds and three millisecond
    // digits, relative to the working directory.
    QCOMPARE(PUBLIC_LogFilePath(start), QStringLiteral("./log/20240110_090503042.txt"));
}

void TestLog::handlerQueuesAndForwardsFormattedLine()
{
    gPrevMessageHandler = capture_handler;
    qInstallMessageHandler(log_message_handler);
    qDebug() << "hello" << QStringLiteral("world") << 5;
    const QStringList lines = PUBLIC_TakeLogLines();
    QCOMPARE(lines.size(), 1);
    // Items separated by spaces, string objects quoted, source carried.
    QVERIFY2(QRegularExpression(
                 R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[Debug\] \[.*test_log\.cpp:\d+\]:hello "world" 5$)")
                 .match(lines.first())
                 .hasMatch(),
             qPrintable(lines.first()));
    QCOMPARE(gForwarded, lines); // the previous handler receives the formatted line
}

void TestLog::handlerLosesNoLineFromTwoThreads()
{
    // No previous handler is set here, since cleanup cleared it.
    qInstallMessageHandler(log_message_handler);
    constexpr int kPerThread = 5000;
    auto writer = [](int id) {
        for (int i = 0; i < kPerThread; ++i)
            qDebug("t%d-%d", id, i);
    };
    QFuture<void> a = QtConcurrent::run(writer, 1);
    QFuture<void> b = QtConcurrent::run(writer, 2);
    QStringList all;
    // Taking lines while both writers append checks that no line is lost in the exchange; 2 × 5000
    // gives 10000 lines.
    while (!a.isFinished() || !b.isFinished())
        all += PUBLIC_TakeLogLines(); // the log thread's exchange, concurrently
    a.waitForFinished();
    b.waitForFinished();
    // Collects whatever was queued after the last pass of the loop.
    all += PUBLIC_TakeLogLines();
    QCOMPARE(all.size(), 2 * kPerThread);
    // Only the suffix is checked, since both threads end with "-4999" and either may finish last.
    QVERIFY(all.last().endsWith(QStringLiteral("-4999")));
}

void TestLog::threadCreatesFolderAndWritesCrLfLines()
{
    // init's fresh folder has no log directory, so the thread itself must create it.
    QVERIFY(!QDir(QStringLiteral("log")).exists());
    qInstallMessageHandler(log_message_handler);
    PUBLIC_StartLogThread();
    qDebug("first line");
    qWarning("second line");
    PUBLIC_StopLogThread();

    const QStringList files = QDir(QStringLiteral("log")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression(R"(^\d{8}_\d{9}\.txt$)").match(files.first()).hasMatch(), qPrintable(files.first()));
    QFile file(QStringLiteral("log/") + files.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Splitting on LF leaves each line's CR in place.
    const QList<QByteArray> lines = content.split('\n');
    QVERIFY(content.endsWith("\r\n"));
    // The first written line records that the log folder was created, followed by the working
    // directory path checked next.
    QVERIFY2(lines.at(0).contains("]:mkdir log! "), lines.at(0).constData());
    QVERIFY(lines.at(0).contains(QDir::currentPath().toLocal8Bit()));
    QVERIFY(content.contains("[Debug] ["));
    QVERIFY(content.contains("]:first line\r\n"));
    QVERIFY(content.contains("[Warning] ["));
    QVERIFY(content.contains("]:second line\r\n"));
    QVERIFY(!content.contains("gLogQuit:")); // logged after the last batch, never written
}

void TestLog::normalQuitWritesLastBatch()
{
    // With the folder already there, no creation note may be written.
    QDir().mkpath(QStringLiteral("log"));
    qInstallMessageHandler(log_message_handler);
    PUBLIC_StartLogThread();
    // The lines are logged after the thread has started, so they must be written by the batch
    // taken when it stops.
    QTest::qWait(50);
    for (int i = 0; i < 100; ++i)
        qDebug("late %d", i);
    PUBLIC_StopLogThread();

    const QStringList files = QDir(QStringLiteral("log")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(QStringLiteral("log/") + files.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("mkdir log!")); // the folder existed
    QVERIFY(content.contains("]:late 0\r\n"));
    QVERIFY(content.contains("]:late 99\r\n"));
}

void TestLog::publicDebugKeepsOnlyLastMessage()
{
    PUBLIC_Debug(QStringLiteral("10001: first"));
    PUBLIC_Debug(QStringLiteral("10002: second"));
    QFile file(QStringLiteral("error.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromLocal8Bit(file.readAll());
    // The pattern is anchored at both ends, so the file must hold exactly one date, time and
    // message: the second call replaced the first rather than appending.
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 10002: second$)").match(content).hasMatch(),
             qPrintable(content));
}

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"

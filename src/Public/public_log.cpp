#include "public_log.h"

#include "apppaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

QStringList gLogList;
std::atomic<int> gLogQuit{0};
QtMessageHandler gPrevMessageHandler = nullptr;

namespace {
// Guards gLogList. Held only for one append or one exchange, never for file output.
std::mutex gLogMutex;

// The log thread sleeps on this between batches, so quitting need not wait out
// the 3-second period.
std::mutex gWakeMutex;
std::condition_variable gWake;
std::thread gLogThread;

constexpr int kBatchPeriodMs = 3000;

void writeBatch(const QString& path, QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QFile file(path);
    // A file that cannot be opened loses this batch; the next batch tries again.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QTextStream out(&file); // local 8-bit encoding
        while (!lines.isEmpty())
            out << lines.takeFirst() << "\r\n";
        out.flush();
        file.close();
    }
    lines.clear();
}
} // namespace

QString PUBLIC_LogLevelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug");
    case QtWarningMsg:
        return QStringLiteral("Warning");
    case QtCriticalMsg:
        return QStringLiteral("Critical");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    case QtInfoMsg:
        return QStringLiteral("Info");
    }
    return QString();
}

QString PUBLIC_FormatLogLine(QtMsgType type, const char* file, int line, const QString& message, const QDateTime& time)
{
    return QStringLiteral("[%1][%2] [%3:%4]:%5")
        .arg(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), PUBLIC_LogLevelWord(type),
             file ? QString::fromUtf8(file) : QString(), QString::number(line), message);
}

QString PUBLIC_LogFilePath(const QDateTime& start)
{
    return (AppPaths::log_dir() + QStringLiteral("/%1.txt")).arg(start.toString(QStringLiteral("yyyyMMdd_hhmmsszzz")));
}

void log_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = PUBLIC_FormatLogLine(type, context.file, context.line, message, QDateTime::currentDateTime());
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        gLogList.append(line);
    }
    if (gPrevMessageHandler)
        gPrevMessageHandler(type, context, line);
}

QStringList PUBLIC_TakeLogLines()
{
    QStringList taken;
    std::lock_guard<std::mutex> lock(gLogMutex);
    taken.swap(gLogList);
    return taken;
}

namespace {
QString prepareLogFile()
{
    const QString path = PUBLIC_LogFilePath(QDateTime::currentDateTime());
    if (!QDir(AppPaths::log_dir()).exists()) {
        QDir().mkpath(AppPaths::log_dir());
        qDebug() << "mkdir log! " << QDir::currentPath();
    }
    return path;
}

void writeUntilQuit(const QString& path)
{
    for (;;) {
        QStringList batch = PUBLIC_TakeLogLines();
        writeBatch(path, batch);
        if (gLogQuit.load() != 0)
            break;
        std::unique_lock<std::mutex> lock(gWakeMutex);
        gWake.wait_for(lock, std::chrono::milliseconds(kBatchPeriodMs), [] { return gLogQuit.load() != 0; });
    }
    // Lines queued between the last exchange and the quit flag.
    QStringList rest = PUBLIC_TakeLogLines();
    writeBatch(path, rest);
    qDebug() << "gLogQuit:" << gLogQuit.load();
}
} // namespace

void logthread()
{
    writeUntilQuit(prepareLogFile());
}

void PUBLIC_StartLogThread()
{
    if (gLogThread.joinable())
        return;
    gLogQuit = 0;
    // The file name and the folder are settled before start-up goes on, so the
    // "mkdir log!" line is the first of a new folder's file.
    std::promise<void> prepared;
    std::future<void> ready = prepared.get_future();
    gLogThread = std::thread([prepared = std::move(prepared)]() mutable {
        const QString path = prepareLogFile();
        prepared.set_value();
        writeUntilQuit(path);
    });
    ready.wait();
}

void PUBLIC_StopLogThread()
{
    {
        std::lock_guard<std::mutex> lock(gWakeMutex);
        gLogQuit = 1;
    }
    gWake.notify_all();
    if (gLogThread.joinable())
        gLogThread.join();
}

void PUBLIC_Debug(const QString& text)
{
    qDebug() << text;
    QFile file(AppPaths::error_file());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString content = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text;
        file.write(content.toLocal8Bit());
        file.close();
    }
}

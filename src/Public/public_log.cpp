#include "public_log.h"

#include "apppaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <limits>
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

namespace {
// What does not change with every line, kept per logging thread: the time
// text up to the second, and each call site's file name (a call site's file
// is a literal, so its address names it).
struct LineParts
{
    qint64 second = std::numeric_limits<qint64>::min();
    QString secondText; // "yyyy-MM-dd hh:mm:ss"
    QHash<const char*, QString> files;
};

constexpr int kMaxFileNames = 4096; // call sites; past that the cache starts over

LineParts& line_parts()
{
    thread_local LineParts parts;
    return parts;
}

const QString& level_word(QtMsgType type)
{
    static const QString words[] = {QStringLiteral("Debug"), QStringLiteral("Warning"), QStringLiteral("Critical"),
                                    QStringLiteral("Fatal"), QStringLiteral("Info"),    QString()};
    switch (type) {
    case QtDebugMsg:
        return words[0];
    case QtWarningMsg:
        return words[1];
    case QtCriticalMsg:
        return words[2];
    case QtFatalMsg:
        return words[3];
    case QtInfoMsg:
        return words[4];
    }
    return words[5];
}

// "[<time>.<ms>][level] [file:line]:message", appended piece by piece.
QString build_line(const QString& secondText, int millisecond, QtMsgType type, const QString& file, int line,
                   const QString& message)
{
    char number[16];
    const int numberLength = std::snprintf(number, sizeof number, "%d", line);
    const char ms[3] = {char('0' + millisecond / 100), char('0' + millisecond / 10 % 10), char('0' + millisecond % 10)};
    const QString& level = level_word(type);
    QString text;
    text.reserve(secondText.size() + level.size() + file.size() + numberLength + message.size() + 12);
    text += QLatin1Char('[');
    text += secondText;
    text += QLatin1Char('.');
    text += QLatin1String(ms, 3);
    text += QLatin1String("][");
    text += level;
    text += QLatin1String("] [");
    text += file;
    text += QLatin1Char(':');
    text += QLatin1String(number, numberLength);
    text += QLatin1String("]:");
    text += message;
    return text;
}
} // namespace

QString PUBLIC_LogLevelWord(QtMsgType type)
{
    return level_word(type);
}

QString PUBLIC_FormatLogLine(QtMsgType type, const char* file, int line, const QString& message, const QDateTime& time)
{
    return build_line(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), time.time().msec(), type,
                      file ? QString::fromUtf8(file) : QString(), line, message);
}

QString PUBLIC_FormatLogLineAt(QtMsgType type, const char* file, int line, const QString& message,
                               qint64 msecsSinceEpoch)
{
    LineParts& parts = line_parts();
    // Floor division: times before 1970 still split into second and millisecond.
    qint64 second = msecsSinceEpoch / 1000;
    int millisecond = int(msecsSinceEpoch % 1000);
    if (millisecond < 0) {
        --second;
        millisecond += 1000;
    }
    if (second != parts.second) {
        // Local time changes its offset only on a whole second, so the text of
        // one second holds for all its milliseconds.
        parts.secondText =
            QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        parts.second = second;
    }
    static const QString kNoFile;
    const QString* fileName = &kNoFile;
    if (file) {
        auto it = parts.files.find(file);
        if (it == parts.files.end()) {
            if (parts.files.size() >= kMaxFileNames)
                parts.files.clear();
            it = parts.files.insert(file, QString::fromUtf8(file));
        }
        fileName = &it.value();
    }
    return build_line(parts.secondText, millisecond, type, *fileName, line, message);
}

QString PUBLIC_LogFilePath(const QDateTime& start)
{
    return (AppPaths::log_dir() + QStringLiteral("/%1.txt")).arg(start.toString(QStringLiteral("yyyyMMdd_hhmmsszzz")));
}

void log_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const QString line = PUBLIC_FormatLogLineAt(type, context.file, context.line, message, now);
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

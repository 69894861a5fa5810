#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

// Every diagnostic line of the tool, from any thread, is formatted by
// log_message_handler and queued; logthread writes the queue in batches into
// one file per run under ./log.

extern QStringList gLogList;      // formatted lines not yet written (guarded by gLogMutex)
extern std::atomic<int> gLogQuit; // set to 1 once the event loop has returned
extern QtMessageHandler gPrevMessageHandler;

void log_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Body of the log thread: writes a batch every 3 seconds until gLogQuit is set,
// then writes what is still queued and returns.
void logthread();

// Starts logthread on a thread of its own.
void PUBLIC_StartLogThread();
// Sets gLogQuit, wakes the log thread and waits until it has written its last
// batch, so a normal quit loses no line.
void PUBLIC_StopLogThread();

// Logs text as a debug message and replaces the content of ./error.txt with it.
void PUBLIC_Debug(const QString& text);

// One log line without its line end: "[time][level] [file:line]:message".
QString PUBLIC_FormatLogLine(QtMsgType type, const char* file, int line, const QString& message, const QDateTime& time);
// The same line for a time in milliseconds since 1970 (UTC), shown in local
// time, as the handler makes it: the time text of the current second and each
// call site's file name are made once per thread.
QString PUBLIC_FormatLogLineAt(QtMsgType type, const char* file, int line, const QString& message,
                               qint64 msecsSinceEpoch);
QString PUBLIC_LogLevelWord(QtMsgType type);
// "./log/yyyyMMdd_hhmmsszzz.txt" for a thread started at `start`.
QString PUBLIC_LogFilePath(const QDateTime& start);
// Takes every queued line at once (one exchange under the queue lock).
QStringList PUBLIC_TakeLogLines();

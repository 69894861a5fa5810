/*
 * Runs one external program under a single time budget that covers both starting and running, with
 * stdin and stderr on the null device and LC_ALL forced to C. The result is marked finished only
 * for a normal exit within the budget. On a time-out the program is killed, and whatever it
 * printed is still returned.
 */
#include "hostprobeprocess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

HostProcessResult HostProcess::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    HostProcessResult result;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return result; // not installed, or not startable
    // The finish wait gets only what starting left of the budget. Example: a 2000 ms limit with a
    // 300 ms start leaves 1700 ms.
    const int left = qMax(0, timeoutMs - int(clock.elapsed()));
    if (!process.waitForFinished(left)) {
        process.kill();
        // After the kill, the process gets up to a second to end before its output is read.
        process.waitForFinished(1000);
        result.output = process.readAllStandardOutput();
        return result;
    }
    result.output = process.readAllStandardOutput();
    // A crash returns the output but leaves finished false and exitCode -1.
    if (process.exitStatus() == QProcess::NormalExit) {
        result.finished = true;
        result.exitCode = process.exitCode();
    }
    return result;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What an external program left behind.
struct HostProcessResult
{
    bool finished = false; // started and exited by itself within the time limit
    int exitCode = -1;     // -1 unless finished
    QByteArray output;     // standard output, also when it was stopped
};

// The host probes' only way to run a program. Every run has a hard time limit,
// so a hanging tool never blocks a pipeline thread.
class HostProcess
{
public:
    // Runs program without a shell and in the C locale, so the texts callers
    // look for are the untranslated ones. Kills it after timeoutMs.
    static HostProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs);
};

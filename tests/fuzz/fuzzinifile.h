#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// What the INI readers' fuzzers share: a quiet message handler, a temporary
// folder, and each input written to a file of its own.
namespace fuzzini {

inline void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] inline void fail(const char* target, const char* what)
{
    fprintf(stderr, "%s: %s\n", target, what);
    abort();
}

inline std::unique_ptr<QTemporaryDir>& folder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

// For LLVMFuzzerInitialize: 0 when the temporary folder is there.
inline int initialize()
{
    qInstallMessageHandler(silent);
    folder().reset(new QTemporaryDir);
    return folder()->isValid() ? 0 : 1;
}

// Writes the input to STEM-N.ini. A new name each time: the settings store
// caches a file by name and re-reads it only when its size or time changed,
// which a rewrite within the same second may not show.
inline QString write_input(const char* target, const char* stem, const uint8_t* data, size_t size)
{
    static quint64 serial = 0;
    const QString path = folder()->filePath(QStringLiteral("%1-%2.ini").arg(QLatin1String(stem)).arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(target, "cannot write the temporary file");
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace fuzzini

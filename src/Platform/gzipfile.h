#pragma once

#include <QString>

// gzip compression of a whole file, as the configuration export needs it
// ("tmp.tar" -> "tmp.tar.gz"): one gzip member, default level.
class GzipFile
{
public:
    // Compresses source into target (created or truncated). False, with the
    // reason in error, when either cannot be opened or a write fails; a
    // partly written target is removed.
    static bool compress(const QString& source, const QString& target, QString* error = nullptr);
};

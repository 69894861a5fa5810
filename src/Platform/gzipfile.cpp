/*
 * Streams a whole file through zlib's gzip writer in 8 KiB blocks and reports the first failure
 * through an optional error string. GzCloser lets a unique_ptr close the gz handle on an early
 * return, while the explicit release and close at the end lets the close result count as a write
 * result.
 */
#include "gzipfile.h"

#include <QFile>

#include <zlib.h>

#include <memory>

namespace {
struct GzCloser
{
    void operator()(gzFile_s* file) const
    {
        if (file)
            gzclose(file);
    }
};
using GzFilePtr = std::unique_ptr<gzFile_s, GzCloser>;

// Stores the message only when the caller asked for one, and always returns false so callers can
// return its result directly.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

bool GzipFile::compress(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    bool written = false;
    {
        GzFilePtr out(gzopen(QFile::encodeName(target).constData(), "wb"));
        if (!out)
            return fail(error, QStringLiteral("cannot create %1").arg(target));
        // From here on the target exists, so every failure below reaches the removal at the end.
        written = true;
        char block[8192];
        for (;;) {
            // read returns -1 on an error and 0 at end of file; both end the loop.
            const qint64 got = in.read(block, sizeof block);
            if (got < 0) {
                written = false;
                fail(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
                break;
            }
            if (got == 0)
                break;
            // gzwrite returns the number of uncompressed bytes it took, so anything less than got
            // is a failed write.
            if (gzwrite(out.get(), block, unsigned(got)) != int(got)) {
                written = false;
                fail(error, QStringLiteral("cannot write %1").arg(target));
                break;
            }
        }
        // Closing flushes the last block and the trailer; a failure there is a failed write.
        if (gzclose(out.release()) != Z_OK && written) {
            written = false;
            fail(error, QStringLiteral("cannot write %1").arg(target));
        }
    }
    // A failure in reading, writing or closing removes the target, so no truncated archive is left
    // behind.
    if (!written)
        QFile::remove(target);
    return written;
}

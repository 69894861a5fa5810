#pragma once

#include <QByteArray>
#include <QString>

// Reads a file the operator chose for a camera (a web logo, an alarm sound)
// after checking its size, so a huge file is refused before a byte of it is
// read. Blocking: run it off the GUI thread.
class UploadFileReader
{
public:
    // Files a camera takes are far smaller: a logo picture, a few seconds of
    // sound. Base64 makes a third more of it again in one JSON request.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

    enum class Status
    {
        Ok,
        OpenFailed,
        TooLarge,
    };

    struct Result
    {
        Status status = Status::OpenFailed;
        QByteArray bytes;
    };

    // The whole file, or why not.
    static Result read(const QString& path, qint64 maxBytes = kMaxFileBytes);
    // Whether a file of this size may be sent, checked before reading it.
    static bool too_large(const QString& path, qint64 maxBytes = kMaxFileBytes);
    // "Hint.FileTooLarge" with the limit in MiB.
    static QString too_large_text(qint64 maxBytes = kMaxFileBytes);
};

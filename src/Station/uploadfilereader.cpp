#include "uploadfilereader.h"

#include "public_translate.h"

#include <QFile>
#include <QFileInfo>

bool UploadFileReader::too_large(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    return info.exists() && info.size() > maxBytes;
}

UploadFileReader::Result UploadFileReader::read(const QString& path, qint64 maxBytes)
{
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // The size is asked again from the open file: it may have grown since
    // the operator chose it, and a device file reports none.
    if (file.size() > maxBytes) {
        result.status = Status::TooLarge;
        return result;
    }
    result.bytes = file.read(maxBytes + 1);
    if (result.bytes.size() > maxBytes) {
        result.bytes.clear();
        result.status = Status::TooLarge;
        return result;
    }
    result.status = Status::Ok;
    return result;
}

QString UploadFileReader::too_large_text(qint64 maxBytes)
{
    return PUBLIC_Translate(QStringLiteral("Hint.FileTooLarge")).arg(maxBytes / (1024 * 1024));
}

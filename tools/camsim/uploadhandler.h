#pragma once

#include "mhdhandles.h"
#include "updatefilecheck.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <memory>

// Reads one multipart/form-data upload as it streams in: file parts are only
// counted and hashed, never kept, so firmware-sized uploads cost no memory.
class UploadHandler
{
public:
    struct Part
    {
        QString name;
        QString fileName; // empty for a plain field
        qint64 size = 0;
        QByteArray md5Hex;
        QString update; // UpdateFileCheck's verdict: empty, "ok" or the fault
    };
    struct Result
    {
        bool wellFormed = false;
        QVector<Part> files;
        QByteArray param; // value of the "param" field, if any
        QStringList otherFields;

        QJsonObject toJson() const;
    };

    explicit UploadHandler(MHD_Connection* connection);
    ~UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    // False when the request is not multipart/form-data with a boundary.
    bool isValid() const { return bool(m_processor); }
    bool feed(const char* data, size_t size);
    Result finish();

private:
    static MHD_Result iterate(void* self, MHD_ValueKind kind, const char* key, const char* fileName,
                              const char* contentType, const char* transferEncoding, const char* data, uint64_t offset,
                              size_t size);
    void closeFilePart();

    MhdPostProcessorPtr m_processor;
    Result m_result;
    bool m_failed = false;
    bool m_inFile = false;
    QString m_currentName;
    QString m_currentFile;
    std::unique_ptr<QCryptographicHash> m_md5;
    std::unique_ptr<UpdateFileCheck> m_update;
    qint64 m_size = 0;
};

#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// Checks an uploaded file as a camera's firmware path does when it is an
// update container ("FPUA"): header fields, item header, lengths and the MD5
// of name and payload. Fed in pieces as the upload streams in.
class UpdateFileCheck
{
public:
    UpdateFileCheck();
    void add(const char* data, qint64 size);
    // Empty for a file that is no update container (a plain firmware image),
    // "ok" for a sound one, else what is wrong with it.
    QString verdict() const;

private:
    QByteArray m_head; // the first 140 bytes
    QCryptographicHash m_md5{QCryptographicHash::Md5};
    qint64 m_size = 0;
};

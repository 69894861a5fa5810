#pragma once

#include <QFile>
#include <QJsonValue>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

// Writes one JSON object per line for every datagram and HTTP request camsim
// receives. Lines are flushed at once because tests read the file while camsim
// is still running; the HTTP servers write from their own threads.
class RequestLog
{
public:
    // Keys stay in insertion order so the lines read naturally ("t" first).
    using Entry = QVector<QPair<QString, QJsonValue>>;

    bool open(const QString& path, QString* error);
    bool isOpen() const { return m_file.isOpen(); }
    void write(const Entry& entry);

    static QByteArray toJsonLine(const Entry& entry);

private:
    QMutex m_mutex;
    QFile m_file;
};

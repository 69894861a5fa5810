#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

// The simulator's request log: one JSON object per datagram it received.
class CamsimLog
{
public:
    static QVector<QJsonObject> read()
    {
        QVector<QJsonObject> entries;
        QFile file(qEnvironmentVariable("CAMSIM_LOG"));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                entries.append(QJsonDocument::fromJson(line).object());
        }
        return entries;
    }

    // Accepted search requests, by the sender's address (without port).
    static QVector<QJsonObject> searchRequests()
    {
        QVector<QJsonObject> requests;
        for (const QJsonObject& entry : read()) {
            if (entry.value(QStringLiteral("accepted")).toBool() && entry.value(QStringLiteral("type")).toInt() == 4117)
                requests.append(entry);
        }
        return requests;
    }

    static QString senderAddress(const QJsonObject& entry)
    {
        return entry.value(QStringLiteral("from")).toString().section(QLatin1Char(':'), 0, 0);
    }
};

#pragma once

#include <QDateTime>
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

    // HTTP requests of one camera that passed the digest check, optionally of one selector.
    static QVector<QJsonObject> requests(int camera, const QString& endpoint, const QString& selector = QString())
    {
        QVector<QJsonObject> found;
        for (const QJsonObject& entry : read()) {
            if (entry.value(QStringLiteral("camera")).toInt(-1) == camera &&
                entry.value(QStringLiteral("endpoint")).toString() == endpoint &&
                entry.value(QStringLiteral("digest")).toString() == QLatin1String("ok") &&
                (selector.isEmpty() || entry.value(QStringLiteral("selector")).toString() == selector))
                found.append(entry);
        }
        return found;
    }

    // Milliseconds from entry a to entry b.
    static qint64 msBetween(const QJsonObject& a, const QJsonObject& b)
    {
        return QDateTime::fromString(a.value(QStringLiteral("t")).toString(), Qt::ISODateWithMs)
            .msecsTo(QDateTime::fromString(b.value(QStringLiteral("t")).toString(), Qt::ISODateWithMs));
    }

    static QString senderAddress(const QJsonObject& entry)
    {
        return entry.value(QStringLiteral("from")).toString().section(QLatin1Char(':'), 0, 0);
    }
};

#include "requestlog.h"

#include <QJsonDocument>
#include <QJsonObject>

bool RequestLog::open(const QString& path, QString* error)
{
    QMutexLocker lock(&m_mutex);
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot open log file %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void RequestLog::write(const Entry& entry)
{
    const QByteArray line = toJsonLine(entry);
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    // One write call per line, so a concurrent reader never sees half a line.
    m_file.write(line);
    m_file.flush();
}

QByteArray RequestLog::toJsonLine(const Entry& entry)
{
    QByteArray line = "{";
    for (int i = 0; i < entry.size(); ++i) {
        // Let QJsonDocument do the escaping: wrap the pair in an object and strip the braces.
        QJsonObject single;
        single.insert(entry.at(i).first, entry.at(i).second);
        const QByteArray member = QJsonDocument(single).toJson(QJsonDocument::Compact);
        if (i > 0)
            line += ',';
        line += member.mid(1, member.size() - 2);
    }
    line += "}\n";
    return line;
}

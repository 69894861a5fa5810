#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>

// The part of one camera that changes through HTTP: settings written by the
// station, and the progress of an upgrade. Shared by its connection threads.
class DeviceState
{
public:
    // The data last written under key, or defaults when nothing was written.
    QJsonObject read(const QString& key, const QJsonObject& defaults) const;
    // Lays the written keys over the current data (stored, else defaults).
    void write(const QString& key, const QJsonObject& defaults, const QJsonObject& written);
    // Factory restore: every written setting is forgotten.
    void clearSettings();

    // An accepted upload starts the apply phase that the progress reports.
    void startUpgrade();
    void resetUpgrade();
    // 0 before any upload, then climbing linearly to 100 over seconds.
    int progress(int seconds) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QJsonObject> m_settings;
    QElapsedTimer m_upgrade; // invalid while no upgrade runs
};

#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>

// The part of one camera that changes through HTTP: settings written by the
// station, the progress of an upgrade and of a lens calibration. Shared by its
// connection threads.
class DeviceState
{
public:
    enum class Calibration
    {
        Idle,     // none running: the last result stands
        Running,  // this query is answered "in progress"
        Finished, // this query is the first to see the result
    };

    // The data last written under key, or defaults when nothing was written.
    QJsonObject read(const QString& key, const QJsonObject& defaults) const;
    // Lays the written keys over the current data (stored, else defaults);
    // objects on both sides are merged member by member, anything else replaced.
    void write(const QString& key, const QJsonObject& defaults, const QJsonObject& written);
    static QJsonObject merged(QJsonObject base, const QJsonObject& over);
    // Factory restore: every written setting is forgotten.
    void clearSettings();

    // An accepted upload starts the apply phase that the progress reports.
    void startUpgrade();
    void resetUpgrade();
    // 0 before any upload, then climbing linearly to 100 over seconds.
    int progress(int seconds) const;

    // A calibration answers busyQueries state queries "in progress", then is done.
    // It survives reboots and a factory restore, as the lens data does.
    void startCalibration(int busyQueries);
    Calibration pollCalibration();

private:
    mutable QMutex m_mutex;
    QHash<QString, QJsonObject> m_settings;
    QElapsedTimer m_upgrade;    // invalid while no upgrade runs
    int m_calibrationLeft = -1; // "in progress" answers still to give; -1: no calibration running
};

/*
 * Keeps one camera's changeable state behind one mutex: JSON settings per key, an elapsed timer
 * for an upgrade, and a countdown for a calibration. Each public method holds the lock for its
 * whole body, so calls from different connection threads see whole updates, and write calls the
 * static merged while holding it.
 */
#include "devicestate.h"

#include <algorithm>

QJsonObject DeviceState::read(const QString& key, const QJsonObject& defaults) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_settings.constFind(key);
    return it == m_settings.constEnd() ? defaults : *it;
}

// The first write to a key seeds it from defaults, so unwritten fields keep their defaults;
// defaults {a:1,b:{c:2}} with written {b:{d:3}} stores {a:1,b:{c:2,d:3}}.
void DeviceState::write(const QString& key, const QJsonObject& defaults, const QJsonObject& written)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_settings.find(key);
    if (it == m_settings.end())
        it = m_settings.insert(key, defaults);
    *it = merged(*it, written);
}

// Recurses only where both sides hold objects; an array or scalar in over replaces the base value
// whole, and a null in over is stored as null instead of removing the field.
QJsonObject DeviceState::merged(QJsonObject base, const QJsonObject& over)
{
    for (auto field = over.constBegin(); field != over.constEnd(); ++field) {
        const QJsonValue current = base.value(field.key());
        if (current.isObject() && field.value().isObject())
            base.insert(field.key(), merged(current.toObject(), field.value().toObject()));
        else
            base.insert(field.key(), field.value());
    }
    return base;
}

void DeviceState::clearSettings()
{
    QMutexLocker lock(&m_mutex);
    m_settings.clear();
}

void DeviceState::startUpgrade()
{
    QMutexLocker lock(&m_mutex);
    m_upgrade.start();
}

void DeviceState::resetUpgrade()
{
    QMutexLocker lock(&m_mutex);
    m_upgrade.invalidate();
}

int DeviceState::progress(int seconds) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_upgrade.isValid())
        return 0;
    if (seconds <= 0)
        return 100;
    // With seconds 60 and 15000 ms elapsed this is 15000*100/60000 = 25; the qint64 product avoids
    // overflow on long runs, and min holds the result at 100 once the time has passed.
    return int(std::min<qint64>(100, m_upgrade.elapsed() * 100 / (qint64(seconds) * 1000)));
}

void DeviceState::startCalibration(int busyQueries)
{
    QMutexLocker lock(&m_mutex);
    m_calibrationLeft = std::max(0, busyQueries);
}

// startCalibration(2) gives Running, Running, Finished, then Idle on every later poll until the
// next start; a count of 0 gives Finished at once.
DeviceState::Calibration DeviceState::pollCalibration()
{
    QMutexLocker lock(&m_mutex);
    if (m_calibrationLeft < 0)
        return Calibration::Idle;
    if (m_calibrationLeft > 0) {
        --m_calibrationLeft;
        return Calibration::Running;
    }
    m_calibrationLeft = -1;
    return Calibration::Finished;
}

#pragma once

// Line records written the way the station writes them, for the tests that read them back.
#include "recordsstore.h"

#include <QtTest>

#include <ctime>

namespace RecordsData {
// Local time for the tests: eight hours east of UTC and no summer time, so a
// date's local midnight is never UTC midnight and a wrong zone shows.
inline void useChinaTime()
{
    qputenv("TZ", "CST-8");
    tzset();
}

inline LineRecord record(const QDateTime& time, const QString& serial, const QString& runId, const QString& item,
                         const char* verdict, const QString& station = QStringLiteral("S1"))
{
    LineRecord line;
    line.uuid = QUuid::createUuid();
    line.time = time.toUTC();
    line.station = station;
    line.runId = runId;
    line.serialNumber = serial;
    line.mac = QStringLiteral("00:11:22:33:44:55");
    line.model = QStringLiteral("IPC-B1/2");
    line.firmware = QStringLiteral("V1.2.3");
    line.item = item;
    line.verdict = QString::fromLatin1(verdict);
    line.value = QStringLiteral("-70");
    line.text = QStringLiteral("%1 %2").arg(item, line.verdict);
    return line;
}

// Writes records through the store into a new SQLite file at path.
inline bool write(const QString& path, const QList<LineRecord>& records)
{
    RecordsStore store;
    store.open(path, QFileInfo(path).absolutePath());
    for (const LineRecord& line : records)
        store.append(line);
    const bool ok = store.flush(10000);
    return store.close() == 0 && ok;
}
} // namespace RecordsData

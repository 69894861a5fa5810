#include "recordsreport.h"

#include "testrecord.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace {
struct Turn
{
    QString serialNumber;
    QDateTime last;     // its latest record
    int lastIndex = -1; // equal times: the later inserted wins
    bool failed = false;
    bool passed = false;
    bool good() const { return passed && !failed; }
};

// Turns by serial number and run; records of an older layout have no run and
// count as one turn of their camera.
QList<Turn> turns_of(const QList<LineRecord>& records)
{
    QHash<QPair<QString, QString>, int> index;
    QList<Turn> turns;
    for (int i = 0; i < records.size(); ++i) {
        const LineRecord& record = records.at(i);
        if (record.serialNumber.isEmpty())
            continue;
        const QPair<QString, QString> key(record.serialNumber, record.runId);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, turns.size());
            Turn turn;
            turn.serialNumber = record.serialNumber;
            turns.append(turn);
        }
        Turn& turn = turns[it.value()];
        if (!turn.last.isValid() || record.time >= turn.last) {
            turn.last = record.time;
            turn.lastIndex = i;
        }
        if (record.verdict == QLatin1String(TestRecord::kFail))
            turn.failed = true;
        else if (record.verdict == QLatin1String(TestRecord::kPass))
            turn.passed = true;
    }
    return turns;
}

bool later(const Turn& a, const Turn& b)
{
    return a.last != b.last ? a.last > b.last : a.lastIndex > b.lastIndex;
}

// Start of the local hour of time, as an instant: local minutes are taken off,
// so offsets of half an hour land right too.
qint64 local_hour_start(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QTime clock = local.time();
    return time.toMSecsSinceEpoch() - ((qint64(clock.minute()) * 60 + clock.second()) * 1000 + clock.msec());
}
} // namespace

RecordsReport::RecordsReport(const QList<LineRecord>& records, const QDateTime& since, const QDateTime& until)
    : m_since(since), m_until(until)
{
    for (const LineRecord& record : records) {
        if (since.isValid() && record.time < since)
            continue;
        if (until.isValid() && record.time >= until)
            continue;
        m_records.append(record);
    }
    // The reader orders by time already; a stable sort keeps insertion order for equal times.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const LineRecord& a, const LineRecord& b) { return a.time < b.time; });
}

int RecordsReport::cameras() const
{
    QSet<QString> serials;
    for (const LineRecord& record : m_records) {
        if (!record.serialNumber.isEmpty())
            serials.insert(record.serialNumber);
    }
    return serials.size();
}

int RecordsReport::passed_cameras() const
{
    QHash<QString, Turn> lastTurn;
    for (const Turn& turn : turns_of(m_records)) {
        auto it = lastTurn.find(turn.serialNumber);
        if (it == lastTurn.end())
            lastTurn.insert(turn.serialNumber, turn);
        else if (later(turn, it.value()))
            it.value() = turn;
    }
    int passed = 0;
    for (const Turn& turn : lastTurn) {
        if (turn.good())
            ++passed;
    }
    return passed;
}

QMap<QString, RecordsReport::ItemCount> RecordsReport::items() const
{
    QMap<QString, ItemCount> counts;
    for (const LineRecord& record : m_records) {
        if (record.item.isEmpty())
            continue;
        if (record.verdict == QLatin1String(TestRecord::kPass))
            ++counts[record.item].pass;
        else if (record.verdict == QLatin1String(TestRecord::kFail))
            ++counts[record.item].fail;
    }
    return counts;
}

QStringList RecordsReport::stations() const
{
    QSet<QString> names;
    for (const LineRecord& record : m_records) {
        if (!record.station.isEmpty())
            names.insert(record.station);
    }
    QStringList sorted = names.values();
    sorted.sort();
    return sorted;
}

QList<RecordsReport::HourCount> RecordsReport::per_hour() const
{
    QMap<qint64, QSet<QString>> tested;
    QMap<qint64, QSet<QString>> passed;
    for (const LineRecord& record : m_records) {
        QSet<QString>& serials = tested[local_hour_start(record.time)];
        if (!record.serialNumber.isEmpty())
            serials.insert(record.serialNumber);
    }
    for (const Turn& turn : turns_of(m_records)) {
        if (turn.good())
            passed[local_hour_start(turn.last)].insert(turn.serialNumber);
    }
    QList<HourCount> hours;
    for (auto it = tested.cbegin(); it != tested.cend(); ++it) {
        HourCount hour;
        hour.hour = QDateTime::fromMSecsSinceEpoch(it.key(), Qt::LocalTime);
        hour.tested = it.value().size();
        hour.passed = passed.value(it.key()).size();
        hours.append(hour);
    }
    return hours;
}

QList<RecordsReport::FailureCount> RecordsReport::top_failures(int n) const
{
    QList<FailureCount> failures;
    const QMap<QString, ItemCount> counts = items();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value().fail > 0)
            failures.append(FailureCount{it.key(), it.value().fail});
    }
    // The map's name order stays for equal counts.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const FailureCount& a, const FailureCount& b) { return a.count > b.count; });
    if (n >= 0 && failures.size() > n)
        failures = failures.mid(0, n);
    return failures;
}

QJsonObject RecordsReport::summary() const
{
    QJsonObject itemCounts;
    const QMap<QString, ItemCount> counts = items();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        itemCounts.insert(it.key(), QJsonObject{{QStringLiteral("pass"), it.value().pass},
                                                {QStringLiteral("fail"), it.value().fail}});
    return QJsonObject{{QStringLiteral("cameras"), cameras()},
                       {QStringLiteral("passedCameras"), passed_cameras()},
                       {QStringLiteral("items"), itemCounts},
                       {QStringLiteral("stations"), QJsonArray::fromStringList(stations())}};
}

QByteArray RecordsReport::html() const
{
    return QByteArray();
}

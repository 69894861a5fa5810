#include "recordsreport.h"

#include "public_translate.h"
#include "testrecord.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {
struct Turn
{
    QString serialNumber;
    QDateTime last;     // its latest record
    int lastIndex = -1; // equal times: the later inserted wins
    QString station;
    QStringList failedItems;
    bool failed = false;
    bool passed = false;
    bool good() const { return passed && !failed; }
};

// Discovery reports serial numbers in lower case, a logged-in camera in its
// own: one camera either way.
QString camera_of(const QString& serialNumber)
{
    return serialNumber.toUpper();
}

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
        const QPair<QString, QString> key(camera_of(record.serialNumber), record.runId);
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
            turn.station = record.station;
        }
        if (record.verdict == QLatin1String(TestRecord::kFail)) {
            turn.failed = true;
            if (!turn.failedItems.contains(record.item))
                turn.failedItems.append(record.item);
        } else if (record.verdict == QLatin1String(TestRecord::kPass)) {
            turn.passed = true;
        }
    }
    return turns;
}

bool later(const Turn& a, const Turn& b)
{
    return a.last != b.last ? a.last > b.last : a.lastIndex > b.lastIndex;
}

// Each camera's last turn: the one that says whether it leaves the line good.
QHash<QString, Turn> last_turns(const QList<LineRecord>& records)
{
    QHash<QString, Turn> lastTurn;
    for (const Turn& turn : turns_of(records)) {
        auto it = lastTurn.find(camera_of(turn.serialNumber));
        if (it == lastTurn.end())
            lastTurn.insert(camera_of(turn.serialNumber), turn);
        else if (later(turn, it.value()))
            it.value() = turn;
    }
    return lastTurn;
}

// Starts of local hours, as instants. Zone offsets are whole minutes, so one
// conversion to local time per UTC minute serves every record in it: a day
// has tens of thousands of records and each conversion asks the C library.
class LocalHours
{
public:
    qint64 start_of(const QDateTime& time)
    {
        const qint64 msecs = time.toMSecsSinceEpoch();
        const qint64 minute = msecs >= 0 ? msecs / 60000 : (msecs - 59999) / 60000;
        auto it = m_minutes.constFind(minute);
        if (it == m_minutes.constEnd()) {
            const QTime clock = QDateTime::fromMSecsSinceEpoch(minute * 60000, Qt::UTC).toLocalTime().time();
            it = m_minutes.insert(minute, minute * 60000 - (qint64(clock.minute()) * 60 + clock.second()) * 1000);
        }
        return it.value();
    }

private:
    QHash<qint64, qint64> m_minutes; // UTC minute: start of its local hour
};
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
            serials.insert(camera_of(record.serialNumber));
    }
    return serials.size();
}

int RecordsReport::passed_cameras() const
{
    int passed = 0;
    for (const Turn& turn : last_turns(m_records)) {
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
    LocalHours hours_of;
    for (const LineRecord& record : m_records) {
        QSet<QString>& serials = tested[hours_of.start_of(record.time)];
        if (!record.serialNumber.isEmpty())
            serials.insert(camera_of(record.serialNumber));
    }
    for (const Turn& turn : turns_of(m_records)) {
        if (turn.good())
            passed[hours_of.start_of(turn.last)].insert(camera_of(turn.serialNumber));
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

namespace {
// Bar fills; the page's rendering test looks for them in a screenshot.
const char* const kPassFill = "#2e7d32";
const char* const kFailFill = "#c62828";
const char* const kTestedFill = "#1565c0";
const char* const kFailureFill = "#ef6c00";

const int kChartWidth = 760;
const int kLabelWidth = 150;
const int kBarRow = 26;
const int kTopFailures = 10;
// A bad day still makes a page that opens quickly; the export has the rest.
const int kNotPassedRows = 500;

QString tr(const char* key)
{
    return PUBLIC_Translate(QStringLiteral("Records.") + QLatin1String(key)).toHtmlEscaped();
}

// Every text that comes from records goes through here: a serial number or an
// item name is data, never markup.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString percent(int part, int whole)
{
    return whole > 0 ? QString::number(100.0 * part / whole, 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
}

QString local_text(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("…");
}

QString bar(double x, double y, double width, double height, const char* fill, const QString& title)
{
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6</title></rect>")
        .arg(x, 0, 'f', 1)
        .arg(y, 0, 'f', 1)
        .arg(width, 0, 'f', 1)
        .arg(height, 0, 'f', 1)
        .arg(QLatin1String(fill), title);
}

QString text_at(double x, double y, const QString& escaped, const char* anchor = "start")
{
    return QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\">%4</text>")
        .arg(x, 0, 'f', 1)
        .arg(y, 0, 'f', 1)
        .arg(QLatin1String(anchor), escaped);
}

// Inline SVG needs no namespace attribute inside HTML, and the page names no
// address at all.
QString svg_open(int height, const QString& label)
{
    return QStringLiteral("<svg width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">")
        .arg(kChartWidth)
        .arg(height)
        .arg(label);
}

QString legend(double x, double y, const char* fill, const QString& label)
{
    return bar(x, y - 10, 12, 12, fill, label) + text_at(x + 16, y, label);
}

QString items_chart(const QMap<QString, RecordsReport::ItemCount>& items)
{
    int most = 1;
    for (const RecordsReport::ItemCount& count : items)
        most = std::max(most, count.pass + count.fail);
    const double span = kChartWidth - kLabelWidth - 130;
    QString svg = svg_open(30 + kBarRow * items.size(), tr("YieldPerItem"));
    svg += legend(kLabelWidth, 14, kPassFill, tr("Pass")) + legend(kLabelWidth + 90, 14, kFailFill, tr("Fail"));
    int row = 0;
    for (auto it = items.cbegin(); it != items.cend(); ++it, ++row) {
        const RecordsReport::ItemCount& count = it.value();
        const double y = 26 + row * kBarRow;
        const double passWidth = span * count.pass / most;
        const double failWidth = span * count.fail / most;
        svg += text_at(kLabelWidth - 8, y + 15, esc(it.key()), "end");
        svg += bar(kLabelWidth, y + 2, passWidth, kBarRow - 6, kPassFill,
                   QStringLiteral("%1 %2: %3").arg(esc(it.key()), tr("Pass")).arg(count.pass));
        svg += bar(kLabelWidth + passWidth, y + 2, failWidth, kBarRow - 6, kFailFill,
                   QStringLiteral("%1 %2: %3").arg(esc(it.key()), tr("Fail")).arg(count.fail));
        svg += text_at(kLabelWidth + passWidth + failWidth + 6, y + 15,
                       QStringLiteral("%1 / %2 (%3)")
                           .arg(count.pass)
                           .arg(count.fail)
                           .arg(percent(count.pass, count.pass + count.fail)));
    }
    return svg + QStringLiteral("</svg>\n");
}

QString hours_chart(const QList<RecordsReport::HourCount>& hours)
{
    const int height = 260;
    const double top = 30;
    const double bottom = height - 40;
    const double left = 50;
    int most = 1;
    for (const RecordsReport::HourCount& hour : hours)
        most = std::max(most, hour.tested);
    const double slot = (kChartWidth - left - 10) / std::max(1, hours.size());
    const double barWidth = std::max(1.0, std::min(24.0, slot * 0.4));
    // Labels no closer than about 40 pixels, for a month of hours.
    const int labelEvery = std::max(1, int(std::ceil(40 / slot)));
    QString svg = svg_open(height, tr("CamerasPerHour"));
    svg += legend(left, 14, kTestedFill, tr("Tested")) + legend(left + 110, 14, kPassFill, tr("Passed"));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#888\"/>")
               .arg(left)
               .arg(bottom)
               .arg(kChartWidth - 10);
    svg += text_at(left - 6, top + 4, QString::number(most), "end") +
           text_at(left - 6, bottom, QStringLiteral("0"), "end");
    for (int i = 0; i < hours.size(); ++i) {
        const RecordsReport::HourCount& hour = hours.at(i);
        const double x = left + i * slot + slot / 2;
        const double testedHeight = (bottom - top) * hour.tested / most;
        const double passedHeight = (bottom - top) * hour.passed / most;
        const QString when = hour.hour.toString(QStringLiteral("yyyy-MM-dd HH:00"));
        svg += bar(x - barWidth, bottom - testedHeight, barWidth, testedHeight, kTestedFill,
                   QStringLiteral("%1 %2: %3").arg(when, tr("Tested")).arg(hour.tested));
        svg += bar(x, bottom - passedHeight, barWidth, passedHeight, kPassFill,
                   QStringLiteral("%1 %2: %3").arg(when, tr("Passed")).arg(hour.passed));
        if (i % labelEvery == 0)
            svg += text_at(x, bottom + 16, hour.hour.toString(QStringLiteral("HH:00")), "middle");
    }
    return svg + QStringLiteral("</svg>\n");
}

QString failures_chart(const QList<RecordsReport::FailureCount>& failures)
{
    int most = 1;
    for (const RecordsReport::FailureCount& failure : failures)
        most = std::max(most, failure.count);
    const double span = kChartWidth - kLabelWidth - 80;
    QString svg = svg_open(10 + kBarRow * failures.size(), tr("TopFailures"));
    for (int row = 0; row < failures.size(); ++row) {
        const RecordsReport::FailureCount& failure = failures.at(row);
        const double y = 4 + row * kBarRow;
        const double width = span * failure.count / most;
        svg += text_at(kLabelWidth - 8, y + 15, esc(failure.item), "end");
        svg += bar(kLabelWidth, y + 2, width, kBarRow - 6, kFailureFill,
                   QStringLiteral("%1: %2").arg(esc(failure.item)).arg(failure.count));
        svg += text_at(kLabelWidth + width + 6, y + 15, QString::number(failure.count));
    }
    return svg + QStringLiteral("</svg>\n");
}
QString not_passed_table(const QList<LineRecord>& records)
{
    QList<Turn> notPassed;
    for (const Turn& turn : last_turns(records)) {
        if (!turn.good())
            notPassed.append(turn);
    }
    if (notPassed.isEmpty())
        return QString();
    std::sort(notPassed.begin(), notPassed.end(), [](const Turn& a, const Turn& b) { return later(b, a); });
    QString table = QStringLiteral("<h2>%1</h2>\n<table>\n<tr><th>%2</th><th>%3</th><th>%4</th><th>%5</th></tr>\n")
                        .arg(tr("NotPassedCameras"), tr("SerialNumber"), tr("Time"), tr("Station"), tr("FailedItems"));
    for (int i = 0; i < notPassed.size() && i < kNotPassedRows; ++i) {
        const Turn& turn = notPassed.at(i);
        QStringList failed;
        for (const QString& item : turn.failedItems)
            failed.append(esc(item));
        table +=
            QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                .arg(esc(turn.serialNumber), turn.last.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     esc(turn.station), failed.join(QStringLiteral(", ")));
    }
    if (notPassed.size() > kNotPassedRows)
        table += QStringLiteral("<tr><td colspan=\"4\">… %1</td></tr>\n").arg(notPassed.size() - kNotPassedRows);
    return table + QStringLiteral("</table>\n");
}
} // namespace

QByteArray RecordsReport::html() const
{
    const QMap<QString, ItemCount> itemCounts = items();
    const int tested = cameras();
    const int passed = passed_cameras();
    QStringList stationNames;
    for (const QString& station : stations())
        stationNames.append(esc(station));

    QString page;
    QTextStream out(&page);
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width\">\n"
        << "<title>" << tr("ReportTitle") << ' ' << local_text(m_since) << "</title>\n"
        << "<style>\n"
           "body{font-family:sans-serif;margin:24px;color:#222;background:#fff}\n"
           "table{border-collapse:collapse;margin:8px 0 16px}\n"
           "th,td{border:1px solid #bbb;padding:4px 10px;text-align:left}\n"
           "td.n{text-align:right}\n"
           "svg{display:block;margin:8px 0 24px}\n"
           "svg text{font-size:12px;fill:#222}\n"
           "</style>\n</head>\n<body>\n";
    out << "<h1>" << tr("ReportTitle") << "</h1>\n";
    out << "<p>" << tr("Period") << ": " << local_text(m_since) << " &ndash; " << local_text(m_until) << "</p>\n";

    out << "<h2>" << tr("Summary") << "</h2>\n<table>\n";
    out << "<tr><th>" << tr("CamerasTested") << "</th><td class=\"n\">" << tested << "</td></tr>\n";
    out << "<tr><th>" << tr("CamerasPassed") << "</th><td class=\"n\">" << passed << "</td></tr>\n";
    out << "<tr><th>" << tr("Yield") << "</th><td class=\"n\">" << percent(passed, tested) << "</td></tr>\n";
    out << "<tr><th>" << tr("Stations") << "</th><td>" << stationNames.join(QStringLiteral(", ")) << "</td></tr>\n";
    out << "</table>\n";

    if (m_records.isEmpty()) {
        out << "<p>" << tr("NoRecords") << "</p>\n</body>\n</html>\n";
        out.flush();
        return page.toUtf8();
    }

    if (!itemCounts.isEmpty()) {
        out << "<table>\n<tr><th>" << tr("TestItem") << "</th><th>" << tr("Pass") << "</th><th>" << tr("Fail")
            << "</th><th>" << tr("Yield") << "</th></tr>\n";
        for (auto it = itemCounts.cbegin(); it != itemCounts.cend(); ++it)
            out << "<tr><td>" << esc(it.key()) << "</td><td class=\"n\">" << it.value().pass << "</td><td class=\"n\">"
                << it.value().fail << "</td><td class=\"n\">"
                << percent(it.value().pass, it.value().pass + it.value().fail) << "</td></tr>\n";
        out << "</table>\n";
        out << "<h2>" << tr("YieldPerItem") << "</h2>\n" << items_chart(itemCounts);
    }
    out << "<h2>" << tr("CamerasPerHour") << "</h2>\n" << hours_chart(per_hour());
    const QList<FailureCount> failures = top_failures(kTopFailures);
    if (!failures.isEmpty())
        out << "<h2>" << tr("TopFailures") << "</h2>\n" << failures_chart(failures);
    out << not_passed_table(m_records);
    out << "</body>\n</html>\n";
    out.flush();
    return page.toUtf8();
}

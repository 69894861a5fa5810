#pragma once

#include "linerecord.h"
#include "recordsquery.h"
#include "recordsreport.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QStandardItemModel;

namespace QtCharts {
class QAbstractBarSeries;
class QBarCategoryAxis;
class QChartView;
class QValueAxis;
} // namespace QtCharts

namespace Ui {
class RecordsView;
}

// The line records seen from the window: one camera's history on every
// station, and the line's yield over a period as charts. Every read runs on
// a pool thread; the dialog only shows what the newest request of each tab
// brings back.
class RecordsView : public QDialog
{
    Q_OBJECT
public:
    enum class Period
    {
        Today,
        Yesterday,
        Last7Days, // today and the six days before it
        Custom,
    };
    enum class Chart
    {
        Items,    // pass and fail per test item, stacked, the first item on top
        Hours,    // cameras tested and passed per hour
        Failures, // the most frequent failures, most at the top
    };
    // Items and Failures are horizontal: their categories and values run
    // from the bottom up.
    // What a pool thread calls to read the records; RecordsQuery::read unless
    // set otherwise. Must be safe to call from any thread.
    using Reader =
        std::function<QList<LineRecord>(const QString& url, const RecordsQuery::Filter& filter, QString* error)>;

    static constexpr int kTopFailures = 10;

    // url: the records database (a SQLite file or a PostgreSQL URL).
    // Non-modal, deleted when closed.
    explicit RecordsView(const QString& url, QWidget* parent = nullptr);
    ~RecordsView() override;

    QString url() const { return m_strUrl; }
    void set_reader(const Reader& reader);

    // [since, until) of a period at local time now; Custom gives nothing.
    static bool period_bounds(Period period, const QDateTime& now, QDateTime* since, QDateTime* until);
    // The serial numbers a history read asks for: as typed, upper and lower
    // case, each once. Exact matches keep the serial number index in use.
    static QStringList serial_variants(const QString& typed);

    // Shows period, reading it at once.
    void show_period(Period period);
    // Selects Custom with [from, to) and reads it.
    void show_custom_period(const QDateTime& from, const QDateTime& to);

    // For tests and the window: what is shown now.
    QStandardItemModel* history_model() const { return m_pHistoryModel; }
    QtCharts::QAbstractBarSeries* series(Chart chart) const;
    QStringList categories(Chart chart) const;
    QString history_status() const;
    QString yield_status() const;
    bool history_busy() const { return m_nHistoryPending > 0; }
    bool yield_busy() const { return m_nYieldPending > 0; }

    enum Column
    {
        ColumnTime,
        ColumnStation,
        ColumnItem,
        ColumnVerdict,
        ColumnValue,
        ColumnCount,
    };

public slots:
    // Reads the history of the serial number in the line edit.
    void slot_search_serial();
    // Reads the yield of the chosen period again.
    void slot_refresh_yield();

signals:
    // A read's result was shown.
    void sig_history_shown();
    void sig_yield_shown();
    // A read finished after a newer one was asked for; its result was dropped.
    void sig_result_dropped();

private:
    struct History
    {
        QList<LineRecord> records;
        QString error;
    };
    // What the charts show, worked out on the pool thread: a day of a busy
    // line is tens of thousands of records.
    struct Yield
    {
        int cameras = 0;
        int passed = 0;
        QStringList stations;
        QMap<QString, RecordsReport::ItemCount> items;
        QList<RecordsReport::HourCount> hours;
        QList<RecordsReport::FailureCount> failures;
        QString error;
    };

    void translate_ui();
    void init_charts();
    void period_changed(int index);
    void show_history(const History& history);
    void show_yield(const Yield& yield);
    void set_counts(const Yield& yield);
    void set_bars(Chart chart, const QStringList& categories, const QList<QList<int>>& values);
    void set_status(bool history, const QString& text, bool error);
    static History read_history(const Reader& reader, const QString& url, const QString& serial);
    static Yield read_yield(const Reader& reader, const QString& url, const QDateTime& since, const QDateTime& until);

    Ui::RecordsView* ui;
    QString m_strUrl;
    Reader m_reader;
    QStandardItemModel* m_pHistoryModel = nullptr;

    // Requests asked for per tab; a result carries the number of its request
    // and is shown only while that is the newest one.
    quint64 m_nHistoryRequest = 0;
    quint64 m_nYieldRequest = 0;
    int m_nHistoryPending = 0;
    int m_nYieldPending = 0;

    QtCharts::QChartView* m_pViews[3] = {};
    QtCharts::QAbstractBarSeries* m_pSeries[3] = {};
    QtCharts::QBarCategoryAxis* m_pCategoryAxes[3] = {};
    QtCharts::QValueAxis* m_pValueAxes[3] = {};
};

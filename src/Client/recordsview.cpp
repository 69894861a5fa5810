/*
 * Shows test records from a database in a window that does not block its parent. One tab lists
 * every record of a scanned serial number; the other sums up a period as counts and three bar
 * charts. Each read runs on a worker thread through QtConcurrent with the Reader in m_reader. Its
 * result returns through a QFutureWatcher on the GUI thread. A request counter per tab lets only
 * the newest read be shown; older results emit sig_result_dropped. read_history and read_yield are
 * static and get the reader and URL as arguments, so the worker touches no member of the view.
 */
#include "recordsview.h"
#include "ui_recordsview.h"

#include "public_translate.h"
#include "testrecord.h"

#include <QFutureWatcher>
#include <QHeaderView>
#include <QScrollArea>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {
// Prefixes the key with "Records." before translating, so T("Pass") looks up "Records.Pass".
QString T(const char* key)
{
    return PUBLIC_Translate(QStringLiteral("Records.") + QLatin1String(key));
}

// Minimum height of every chart view.
const int kChartHeight = 240;
// Title, legend and value axis around the rows of a horizontal chart.
const int kChartMargin = 130;
// Height added per category in a horizontal chart. For example, 5 items need 130 + 36 × 5 = 310
// pixels, above the 240 minimum.
const int kRowHeight = 36;
// Hours that share the window's width; beyond them each has kHourWidth.
const int kLabelledHours = 24;
const int kHourWidth = 124; // "12-13 09:00" whole, with the axis padding
// Extra height below the hours chart for its horizontal scroll bar.
const int kScrollBarRoom = 24;

// The fills of the records report page, so both look alike.
const QColor kPassColor(0x2e, 0x7d, 0x32);
const QColor kFailColor(0xc6, 0x28, 0x28);
const QColor kTestedColor(0x15, 0x65, 0xc0);
const QColor kFailureColor(0xef, 0x6c, 0x00);

// The Chart value serves as the index into the per-chart arrays of views, series and axes.
int index_of(RecordsView::Chart chart)
{
    return static_cast<int>(chart);
}

// Maps a stored verdict to its translated word; any other verdict is shown as stored.
QString verdict_text(const QString& verdict)
{
    if (verdict == QLatin1String(TestRecord::kPass))
        return T("Pass");
    if (verdict == QLatin1String(TestRecord::kFail))
        return T("Fail");
    if (verdict == QLatin1String(TestRecord::kInfo))
        return T("Info");
    return verdict;
}
} // namespace

RecordsView::RecordsView(const QString& url, QWidget* parent)
    : QDialog(parent), ui(new Ui::RecordsView), m_strUrl(url), m_reader(&RecordsQuery::read)
{
    ui->setupUi(this);
    // The window deletes itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // The reader knows PostgreSQL by its long scheme only; the settings take both.
    if (m_strUrl.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        m_strUrl = QStringLiteral("postgresql://") + m_strUrl.mid(int(qstrlen("postgres://")));

    // The history table has ColumnCount columns; show_history fills each row in the same order.
    m_pHistoryModel = new QStandardItemModel(0, ColumnCount, this);
    ui->tableView_history->setModel(m_pHistoryModel);
    ui->tableView_history->verticalHeader()->hide();
    ui->tableView_history->horizontalHeader()->setStretchLastSection(true);

    // Each item carries its Period as data. The texts are set in translate_ui, which expects this
    // order.
    for (Period period : {Period::Today, Period::Yesterday, Period::Last7Days, Period::Custom})
        ui->comboBox_period->addItem(QString(), static_cast<int>(period));
    // A custom range starts as today, from midnight to the next midnight.
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    ui->dateTimeEdit_from->setDateTime(midnight);
    ui->dateTimeEdit_to->setDateTime(midnight.addDays(1));

    init_charts();
    translate_ui();
    // Sets the enabled state of the date fields; the first read is started by the timer below.
    period_changed(ui->comboBox_period->currentIndex());

    connect(ui->lineEdit_serial, &QLineEdit::returnPressed, this, &RecordsView::slot_search_serial);
    connect(ui->btn_search, &QPushButton::clicked, this, &RecordsView::slot_search_serial);
    connect(ui->btn_refresh, &QPushButton::clicked, this, &RecordsView::slot_refresh_yield);
    // Connected after the initial call, so that call causes no second read.
    connect(ui->comboBox_period, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RecordsView::period_changed);

    ui->tabWidget->setCurrentWidget(ui->tab_history);
    // Ready for the scanner as soon as the window opens.
    ui->lineEdit_serial->setFocus();
    // Later than the constructor, so that whoever made the view may still set its reader.
    QTimer::singleShot(0, this, &RecordsView::slot_refresh_yield);
}

RecordsView::~RecordsView()
{
    delete ui;
}

// Affects only reads started afterwards; a running read uses the copy of the reader that was
// passed to it.
void RecordsView::set_reader(const Reader& reader)
{
    m_reader = reader;
}

void RecordsView::translate_ui()
{
    setWindowTitle(T("RecordsView"));
    ui->label_database->setText(QStringLiteral("%1: %2").arg(T("Database"), RecordsQuery::display_name(m_strUrl)));
    ui->tabWidget->setTabText(ui->tabWidget->indexOf(ui->tab_history), T("CameraHistory"));
    ui->tabWidget->setTabText(ui->tabWidget->indexOf(ui->tab_yield), T("LineYield"));

    ui->label_serial->setText(T("SerialNumber"));
    ui->lineEdit_serial->setAccessibleName(T("SerialNumber"));
    ui->lineEdit_serial->setPlaceholderText(T("SerialHint"));
    ui->btn_search->setText(T("Search"));
    m_pHistoryModel->setHorizontalHeaderLabels({T("Time"), T("Station"), T("TestItem"), T("Verdict"), T("Value")});
    ui->tableView_history->setAccessibleName(T("CameraHistory"));
    ui->label_history_status->setAccessibleName(T("CameraHistory"));

    ui->label_period->setText(T("Period"));
    ui->comboBox_period->setAccessibleName(T("Period"));
    // Indexed by the combo's position, so it follows the order the constructor added the periods
    // in.
    const char* const periods[] = {"Today", "Yesterday", "Last7Days", "Custom"};
    for (int i = 0; i < ui->comboBox_period->count(); ++i)
        ui->comboBox_period->setItemText(i, T(periods[i]));
    ui->label_from->setText(T("From"));
    ui->dateTimeEdit_from->setAccessibleName(T("From"));
    ui->label_to->setText(T("To"));
    ui->dateTimeEdit_to->setAccessibleName(T("To"));
    ui->btn_refresh->setText(T("Refresh"));
    ui->label_yield_status->setAccessibleName(T("LineYield"));
    // Before any read, the count labels show a default Yield.
    set_counts(Yield());
}

// Builds one chart per Chart value, each with one bar series, its bar sets, a category axis and a
// value axis. It keeps pointers to these in the member arrays so that set_bars can refill them.
void RecordsView::init_charts()
{
    struct Layout
    {
        Chart chart;
        QWidget* container;
        const char* title;
    };
    const Layout layouts[] = {
        {Chart::Items, ui->widget_chart_items, "YieldPerItem"},
        {Chart::Hours, ui->widget_chart_hours, "CamerasPerHour"},
        {Chart::Failures, ui->widget_chart_failures, "TopFailures"},
    };
    for (const Layout& layout : layouts) {
        const int i = index_of(layout.chart);
        auto* chart = new QChart;
        chart->setTitle(T(layout.title));
        chart->setAnimationOptions(QChart::NoAnimation);
        QAbstractBarSeries* series = nullptr;
        QList<QBarSet*> sets;
        switch (layout.chart) {
        case Chart::Items:
            series = new QHorizontalStackedBarSeries(chart);
            // Pass and fail of each item stack into one bar.
            sets = {new QBarSet(T("Pass")), new QBarSet(T("Fail"))};
            sets[0]->setColor(kPassColor);
            sets[1]->setColor(kFailColor);
            break;
        case Chart::Hours:
            series = new QBarSeries(chart);
            // Tested and passed of each hour stand side by side.
            sets = {new QBarSet(T("Tested")), new QBarSet(T("Passed"))};
            sets[0]->setColor(kTestedColor);
            sets[1]->setColor(kPassColor);
            break;
        case Chart::Failures:
            series = new QHorizontalBarSeries(chart);
            sets = {new QBarSet(T("Failures"))};
            sets[0]->setColor(kFailureColor);
            chart->legend()->hide();
            break;
        }
        series->append(sets);
        chart->addSeries(series);
        auto* categories = new QBarCategoryAxis(chart);
        auto* values = new QValueAxis(chart);
        // Until set_bars sets range and step, the value axis runs from 0 to 1 with whole-number
        // ticks every 1.
        values->setLabelFormat(QStringLiteral("%d"));
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(0);
        values->setTickInterval(1);
        values->setRange(0, 1);
        // Item names read best on the left, where they are never cut short.
        const bool horizontal = layout.chart != Chart::Hours;
        chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(categories);
        series->attachAxis(values);

        auto* view = new QChartView(chart);
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(kChartHeight);
        view->setAccessibleName(chart->title());
        m_pViews[i] = view;
        auto* box = new QVBoxLayout(layout.container);
        box->setContentsMargins(0, 0, 0, 0);
        if (layout.chart == Chart::Hours) {
            // A week of hours is wider than the window: it scrolls on its own,
            // the item charts above keep the window's width.
            auto* scroll = new QScrollArea(layout.container);
            scroll->setObjectName(QStringLiteral("scrollArea_hours"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // With setWidgetResizable the view fills the scroll area until its minimum width set
            // in set_bars exceeds it.
            scroll->setWidget(view);
            scroll->setAccessibleName(chart->title());
            box->addWidget(scroll);
        } else {
            box->addWidget(view);
        }

        m_pSeries[i] = series;
        m_pCategoryAxes[i] = categories;
        m_pValueAxes[i] = values;
    }
}

// Sets since to the first midnight of the period and until to the midnight after it, then returns
// true. For example, Last7Days on the 10th gives the 4th to the 11th, today included. For Custom
// it returns false and leaves both untouched, so the caller uses the date fields.
bool RecordsView::period_bounds(Period period, const QDateTime& now, QDateTime* since, QDateTime* until)
{
    // Whole local days: a midnight that falls into a clock change still
    // gives a valid start of the day.
    const QDate today = now.toLocalTime().date();
    auto midnight = [](const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::LocalTime); };
    switch (period) {
    case Period::Today:
        *since = midnight(today);
        *until = midnight(today.addDays(1));
        return true;
    case Period::Yesterday:
        *since = midnight(today.addDays(-1));
        *until = midnight(today);
        return true;
    case Period::Last7Days:
        *since = midnight(today.addDays(-6));
        *until = midnight(today.addDays(1));
        return true;
    case Period::Custom:
        break;
    }
    return false;
}

// Returns the typed text, its upper case and its lower case, without duplicates or empty strings.
// For example, "Ab1" gives three variants, "AB1" two and "" none.
QStringList RecordsView::serial_variants(const QString& typed)
{
    QStringList variants;
    for (const QString& serial : {typed, typed.toUpper(), typed.toLower()}) {
        if (!serial.isEmpty() && !variants.contains(serial))
            variants.append(serial);
    }
    return variants;
}

void RecordsView::show_period(Period period)
{
    // Selecting the current index again emits no change signal, so the refresh is called directly
    // in that case.
    const int index = ui->comboBox_period->findData(static_cast<int>(period));
    if (index == ui->comboBox_period->currentIndex())
        slot_refresh_yield();
    else
        ui->comboBox_period->setCurrentIndex(index); // reads through period_changed()
}

void RecordsView::show_custom_period(const QDateTime& from, const QDateTime& to)
{
    // The fields are set before the period switches, so the read that follows takes the new range.
    ui->dateTimeEdit_from->setDateTime(from.toLocalTime());
    ui->dateTimeEdit_to->setDateTime(to.toLocalTime());
    show_period(Period::Custom);
}

QAbstractBarSeries* RecordsView::series(Chart chart) const
{
    return m_pSeries[index_of(chart)];
}

QStringList RecordsView::categories(Chart chart) const
{
    return m_pCategoryAxes[index_of(chart)]->categories();
}

QString RecordsView::history_status() const
{
    return ui->label_history_status->text();
}

QString RecordsView::yield_status() const
{
    return ui->label_yield_status->text();
}

// The date fields can be edited only for the custom period.
void RecordsView::period_changed(int index)
{
    const bool custom = ui->comboBox_period->itemData(index).toInt() == static_cast<int>(Period::Custom);
    ui->dateTimeEdit_from->setEnabled(custom);
    ui->dateTimeEdit_to->setEnabled(custom);
    // The constructor's own call comes before the view can read anything.
    if (sender())
        slot_refresh_yield();
}

// Runs on a worker thread. It reads once per serial variant and keeps each record uuid only once
// across the reads. The first read that fails returns its error with no records.
RecordsView::History RecordsView::read_history(const Reader& reader, const QString& url, const QString& serial)
{
    History history;
    QSet<QUuid> seen;
    for (const QString& variant : serial_variants(serial)) {
        RecordsQuery::Filter filter;
        filter.serialNumber = variant;
        QString error;
        const QList<LineRecord> records = reader(url, filter, &error);
        if (!error.isEmpty()) {
            history.error = error;
            history.records.clear();
            return history;
        }
        for (const LineRecord& record : records) {
            if (!seen.contains(record.uuid)) {
                seen.insert(record.uuid);
                history.records.append(record);
            }
        }
    }
    // Each read is in time order already; stable, so equal times keep it.
    std::stable_sort(history.records.begin(), history.records.end(),
                     [](const LineRecord& a, const LineRecord& b) { return a.time < b.time; });
    return history;
}

// Runs on a worker thread and reads the period in one query. On an error it returns before the
// report is built, so the counts stay at their defaults.
RecordsView::Yield RecordsView::read_yield(const Reader& reader, const QString& url, const QDateTime& since,
                                           const QDateTime& until)
{
    Yield yield;
    RecordsQuery::Filter filter;
    filter.since = since;
    filter.until = until;
    const QList<LineRecord> records = reader(url, filter, &yield.error);
    if (!yield.error.isEmpty())
        return yield;
    // RecordsReport derives every figure shown on the yield tab from the records and the period.
    const RecordsReport report(records, since, until);
    yield.cameras = report.cameras();
    yield.passed = report.passed_cameras();
    yield.stations = report.stations();
    yield.items = report.items();
    yield.hours = report.per_hour();
    yield.failures = report.top_failures(kTopFailures);
    return yield;
}

void RecordsView::slot_search_serial()
{
    const QString serial = ui->lineEdit_serial->text().trimmed();
    // Also an empty field makes any read still running out of date.
    const quint64 request = ++m_nHistoryRequest;
    // The next scan replaces the text instead of adding to it.
    ui->lineEdit_serial->selectAll();
    if (serial.isEmpty()) {
        m_pHistoryModel->removeRows(0, m_pHistoryModel->rowCount());
        set_status(true, QString(), false);
        return;
    }
    set_status(true, T("Reading"), false);
    // The pending counter goes up per read and down when its result arrives, whether it is shown
    // or dropped.
    ++m_nHistoryPending;
    auto* watcher = new QFutureWatcher<History>(this);
    // The watcher lives in this thread, so the lambda runs on the GUI thread and may touch the
    // widgets.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request]() {
        watcher->deleteLater();
        --m_nHistoryPending;
        // Only the newest request is shown.
        if (request != m_nHistoryRequest) {
            emit sig_result_dropped();
            return;
        }
        show_history(watcher->result());
    });
    // QtConcurrent::run copies the reader, URL and serial, so the worker uses none of the view's
    // members.
    watcher->setFuture(QtConcurrent::run(&RecordsView::read_history, m_reader, m_strUrl, serial));
}

void RecordsView::slot_refresh_yield()
{
    QDateTime since;
    QDateTime until;
    const auto period = static_cast<Period>(ui->comboBox_period->currentData().toInt());
    // The bounds are computed from the current time at each refresh, so Today moves on after
    // midnight.
    if (!period_bounds(period, QDateTime::currentDateTime(), &since, &until)) {
        since = ui->dateTimeEdit_from->dateTime();
        until = ui->dateTimeEdit_to->dateTime();
    }
    // Each refresh outdates any yield read still running; only the last to start is shown.
    const quint64 request = ++m_nYieldRequest;
    set_status(false, T("Reading"), false);
    ++m_nYieldPending;
    auto* watcher = new QFutureWatcher<Yield>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request]() {
        watcher->deleteLater();
        --m_nYieldPending;
        if (request != m_nYieldRequest) {
            emit sig_result_dropped();
            return;
        }
        show_yield(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&RecordsView::read_yield, m_reader, m_strUrl, since, until));
}

void RecordsView::show_history(const History& history)
{
    // The old rows go first, so an error leaves an empty table under the red status.
    m_pHistoryModel->removeRows(0, m_pHistoryModel->rowCount());
    if (!history.error.isEmpty()) {
        set_status(true, T("ReadError").arg(history.error), true);
        emit sig_history_shown();
        return;
    }
    for (const LineRecord& record : history.records) {
        QList<QStandardItem*> row;
        row.reserve(ColumnCount);
        // The cells follow the header order set in translate_ui; ColumnVerdict must point at the
        // verdict cell.
        row << new QStandardItem(record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << new QStandardItem(record.station) << new QStandardItem(record.item)
            << new QStandardItem(verdict_text(record.verdict)) << new QStandardItem(record.value);
        if (record.verdict == QLatin1String(TestRecord::kPass))
            row.at(ColumnVerdict)->setForeground(kPassColor);
        else if (record.verdict == QLatin1String(TestRecord::kFail))
            row.at(ColumnVerdict)->setForeground(kFailColor);
        // The verdict as stored, for whoever reads the model rather than the screen.
        row.at(ColumnVerdict)->setData(record.verdict, Qt::UserRole);
        m_pHistoryModel->appendRow(row);
    }
    ui->tableView_history->resizeColumnsToContents();
    // The status gives either the number of records or a note that there are none.
    set_status(true, history.records.isEmpty() ? T("NoHistory") : T("HistoryCount").arg(history.records.size()), false);
    emit sig_history_shown();
}

void RecordsView::show_yield(const Yield& yield)
{
    set_counts(yield);
    QStringList items;
    QList<int> pass;
    QList<int> fail;
    // Horizontal axes run upwards: the first name goes last to stand on top.
    for (auto it = yield.items.cbegin(); it != yield.items.cend(); ++it) {
        // For example, items A, B and C are appended as C, B, A, which puts A at the top of the
        // chart.
        items.prepend(it.key());
        pass.prepend(it.value().pass);
        fail.prepend(it.value().fail);
    }
    set_bars(Chart::Items, items, {pass, fail});

    // Hours of one day by the clock alone; over several days with the date.
    bool oneDay = true;
    // Each hour's date is compared with the first hour's. An empty list counts as one day, and the
    // labels read "09:00" instead of "12-13 09:00".
    for (const RecordsReport::HourCount& hour : yield.hours)
        oneDay = oneDay && hour.hour.date() == yield.hours.first().hour.date();
    const QString hourFormat = oneDay ? QStringLiteral("HH:00") : QStringLiteral("MM-dd HH:00");
    QStringList hours;
    QList<int> tested;
    QList<int> passed;
    for (const RecordsReport::HourCount& hour : yield.hours) {
        hours.append(hour.hour.toLocalTime().toString(hourFormat));
        tested.append(hour.tested);
        passed.append(hour.passed);
    }
    set_bars(Chart::Hours, hours, {tested, passed});

    // The most frequent on top.
    QStringList failures;
    QList<int> counts;
    // Walking the failures backwards puts the first entry last, where a horizontal axis draws it
    // on top.
    for (auto it = yield.failures.crbegin(); it != yield.failures.crend(); ++it) {
        failures.append(it->item);
        counts.append(it->count);
    }
    set_bars(Chart::Failures, failures, {counts});

    // An error takes precedence over the note that there are no records; otherwise the status is
    // cleared.
    if (!yield.error.isEmpty())
        set_status(false, T("ReadError").arg(yield.error), true);
    else if (yield.hours.isEmpty())
        set_status(false, T("NoRecords"), false);
    else
        set_status(false, QString(), false);
    emit sig_yield_shown();
}

void RecordsView::set_counts(const Yield& yield)
{
    // After a failed read every count shows as "-" rather than a number.
    const bool known = yield.error.isEmpty();
    auto count = [known](int n) { return known ? QString::number(n) : QStringLiteral("-"); };
    ui->label_tested->setText(QStringLiteral("%1: %2").arg(T("CamerasTested"), count(yield.cameras)));
    QString passed = count(yield.passed);
    // Only with cameras to divide by. For example, 47 passed of 50 reads "47 (94.0%)".
    if (known && yield.cameras > 0)
        passed += QStringLiteral(" (%1%)").arg(100.0 * yield.passed / yield.cameras, 0, 'f', 1);
    ui->label_passed->setText(QStringLiteral("%1: %2").arg(T("CamerasPassed"), passed));
    ui->label_stations->setText(QStringLiteral("%1: %2").arg(
        T("Stations"), yield.stations.isEmpty() ? QStringLiteral("-") : yield.stations.join(QStringLiteral(", "))));
}

// Replaces the values of each bar set with the list at the same index; a missing list empties that
// set. It then fits the category axis, the view size and the value axis to the new data.
void RecordsView::set_bars(Chart chart, const QStringList& categories, const QList<QList<int>>& values)
{
    const int i = index_of(chart);
    const QList<QBarSet*> sets = m_pSeries[i]->barSets();
    int most = 0;
    for (int s = 0; s < sets.size(); ++s) {
        QBarSet* set = sets.at(s);
        set->remove(0, set->count());
        for (int value : values.value(s))
            set->append(value);
    }
    // Stacked bars reach the sum of their sets.
    for (int c = 0; c < categories.size(); ++c) {
        int bar = 0;
        for (int s = 0; s < sets.size(); ++s) {
            const int value = values.value(s).value(c);
            // For example, 8 passes and 3 fails stack to 11, while 8 tested next to 3 passed need
            // only 8.
            bar = chart == Chart::Items ? bar + value : std::max(bar, value);
        }
        most = std::max(most, bar);
    }
    m_pCategoryAxes[i]->clear();
    m_pCategoryAxes[i]->append(categories);
    // An axis without categories draws stray ticks and ellipses.
    m_pCategoryAxes[i]->setVisible(!categories.isEmpty());
    if (chart == Chart::Hours) {
        // Many hours: each gets room for its label and the chart scrolls.
        const bool many = categories.size() > kLabelledHours;
        const int height = many ? kChartHeight + 20 : kChartHeight;
        // For example, 48 hours need 124 × 48 = 5952 pixels and scroll; 24 or fewer set no minimum
        // width, so the chart follows the window.
        m_pViews[i]->setMinimumWidth(many ? kHourWidth * categories.size() : 0);
        m_pViews[i]->setMinimumHeight(height);
        // The title stays centred over the whole width; the legend at the start is seen at once.
        m_pViews[i]->chart()->legend()->setAlignment(many ? Qt::AlignLeft : Qt::AlignTop);
        // Room for the scroll bar under the chart.
        ui->widget_chart_hours->setMinimumHeight(height + (many ? kScrollBarRoom : 0));
    } else {
        // A row for each name, so none is left out or cut short.
        m_pViews[i]->setMinimumHeight(std::max(kChartHeight, kChartMargin + kRowHeight * categories.size()));
    }
    // Whole numbers only, about five steps of 1, 2 or 5 times a power of ten.
    int step = 1;
    // Tries steps 1, 2, 5, 10, 20, 50 and so on until five steps reach most. For example, most =
    // 37 ends with step 10 and top 40, while most = 0 gives step 1 and top 1.
    for (int power = 1; step * 5 < most; power *= 10) {
        for (int factor : {1, 2, 5}) {
            step = factor * power;
            if (step * 5 >= most)
                break;
        }
    }
    const int top = std::max(1, int(std::ceil(double(most) / step)) * step);
    m_pValueAxes[i]->setTickInterval(step);
    m_pValueAxes[i]->setRange(0, top);
}

// Writes to the history or the yield status label, in red only for an error; any other text clears
// the colour.
void RecordsView::set_status(bool history, const QString& text, bool error)
{
    QLabel* label = history ? ui->label_history_status : ui->label_yield_status;
    label->setText(text);
    label->setStyleSheet(error ? QStringLiteral("color: #d40000;") : QString());
}

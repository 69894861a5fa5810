/*
 * Runs the selected automatic test items of one camera in a fixed order, driving TestItems and
 * pausing between items through StationWait. Each run takes its own number from m_nRun, and every
 * check compares against it. A run overtaken by a later one, begun while a box or wait let events
 * in, stops without writing into the new camera's row. Progress goes out as marker result lines
 * and table-state updates, and sig_finished(true) marks an early end.
 */
#include "autotestrun.h"

#include "public_translate.h"
#include "stationsettings.h"
#include "stationwait.h"
#include "testitems.h"

#include <QDebug>
#include <QTime>

#include <type_traits>

namespace {
// Wraps the translated text of key in six asterisks on each side, the form of the start, stop and
// finish lines.
QString marker(const char* key)
{
    return QStringLiteral("******") + PUBLIC_Translate(QString::fromLatin1(key)) + QStringLiteral("******");
}
} // namespace

AutoTestRun::AutoTestRun(TestItems* items, StationWait* wait, QObject* parent)
    : QObject(parent), m_pItems(items), m_pWait(wait)
{
    m_pItems->set_wait(m_pWait);
}

// Pause after each item, in milliseconds: 5000 for the lights, 3000 for IR-cut and horn, 20000 for
// PTZ and 2000 for the rest.
int AutoTestRun::wait_ms(Item item)
{
    switch (item) {
    case FillLight:
    case AlarmLight:
        return 5000;
    case IrcutNight:
    case IrcutDay:
    case Horn:
        return 3000;
    case Ptz:
        return 20000;
    case Mic:
    case Wifi:
    case Lte:
    case Print:
    case Restore:
    case ItemCount:
        break;
    }
    return 2000;
}

QString AutoTestRun::item_name(Item item)
{
    // Indexed by Item, so this order must follow the enum; an out-of-range item gives an empty
    // text.
    static const char* const names[ItemCount] = {"FillLight", "AlarmLight", "IrcutNight", "IrcutDay", "Horn",   "Mic",
                                                 "Wifi",      "4G5G",       "PTZ",        "Print",    "Restore"};
    return item >= 0 && item < ItemCount ? QString::fromLatin1(names[item]) : QString();
}

void AutoTestRun::slot_click_start_auto_test(bool allowed)
{
    // Even a click that is not allowed can still stop a run in progress.
    if (!allowed && !m_bExecuting && !m_bAutoTesting)
        return;
    // A click while running acts as stop: it clears the flag and quits the current wait, and the
    // run loop further down the stack ends at its next check.
    if (m_bAutoTesting) {
        m_bAutoTesting = false;
        m_pWait->quit();
        emit sig_result_line(ResultLine{marker("LineStation.StopPerform"), ResultLine::Marker, QString()});
        return;
    }
    if (!allowed && !m_bExecuting)
        return;
    m_bAutoTesting = true;
    // A question box or a wait of this run can let another camera's turn
    // begin, and with it another run; this run then ends without writing
    // into that camera's row.
    const quint64 run = ++m_nRun;
    // The row is captured now because m_nCurrentRow may move on to another camera;
    // check_auto_test_running writes to m_nRunRow.
    const int row = m_nCurrentRow;
    m_nRunRow = row;
    emit sig_result_line(ResultLine{marker("TestItems.StartAutoTest"), ResultLine::Marker, QString()});
    if (m_bExecuting)
        emit sig_update_table_item_state(row, PUBLIC_Translate(QStringLiteral("TestItems.StartAutoTest")));

    // ItemCount means no item has started yet, which device_gone treats as not being in Restore.
    m_nCurrentItem = ItemCount;
    for (int i = 0; i < ItemCount; ++i) {
        const Item item = Item(i);
        // Each check ends the run when it was stopped or overtaken; only the run that is still
        // current emits sig_finished.
        if (!check_auto_test_running(run)) {
            if (run == m_nRun)
                emit sig_finished(true);
            return;
        }
        if (!m_selection.items[size_t(i)])
            continue;
        m_nCurrentItem = item;
        start_item(item);
        if (item == Restore && !check_auto_test_running(run)) {
            if (run == m_nRun)
                emit sig_finished(true);
            return;
        }
        // The microphone item waits inside itself; a stop during that wait
        // ends the run before the next item's wait.
        if (!check_auto_test_running(run)) {
            if (run == m_nRun)
                emit sig_finished(true);
            return;
        }
        m_pWait->wait(wait_ms(item));
    }
    // A stop during the last wait still ends without the finish line.
    if (!m_bAutoTesting || run != m_nRun) {
        // An overtaken run emits nothing; the current one still updates its own row through the
        // check.
        if (run == m_nRun) {
            check_auto_test_running(run);
            emit sig_finished(true);
        }
        return;
    }
    emit sig_result_line(ResultLine{marker("TestItems.AutoTestFinish"), ResultLine::Marker, QString()});
    // Cleared before the final check so that the check writes the finish text, or the pipeline
    // error, into the row.
    m_bAutoTesting = false;
    check_auto_test_running(run);
    emit sig_finished(false);
}

void AutoTestRun::device_gone()
{
    if (!m_bAutoTesting)
        return;
    // During Restore, losing the device only cuts the current wait short and the run goes on;
    // during any other item it stops the run as a stop click would.
    if (m_nCurrentItem == Restore)
        m_pWait->quit();
    else
        slot_click_start_auto_test(true);
}

bool AutoTestRun::check_auto_test_running()
{
    return check_auto_test_running(m_nRun);
}

bool AutoTestRun::check_auto_test_running(quint64 run)
{
    if (run != m_nRun)
        return false; // a later run has taken over; this one writes nothing more
    if (m_bAutoTesting)
        return true;
    // A run that has ended writes its outcome into its own row: the pipeline's error text if there
    // is one, else the finish text.
    if (m_bExecuting) {
        const QString error = m_pItems->pipeline_error();
        emit sig_update_table_item_state(
            m_nRunRow, error.isEmpty() ? PUBLIC_Translate(QStringLiteral("TestItems.AutoTestFinish")) : error);
    }
    return false;
}

void AutoTestRun::start_item(Item item)
{
    switch (item) {
    case FillLight:
        m_pItems->test_fill_light();
        break;
    case AlarmLight:
        m_pItems->test_alarm_light();
        break;
    case IrcutNight:
        m_pItems->test_ircut_night();
        break;
    case IrcutDay:
        m_pItems->test_ircut_day();
        break;
    case Horn:
        m_pItems->test_loudspeaker();
        break;
    case Mic:
        m_pItems->test_mic();
        break;
    case Wifi:
        m_pItems->test_wifi_signal();
        break;
    case Lte:
        m_pItems->test_4g5g();
        break;
    case Ptz:
        qDebug().noquote() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) +
                                  QStringLiteral("| start ptz test");
        m_pItems->test_ptz();
        break;
    case Print:
        m_pItems->test_print();
        break;
    case Restore:
        m_pItems->test_restore(m_selection.restoreConfirm);
        break;
    case ItemCount:
        break;
    }
}

AutoTestRun::Selection AutoTestRun::selection_of(const StationSettings& settings)
{
    // The settings list their flags in the order the run consults them.
    Selection selection;
    const auto& flags = StationSettings::auto_test_flags();
    static_assert(std::tuple_size<std::decay_t<decltype(flags)>>::value == ItemCount, "one flag per item of the run");
    // Member pointers into StationSettings, so item i takes the flag at position i.
    for (size_t i = 0; i < flags.size(); ++i)
        selection.items[i] = settings.*flags[i].member;
    selection.restoreConfirm = settings.restoreConfirm;
    return selection;
}

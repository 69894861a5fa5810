#pragma once

#include "resultline.h"

#include <QObject>
#include <QString>

#include <array>

class StationSettings;
class StationWait;
class TestItems;

// The automatic test: the enabled test items one after another, each given a
// fixed time to show its effect, between a start line and a finish line; a
// second request stops it. The items' verdicts come in while it waits.
class AutoTestRun : public QObject
{
    Q_OBJECT
public:
    // In the order the run consults them.
    enum Item
    {
        FillLight,
        AlarmLight,
        IrcutNight,
        IrcutDay,
        Horn,
        Mic,
        Wifi,
        Lte,
        Ptz,
        Print,
        Restore,
        ItemCount
    };
    struct Selection
    {
        std::array<bool, ItemCount> items{};
        bool restoreConfirm = true;
    };

    AutoTestRun(TestItems* items, StationWait* wait, QObject* parent = nullptr);

    // The items and the restore confirmation the settings enable.
    static Selection selection_of(const StationSettings& settings);

    void set_selection(const Selection& selection) { m_selection = selection; }
    const Selection& selection() const { return m_selection; }
    // Under the batch pipeline the run reports into the device's table row.
    void set_pipeline(bool executing, int row)
    {
        m_bExecuting = executing;
        m_nCurrentRow = row;
    }

    // Starts a run when allowed (the pipeline runs or manual testing is live),
    // or stops the active one: the wait in progress ends at once, no later
    // item starts and no finish line is written.
    void slot_click_start_auto_test(bool allowed);
    // The continuation test before each item; false once the run was stopped
    // or ended (then, under the pipeline, the row gets its final text).
    bool check_auto_test_running();
    // Whether the run with this number is still the one in progress.
    bool check_auto_test_running(quint64 run);
    bool running() const { return m_bAutoTesting; }
    // The camera went away. After the restore item that is its expected end
    // (the restore reboots it): the wait ends and the run finishes as usual.
    // During any other item the run stops.
    void device_gone();

    static int wait_ms(Item item);
    static QString item_name(Item item);

signals:
    void sig_result_line(ResultLine line);
    void sig_update_table_item_state(int row, QString text);
    void sig_finished(bool stopped);

private:
    void start_item(Item item);

    TestItems* m_pItems;
    StationWait* m_pWait;
    Selection m_selection;
    bool m_bAutoTesting = false;
    Item m_nCurrentItem = ItemCount; // the item started last in this run
    bool m_bExecuting = false;
    int m_nCurrentRow = -1;
    quint64 m_nRun = 0; // one per run; a run left behind in a nested wait ends quietly
    int m_nRunRow = -1; // the row of the run in progress
};

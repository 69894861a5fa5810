// Device search and the device table of the main window.
#include "linestation.h"
#include "ui_linestation.h"

#include "deviceserver.h"
#include "upgradepipeline.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

namespace {
// Discovery calls back on the GUI thread with the window as user pointer.
} // namespace

void LineStation::search_device_callback(PUBLIC_SearchDeviceInfo info, void* user)
{
    // Called on the discovery engine's thread.
    if (auto* window = static_cast<LineStation*>(user))
        emit window->sig_search_device_info(info);
}

void LineStation::set_search_buttons_enabled(bool enabled)
{
    ui->btn_start_perform->setEnabled(enabled);
    ui->btn_searchdevice->setEnabled(enabled);
    ui->btn_modify_ip->setEnabled(enabled);
    ui->tableWidget_searchdevice->setSortingEnabled(enabled);
}

void LineStation::slot_click_searchdevice()
{
    // The pipeline's discovery and a modify-IP's wait own the table meanwhile.
    if (m_bExecuting || m_bModifyingIp)
        return;
    set_search_buttons_enabled(false);
    if (m_bSearching)
        DeviceServer::instance()->stop_search_device();
    m_mapDevice.clear();
    m_bSearching = true;
    ui->tableWidget_searchdevice->clearContents();
    ui->tableWidget_searchdevice->setRowCount(0);
    DeviceServer::instance()->start_search_device(QString(), search_device_callback, this);
    QTimer::singleShot(kSearchDurationMs, this, &LineStation::finish_search);
}

void LineStation::finish_search()
{
    // While the batch pipeline runs, discovery goes on.
    if (!m_bSearching || m_bExecuting)
        return;
    DeviceServer::instance()->stop_search_device();
    m_bSearching = false;
    set_search_buttons_enabled(true);
}

void LineStation::slot_search_device_info(PUBLIC_SearchDeviceInfo info)
{
    // Under the pipeline discovery feeds the pipeline, not this table.
    if (m_bExecuting)
        return;
    if (!m_mapDevice.insert(info))
        return;
    QTableWidget* table = ui->tableWidget_searchdevice;
    const int row = table->rowCount();
    table->insertRow(row);
    const QStringList cells{info.deviceName, info.serialNo, info.localIp};
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells.at(column));
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item); // the table owns the item
    }
}

void LineStation::slot_device_sort_by_column(int column)
{
    if (m_bExecuting || column > 2 || !ui->tableWidget_searchdevice->isSortingEnabled())
        return;
    // The first click sorts descending.
    m_bSortOrder = m_bSortOrder == 0 ? 1 : 0;
    ui->tableWidget_searchdevice->sortByColumn(column, m_bSortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void LineStation::slot_update_table_item_state(int row, QString text)
{
    if (!m_bExecuting)
        return;
    // Rows are numbered as the devices came; the top ones may have gone since.
    const int tableRow = m_pPipeline->table_row(row);
    QMutexLocker lock(&m_mutexTable);
    if (QTableWidgetItem* cell = ui->tableWidget_searchdevice->item(tableRow, 2))
        cell->setText(text);
}

void LineStation::slot_timer_delete_map_device()
{
    // Finished devices are the pipeline's; it forgets them after their time.
    m_pPipeline->slot_timer_delete_map_device();
}

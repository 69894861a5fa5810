// The batch upgrade pipeline in the window: its button, its table, and the
// turn of the device being tested.
#include "linestation.h"
#include "ui_linestation.h"

#include "autotestrun.h"
#include "deviceserver.h"
#include "pipelinestation.h"
#include "public_translate.h"
#include "stationturn.h"
#include "upgradepipeline.h"

#include <QDebug>
#include <QTimer>

namespace {
// Looks up a translation key given as a Latin-1 literal.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// Milliseconds between a stop request and finish_pipeline_stop, which re-enables the controls.
constexpr int kStopSettleMs = 3000;
} // namespace

// Creates the pipeline station around the shared turn, then keeps the table and m_mapDevice in
// step with the pipeline. Added rows are appended and states are updated. A removed top row drops
// table row 0 together with its device, while a deleted device leaves the table untouched.
void LineStation::init_pipeline()
{
    m_pPipelineStation = new PipelineStation(this, AutoAddressing::Probe(), m_pTurn);
    m_pPipeline = m_pPipelineStation->pipeline();
    connect(m_pPipeline, &UpgradePipeline::sig_row_added, this, &LineStation::pipeline_row_added);
    connect(m_pPipeline, &UpgradePipeline::sig_update_table_item_state, this,
            &LineStation::slot_update_table_item_state);
    connect(m_pPipeline, &UpgradePipeline::sig_top_row_removed, this, [this](const QString& serialNo) {
        // Takes the same table mutex as every other table edit in the pipeline code. Table row 0
        // is assumed to be the device the signal names.
        QMutexLocker lock(&m_mutexTable);
        ui->tableWidget_searchdevice->removeRow(0);
        m_mapDevice.remove(serialNo);
    });
    connect(m_pPipeline, &UpgradePipeline::sig_device_deleted, this,
            [this](const QString& serialNo) { m_mapDevice.remove(serialNo); });
}

// The headers follow the mode. While executing, the columns are number, serial and status;
// otherwise they are name, serial and address. Column 1 is the serial number in both modes, and
// the login and modify-IP code read it there.
void LineStation::set_table_headers()
{
    if (m_bExecuting) {
        ui->tableWidget_searchdevice->setHorizontalHeaderLabels(
            {T("LineStation.Number"), T("LineStation.Serialnum"), T("LineStation.Status")});
    } else {
        ui->tableWidget_searchdevice->setHorizontalHeaderLabels(
            {T("LineStation.Name"), T("LineStation.Serialnum"), T("LineStation.IPAdress")});
    }
}

// Each flag is read from its group box or check box. The paths come from the last browse and are
// passed along even when their group is unchecked.
UpgradePipeline::Options LineStation::upgrade_choice() const
{
    UpgradePipeline::Options options;
    options.firmware = ui->groupBox_auto_upgrade_firmware->isChecked();
    options.firmwarePath = m_strFirmwarePath;
    options.configPackage = ui->groupBox_auto_upgrade_config_package->isChecked();
    options.configPackagePath = m_strConfigPackagePath;
    options.lockConfig = ui->checkBox_lock_config->isChecked();
    return options;
}

void LineStation::refresh_pipeline_options()
{
    m_pPipelineStation->set_options(upgrade_choice());
}

// Each click toggles between starting and stopping. Either way, the device map and the table are
// emptied and sorting is turned off, so pipeline rows keep their insertion order. A running search
// is stopped first.
void LineStation::slot_click_perform()
{
    // A modify-IP waiting for its camera owns discovery until it ends.
    if (m_bModifyingIp)
        return;
    QTableWidget* table = ui->tableWidget_searchdevice;
    m_mapDevice.clear();
    table->setSortingEnabled(false);
    // The new value of this flag decides which branch below runs.
    m_bExecuting = !m_bExecuting;
    qDebug() << "m_bExecuting:" << m_bExecuting;
    DeviceServer* server = DeviceServer::instance();

    if (m_bSearching) {
        qDebug() << "stop_search_device";
        server->stop_search_device();
        m_bSearching = false;
    }
    {
        QMutexLocker lock(&m_mutexTable);
        table->clearContents();
        table->setRowCount(0);
    }
    ui->listWidget_autotestitem->clear();
    // Options are pushed before start, so the pipeline begins with the current choices. Search,
    // modify-IP and the auto-set group stay locked while it runs.
    if (m_bExecuting) {
        refresh_pipeline_options();
        for (QWidget* widget : {static_cast<QWidget*>(ui->groupBox_auto_set_item),
                                static_cast<QWidget*>(ui->btn_searchdevice), static_cast<QWidget*>(ui->btn_modify_ip)})
            widget->setEnabled(false);
        ui->btn_start_perform->setText(T("LineStation.StopAutoDraw"));
        set_table_headers();
        close_realtime();
        m_pPipelineStation->start();
    } else {
        // The button is disabled and shows a waiting text. finish_pipeline_stop restores it, and
        // the other controls, kStopSettleMs later.
        ui->btn_start_perform->setText(T("Public.PleaseWait"));
        ui->btn_start_perform->setEnabled(false);
        set_table_headers();
        close_realtime();
        m_pPipelineStation->stop();
        QTimer::singleShot(kStopSettleMs, this, &LineStation::finish_pipeline_stop);
    }
}

void LineStation::finish_pipeline_stop()
{
    if (m_bExecuting)
        return; // started again meanwhile
    ui->btn_start_perform->setText(T("LineStation.AutoDraw"));
    // The table is re-enabled too, and sorting is allowed again only after this point.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->btn_start_perform), static_cast<QWidget*>(ui->groupBox_auto_set_item),
          static_cast<QWidget*>(ui->btn_searchdevice), static_cast<QWidget*>(ui->btn_modify_ip),
          static_cast<QWidget*>(ui->tableWidget_searchdevice)})
        widget->setEnabled(true);
    ui->tableWidget_searchdevice->setSortingEnabled(true);
}

// Appends at the table's end, whatever index the pipeline gives, and shows that index counted from
// one. For example, pipeline row 0 is shown as 1, with the serial number and the status Normal.
void LineStation::pipeline_row_added(int row, const QString& serialNo)
{
    QTableWidget* table = ui->tableWidget_searchdevice;
    QMutexLocker lock(&m_mutexTable);
    const int tableRow = table->rowCount();
    table->insertRow(tableRow);
    const QStringList cells{QString::number(row + 1), serialNo, T("Public.Normal")};
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells.at(column));
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(tableRow, column, item); // the table owns the item
    }
}

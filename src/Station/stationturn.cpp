#include "stationturn.h"

#include "deviceserver.h"
#include "loginsequence.h"
#include "manualupgrade.h"
#include "public_translate.h"
#include "stationwait.h"
#include "testitems.h"
#include "upgradepipeline.h"

#include <QDebug>
#include <QTimer>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

StationTurn::StationTurn(QObject* parent)
    : QObject(parent), m_pWait(new StationWait(this)), m_pItems(new TestItems(this)),
      m_pLogin(new LoginSequence(m_pItems, this)), m_pRun(new AutoTestRun(m_pItems, m_pWait, this)),
      m_pUpgrade(new ManualUpgrade(this))
{
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    connect(m_pItems, &TestItems::sig_result_line, this, &StationTurn::sig_result_line);
    connect(m_pItems, &TestItems::sig_record, this, &StationTurn::sig_record);
    connect(m_pLogin, &LoginSequence::sig_result_line, this, &StationTurn::sig_result_line);
    connect(m_pLogin, &LoginSequence::sig_record, this, &StationTurn::sig_record);
    connect(m_pRun, &AutoTestRun::sig_result_line, this, &StationTurn::sig_result_line);
    connect(m_pUpgrade, &ManualUpgrade::sig_result_line, this, &StationTurn::write);
    connect(m_pUpgrade, &ManualUpgrade::sig_progress_line, this, &StationTurn::sig_progress_line);
    connect(m_pLogin, &LoginSequence::sig_login_succ, this, &StationTurn::on_login_succ);
    connect(m_pLogin, &LoginSequence::sig_login_failed, this, &StationTurn::on_login_failed);
    // Reported from the heartbeat thread; taken on this one.
    connect(DeviceServer::instance(), &DeviceServer::sig_device_offline, this, &StationTurn::slot_device_offline,
            Qt::QueuedConnection);
}

StationTurn::~StationTurn()
{
    ++m_nTurn;
    m_pUpgrade->stop();
}

void StationTurn::set_pipeline(UpgradePipeline* pipeline)
{
    m_pPipeline = pipeline;
    if (pipeline)
        connect(m_pRun, &AutoTestRun::sig_update_table_item_state, pipeline, &UpgradePipeline::set_row_state,
                Qt::UniqueConnection);
    m_pRun->set_pipeline(pipeline != nullptr, -1);
}

void StationTurn::reset()
{
    ++m_nTurn;
    // The run of the camera left behind ends here, with every wait it holds.
    if (m_pRun->running())
        m_pRun->slot_click_start_auto_test(true);
    m_pUpgrade->stop();
    m_bLoggedIn = false;
    set_manual_test(false);
}

void StationTurn::begin(const PUBLIC_SearchDeviceInfo& record, int row)
{
    reset();
    m_nRow = row;
    m_pRun->set_pipeline(m_pPipeline != nullptr, row);
    emit sig_turn_begun(record);
    m_pLogin->login(record);
}

void StationTurn::leave()
{
    reset();
    m_nRow = -1;
    m_pLogin->clear();
    emit sig_turn_ended();
}

void StationTurn::set_manual_test(bool on)
{
    if (m_bManualTest == on)
        return;
    m_bManualTest = on;
    emit sig_manual_testing(on);
}

void StationTurn::request_auto_test()
{
    m_pRun->slot_click_start_auto_test(m_pPipeline != nullptr || m_bManualTest);
}

void StationTurn::on_login_succ()
{
    const quint64 turn = m_nTurn;
    if (m_pLogin->serial_number().isEmpty())
        return;
    if (!m_pPipeline && !upgrade_after_login(turn))
        return;
    if (turn != m_nTurn)
        return;
    m_bLoggedIn = true;
    emit sig_opened();
    // Nested wait of at most six seconds; another camera's turn or a lost
    // camera meanwhile leaves this one behind.
    if (!m_pLogin->query_information() || turn != m_nTurn)
        return;
    // After an operator's login manual testing is still off: the run takes
    // place only for the cameras the pipeline logs in to.
    m_pRun->slot_click_start_auto_test(m_pPipeline != nullptr);
    if (turn != m_nTurn || !m_pLogin->logged_in())
        return;
    emit sig_result_line(ResultLine(T("TestItems.StartManualTesting"), ResultLine::Marker, QString()));
    set_manual_test(true);
}

bool StationTurn::upgrade_after_login(quint64 turn)
{
    const QString serial = m_pLogin->serial_number();
    const quint64 seq = m_pLogin->login_number();
    // Another camera's turn or a lost camera during an upgrade leaves it behind.
    const auto still_here = [this, seq, turn] {
        return turn == m_nTurn && m_pLogin->login_number() == seq && m_pLogin->logged_in();
    };
    if (m_upgrade.firmware && !m_upgrade.firmwarePath.isEmpty()) {
        if (!m_pUpgrade->upload_file(m_upgrade.firmwarePath, ManualUpgrade::Firmware, 0)) {
            if (still_here())
                camera_lost();
            return false;
        }
        if (!still_here())
            return false;
    }
    if (m_upgrade.configPackage && !m_upgrade.configPackagePath.isEmpty()) {
        if (!ManualUpgrade::package_matches(m_upgrade.configPackagePath, serial)) {
            ResultLine line(T("Tips.ConfigPackageMismatch"), ResultLine::Fail, QStringLiteral("Upgrade"));
            line.verdict = QString::fromLatin1(TestRecord::kFail);
            line.value = m_upgrade.configPackagePath.section(QLatin1Char('/'), -1);
            write(line);
            camera_lost();
            return false;
        }
        if (!m_pUpgrade->upload_file(m_upgrade.configPackagePath, ManualUpgrade::ConfigPackage,
                                     m_upgrade.lockConfig ? 1 : 0)) {
            if (still_here())
                camera_lost();
            return false;
        }
        if (!still_here())
            return false;
    }
    return true;
}

void StationTurn::on_login_failed(const QString& text)
{
    if (!m_pPipeline || !m_pPipeline->testing())
        return;
    m_pPipeline->set_row_state(m_nRow, text);
    const quint64 turn = m_nTurn;
    QTimer::singleShot(kLoginFailureTurnMs, this, [this, turn] {
        if (turn == m_nTurn)
            end_pipeline_turn();
    });
}

void StationTurn::write(const ResultLine& line)
{
    emit sig_result_line(line);
    if (line.verdict.isEmpty())
        return;
    TestRecord record;
    record.time = QDateTime::currentDateTime();
    record.serialNumber = m_pLogin->serial_number().isEmpty() ? m_pLogin->record().serialNo : m_pLogin->serial_number();
    record.mac = m_pLogin->record().macAddress;
    record.item = line.item;
    record.verdict = line.verdict;
    record.value = line.value;
    record.text = line.text;
    emit sig_record(record);
}

void StationTurn::slot_device_offline()
{
    // Under the pipeline the camera's turn is over: the next one's begins.
    if (m_pPipeline) {
        end_pipeline_turn();
        return;
    }
    // Only the camera being shown: a loss reported while another camera's
    // login runs belongs to the camera left behind. During an upgrade the
    // camera is expected to go away and come back.
    if (!m_bLoggedIn || m_pUpgrade->uploading())
        return;
    camera_lost();
}

void StationTurn::camera_lost()
{
    qDebug() << "device offline:" << m_pLogin->serial_number();
    // After the restore item the loss is the run's expected end.
    m_pRun->device_gone();
    // Red for the operator, yet no verdict on the camera: after the restore
    // item going away is what a good camera does.
    ResultLine line(T("Hint.DeviceOffline"), ResultLine::Fail, QStringLiteral("Offline"));
    line.verdict = QString::fromLatin1(TestRecord::kInfo);
    write(line);
    ++m_nTurn;
    m_pUpgrade->stop();
    m_bLoggedIn = false;
    set_manual_test(false);
    m_pLogin->clear();
    emit sig_camera_lost();
    emit sig_turn_ended();
}

void StationTurn::end_pipeline_turn()
{
    if (!m_pPipeline || !m_pPipeline->testing())
        return;
    if (m_bLoggedIn) {
        camera_lost();
    } else {
        reset();
        m_pLogin->clear();
        emit sig_turn_ended();
    }
    m_nRow = -1;
    m_pPipeline->end_test_turn();
}

// The small dialogs of the logged-in camera opened from the window: motor
// steps, configuration package, alarm sound, and the sound's playback.
#include "linestation.h"
#include "ui_linestation.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "motorcfg.h"
#include "public_translate.h"
#include "stationturn.h"
#include "upgradeconfig.h"
#include "uploadaudiofile.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>

void LineStation::slot_click_upgrade_config()
{
    if (!m_bManualTest)
        return;
    // The dialog deletes itself when it closes; exec() hands back its result first.
    const quint64 turn = m_pTurn->turn_id();
    auto* dialog = new UpgradeConfig(this);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The package went to the camera of that turn; another one is shown now
    // and must not be rebooted for it.
    if (m_pTurn->turn_id() != turn) {
        qDebug() << "configuration package: the camera changed before its reboot";
        slot_set_list_info(PUBLIC_Translate(QStringLiteral("Tips.CameraChangedNothingSent")), QColor(255, 0, 0));
        return;
    }
    QPointer<LineStation> self(this);
    BlockingCall::run([] { return DeviceServer::instance()->reboot(); });
    if (self)
        slot_set_list_info(PUBLIC_Translate(QStringLiteral("Hint.UpgradeConfigSucc")), QColor(255, 0, 0));
}

void LineStation::slot_click_upload_audio_file()
{
    if (!m_bManualTest)
        return;
    auto* dialog = new UploadAudioFile(this, m_pLogin->sub_type());
    dialog->exec();
}

void LineStation::slot_click_test_motor_config()
{
    if (!m_bManualTest)
        return;
    // The dialog closes without waiting; its answer still reaches the list so
    // a refused setting is not mistaken for a done one.
    QPointer<LineStation> window(this);
    auto* dialog = new MotorCfg(this, [window](int status, QJsonObject) {
        QMetaObject::invokeMethod(
            qApp,
            [window, status] {
                if (window)
                    emit window->sig_show_ptzcfg_result(status == 0, 1);
            },
            Qt::QueuedConnection);
    });
    dialog->exec();
}

void LineStation::slot_show_ptzcfg_result(bool ok, int kind)
{
    const QString what =
        PUBLIC_Translate(kind == 1 ? QStringLiteral("MotorCfg.MotorStepCfg") : QStringLiteral("TestItems.PtzConfig"));
    const QString verdict = PUBLIC_Translate(ok ? QStringLiteral("Public.Success") : QStringLiteral("Public.Fail"));
    slot_set_list_info(what + verdict, ok ? QColor(0, 0, 0) : QColor(255, 0, 0));
}

void LineStation::slot_show_customcfg_result(bool ok)
{
    const QString verdict =
        PUBLIC_Translate(ok ? QStringLiteral("Public.SetSuccess") : QStringLiteral("Public.SetFail"));
    slot_set_list_info(PUBLIC_Translate(QStringLiteral("TestItems.AutoSetItem")) + verdict,
                       ok ? QColor(0, 0, 0) : QColor(255, 0, 0));
}

void LineStation::slot_click_audio_file_speech()
{
    if (!m_bManualTest)
        return;
    BlockingCall::run([] { return DeviceServer::instance()->set_speech_alarm(); });
}

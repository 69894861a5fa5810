// The small dialogs of the logged-in camera opened from the window: motor
// steps, configuration package, alarm sound, and the sound's playback.
#include "linestation.h"
#include "ui_linestation.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "motorcfg.h"
#include "public_translate.h"
#include "upgradeconfig.h"
#include "uploadaudiofile.h"

#include <QPointer>

void LineStation::slot_click_upgrade_config()
{
    if (!m_bManualTest)
        return;
    // The dialog deletes itself when it closes; exec() hands back its result first.
    auto* dialog = new UpgradeConfig(this);
    if (dialog->exec() != QDialog::Accepted)
        return;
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
    auto* dialog = new MotorCfg(this);
    dialog->exec();
}

void LineStation::slot_click_audio_file_speech()
{
    if (!m_bManualTest)
        return;
    BlockingCall::run([] { return DeviceServer::instance()->set_speech_alarm(); });
}

// Device identity and volumes, PTZ motor limits and the fill light.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include "deviceconfighelpers.h"
#include "uploadfilereader.h"

#include <QBuffer>
#include <QDebug>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QTime>
#include <QtConcurrent>

using deviceconfig::set_index;
using deviceconfig::set_text;
using deviceconfig::set_value;
using deviceconfig::T;

namespace {
// Which part of a lock-configuration save failed. Cameras answer a refusal
// with a bare "Result"; then the object that was sent names the part.
QString lock_fail_text(const QJsonObject& sent, const QJsonObject& reply)
{
    // Takes the reply's Data object when it names one of the two parts; a bare refusal such as
    // {"Result": ...} has no Data, so the object that was sent decides instead.
    QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
    if (!data.contains(QStringLiteral("DeviceInfo")) && !data.contains(QStringLiteral("Ptz")))
        data = sent;
    // When neither DeviceInfo nor Ptz is found, part stays empty and only the general failure text
    // is returned.
    QString part;
    if (data.contains(QStringLiteral("DeviceInfo")))
        part = T("DeviceConfig.DeviceInfo");
    else if (data.contains(QStringLiteral("Ptz")))
        part = T("DeviceConfig.PtzConfig");
    return part + T("Public.SetFail");
}

// Seconds since midnight, 0 to 86399; for example 07:30:15 gives 7*3600 + 30*60 + 15 = 27015.
int seconds_of_day(const QTime& time)
{
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

// The logo as the camera takes it: the picture as PNG, in Base64. Runs on a
// pool thread (QImage needs no GUI thread); empty when the file is no picture.
struct EncodedLogo
{
    // Kept apart from an empty base64 so the caller can show the size message rather than the
    // open-failed one.
    bool tooLarge = false;
    QString base64;
};

EncodedLogo encode_logo(const QString& path)
{
    EncodedLogo logo;
    // The whole file is read into memory here, on the pool thread.
    const UploadFileReader::Result file = UploadFileReader::read(path);
    if (file.status == UploadFileReader::Status::TooLarge) {
        logo.tooLarge = true;
        return logo;
    }
    // The conditions short-circuit: an unread file, bytes that are no picture, or a failed PNG
    // save each leave base64 empty. JPEG and BMP input are re-encoded as PNG as well.
    QImage image;
    QByteArray png;
    QBuffer buffer(&png);
    if (file.status != UploadFileReader::Status::Ok || !image.loadFromData(file.bytes) ||
        !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return logo;
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    logo.base64 = QString::fromLatin1(png.toBase64());
    return logo;
}
} // namespace

// Fills the identity fields from the parsed reply; these are the same five fields the device save
// sends back under DeviceInfo.
void DeviceConfig::slot_get_factoryinfo(const QJsonObject& data)
{
    const ConfigReplies::FactoryInfo info = ConfigReplies::factory_info(data);
    set_text(ui->lineEdit_device_name, info.deviceName);
    set_text(ui->lineEdit_device_model, info.deviceModel);
    set_text(ui->lineEdit_manufacturer, info.manufacturer);
    set_text(ui->lineEdit_country, info.country);
    set_text(ui->lineEdit_city, info.city);
}

void DeviceConfig::slot_get_volumecfg(const QJsonObject& data)
{
    const ConfigReplies::Volumes volumes = ConfigReplies::volumes(data);
    set_value(ui->spinBox_volume_input, volumes.input);
    set_value(ui->spinBox_volume_output, volumes.output);
}

// Only records the path; the file is read and encoded when the tab is saved. A cancelled dialog
// returns an empty path and leaves the field as it was.
void DeviceConfig::slot_click_logo_choose()
{
    const QString path = QFileDialog::getOpenFileName(this, T("Public.Open"), QString(),
                                                      QStringLiteral("Image(*.png *.jpg *.jpeg *.bmp)"));
    if (!path.isEmpty())
        ui->lineEdit_logo->setText(path);
}

void DeviceConfig::slot_click_save_device()
{
    if (!can_save(TabDevice))
        return;
    // Not const: the watcher callback copies it and adds the Web part to the copy.
    QJsonObject testPara{
        {QStringLiteral("DeviceInfo"), QJsonObject{{QStringLiteral("DeviceName"), ui->lineEdit_device_name->text()},
                                                   {QStringLiteral("DeviceModel"), ui->lineEdit_device_model->text()},
                                                   {QStringLiteral("Manufacturer"), ui->lineEdit_manufacturer->text()},
                                                   {QStringLiteral("Country"), ui->lineEdit_country->text()},
                                                   {QStringLiteral("City"), ui->lineEdit_city->text()}}}};
    // Volumes go out in a second request after the identity, never in the lock-configuration
    // object.
    const QJsonObject volumes{{QStringLiteral("AudioInVol"), ui->spinBox_volume_input->value()},
                              {QStringLiteral("AudioOutVol"), ui->spinBox_volume_output->value()}};
    const QString logoPath = ui->lineEdit_logo->text();
    // An empty logo field sends identity and volumes at once, with no Web part and no pool thread.
    if (logoPath.isEmpty()) {
        send_device(testPara, volumes);
        return;
    }
    // Refused before a byte is read: the whole file would be held in memory
    // and sent in one request.
    if (UploadFileReader::too_large(logoPath)) {
        slot_set_message(UploadFileReader::too_large_text());
        return;
    }
    // Reading and encoding a picture takes a while; the window stays live
    // meanwhile. The watcher is the dialog's: closing it drops the result.
    m_bEncodingLogo = true;
    update_saves();
    // Parented to the dialog, so it is destroyed with it.
    auto* watcher = new QFutureWatcher<EncodedLogo>(this);
    // testPara and volumes are captured by value because this slot returns long before the
    // encoding ends.
    connect(watcher, &QFutureWatcher<EncodedLogo>::finished, this, [this, watcher, testPara, volumes] {
        // The result is taken before deleteLater; the deletion waits for the event loop, so the
        // watcher stays valid for the rest of this lambda.
        const EncodedLogo logo = watcher->result();
        watcher->deleteLater();
        // Cleared even when the dialog has closed, so the flag never stays set.
        m_bEncodingLogo = false;
        // The dialog goes only once its events are done: a picture encoded
        // just before the close must not reach the camera after it.
        if (m_bClosed)
            return;
        update_saves();
        if (logo.tooLarge) {
            slot_set_message(UploadFileReader::too_large_text());
            return;
        }
        if (logo.base64.isEmpty()) {
            slot_set_message(T("Hint.FileOpenFailed"));
            return;
        }
        QJsonObject withLogo = testPara;
        // The logo rides in the same lock-configuration request as the identity, under Web.Logo.
        withLogo.insert(QStringLiteral("Web"), QJsonObject{{QStringLiteral("Logo"), logo.base64}});
        send_device(withLogo, volumes);
    });
    // encode_logo runs with its own copy of the path; finished arrives back in the dialog's
    // thread.
    watcher->setFuture(QtConcurrent::run(encode_logo, logoPath));
}

void DeviceConfig::send_device(const QJsonObject& testPara, const QJsonObject& volumes)
{
    // The camera may have gone while the logo was being encoded.
    const ConfigTarget target = m_target;
    const std::shared_ptr<Guard> guard = m_pGuard;
    const bool sent = target.set_lock_cfg(testPara, [guard, target, testPara, volumes](int status, QJsonObject reply) {
        qDebug() << "set lock cfg" << status << reply;
        // The identity's failure text is fixed now; the volumes are still sent after a failed
        // identity save.
        const QString failure = status == 0 ? QString() : lock_fail_text(testPara, reply);
        // The volumes follow the identity, and one message reports both.
        const bool volumesSent = target.set_audio_para(1, volumes, [guard, failure](int status, QJsonObject reply) {
            qDebug() << "set audio para" << status << reply;
            // An identity failure outranks the volume result. For example, identity status 0 with
            // volume status 2 reports Public.SetFail; identity refused with volumes saved still
            // reports the identity failure.
            if (!failure.isEmpty())
                post_message(guard, failure);
            else
                post_message(guard, status == 0 ? T("Public.SetSuccess") : T("Public.SetFail"));
        });
        // When the volume request cannot go out, an earlier identity failure is still the message;
        // otherwise the camera is reported gone.
        if (!volumesSent)
            post_message(guard, failure.isEmpty() ? ConfigTarget::gone_text() : failure);
    });
    // No request left and no callback will come, so the save controls and the message are updated
    // here directly.
    if (!sent) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
    }
}

// The reverse mode is always set; either motor step is written only when the reply carries it, so
// a missing one keeps the field's text.
void DeviceConfig::slot_get_ptzcfg(const QJsonObject& data)
{
    const ConfigReplies::Ptz ptz = ConfigReplies::ptz(data);
    set_index(ui->comboBox_ptz_reverse, ptz.reverseIndex);
    if (ptz.xMaxStep)
        ui->lineEdit_motor_x->setText(QString::number(*ptz.xMaxStep));
    if (ptz.yMaxStep)
        ui->lineEdit_motor_y->setText(QString::number(*ptz.yMaxStep));
}

void DeviceConfig::slot_click_save_ptz()
{
    if (!can_save(TabPtz))
        return;
    // QString::toInt gives 0 for text that is not a number, so an empty motor field is sent as 0.
    const QJsonObject testPara{
        {QStringLiteral("Ptz"),
         QJsonObject{{QStringLiteral("ReverseMove"), ui->comboBox_ptz_reverse->currentData().toInt()},
                     {QStringLiteral("XMaxStep"), ui->lineEdit_motor_x->text().toInt()},
                     {QStringLiteral("YMaxStep"), ui->lineEdit_motor_y->text().toInt()}}}};
    const std::shared_ptr<Guard> guard = m_pGuard;
    m_target.set_lock_cfg(testPara, [guard, testPara](int status, QJsonObject reply) {
        qDebug() << "set ptz cfg" << status << reply;
        // With only Ptz in the sent object, a bare refusal is reported as the PTZ part failing.
        post_message(guard, status == 0 ? T("Public.SetSuccess") : lock_fail_text(testPara, reply));
    });
}

// The on and off times arrive as seconds since midnight; 27015 becomes 07:30:15 through addSecs
// from 00:00.
void DeviceConfig::slot_get_lightcfg(const QJsonObject& data)
{
    const ConfigReplies::Light light = ConfigReplies::light(data);
    set_index(ui->comboBox_light_mode, light.modeIndex);
    set_index(ui->comboBox_light_control, light.controlIndex);
    if (light.onSeconds)
        ui->timeEdit_light_on_time->setTime(QTime(0, 0).addSecs(*light.onSeconds));
    if (light.offSeconds)
        ui->timeEdit_light_off_time->setTime(QTime(0, 0).addSecs(*light.offSeconds));
    set_value(ui->horizontalSlider_light_brightness, light.brightness);
    // Called by hand because a slider already at the value emits no change, which would leave the
    // number label stale.
    slot_light_brightness_changed(ui->horizontalSlider_light_brightness->value());
}

void DeviceConfig::slot_light_control_changed(int index)
{
    // The on and off times only apply to timed control.
    const bool timing = index == 3;
    ui->timeEdit_light_on_time->setEnabled(timing);
    ui->timeEdit_light_off_time->setEnabled(timing);
}

void DeviceConfig::slot_light_brightness_changed(int value)
{
    ui->label_light_brightness_text->setText(QString::number(value));
}

void DeviceConfig::slot_click_save_light()
{
    if (!can_save(TabLight))
        return;
    // Mode is sent as the item's string data, while Control is the plain box index; the times go
    // out as seconds since midnight.
    const QJsonObject data{{QStringLiteral("Mode"), ui->comboBox_light_mode->currentData().toString()},
                           {QStringLiteral("Control"), ui->comboBox_light_control->currentIndex()},
                           {QStringLiteral("LightOnTime"), seconds_of_day(ui->timeEdit_light_on_time->time())},
                           {QStringLiteral("LightOffTime"), seconds_of_day(ui->timeEdit_light_off_time->time())},
                           {QStringLiteral("Brightness"), ui->horizontalSlider_light_brightness->value()}};
    const std::shared_ptr<Guard> guard = m_pGuard;
    m_target.set_iot_light_cfg(1, data, [guard](int status, QJsonObject reply) {
        qDebug() << "set light cfg" << status << reply;
        post_message(guard, status == 0 ? T("Public.SetSuccess") : T("Public.SetFail"));
    });
}

// Image parameters, what the camera's image pipeline supports, and the
// picture effect.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include "deviceconfighelpers.h"

#include <QDebug>

using deviceconfig::flag;
using deviceconfig::select_data;
using deviceconfig::select_index;
using deviceconfig::set_number;
using deviceconfig::T;

namespace {
// The WdrType value of true wide dynamic range, offered only where supported.
constexpr int kTwdr = 1;
} // namespace

void DeviceConfig::slot_get_imagecfg(const QJsonObject& data)
{
    if (data.isEmpty())
        return;
    m_jsonImage = data;
    const auto value = [&data](const char* key) { return data.value(QLatin1String(key)); };
    const auto inner = [&data](const char* key, const char* member) {
        return data.value(QLatin1String(key)).toObject().value(QLatin1String(member));
    };
    select_index(ui->comboBox_mirror, value("MinorMode"));
    set_number(ui->horizontalSlider_sharpness, value("SharpnessLevel"));
    select_data(ui->comboBox_wdr_mode, value("WdrType"));
    select_data(ui->comboBox_wdr_level, value("WDMode"));
    select_index(ui->comboBox_3dnr, value("NRTfode"));
    select_index(ui->comboBox_defogging, value("Defog"));
    select_index(ui->comboBox_slow_shutter, value("AutoSlowShutter"));
    select_data(ui->comboBox_white_balance, inner("WhiteBalance", "Mode"));
    const QJsonObject gain = inner("WhiteBalance", "Gain").toObject();
    set_number(ui->spinBox_r, gain.value(QStringLiteral("R")));
    set_number(ui->spinBox_g, gain.value(QStringLiteral("G")));
    set_number(ui->spinBox_b, gain.value(QStringLiteral("B")));
    select_index(ui->comboBox_ircut_trig, inner("DayNightMode", "ircutOutTrig"));
    select_data(ui->comboBox_usage_scene, value("Scene"));
    select_index(ui->comboBox_backlight_mode, value("LightCorrectMode"));
    select_data(ui->comboBox_backlight_level, value("LightCorrectLevel"));
    set_number(ui->horizontalSlider_target_brightness, inner("AECompensation", "Level"));
    select_index(ui->comboBox_ae, value("AeRouteMode"));
    select_index(ui->comboBox_agc, value("GainMode"));
    select_data(ui->comboBox_shutter, value("ShutterMode"));
    select_index(ui->comboBox_receiving_light_strategy, inner("ExposureLight", "Mode"));
    select_index(ui->comboBox_gamma, value("GammaMode"));
    select_index(ui->comboBox_power_frequency, value("FreqMode"));
    // A slider already at the value sends no change signal.
    slot_sharpness_changed(ui->horizontalSlider_sharpness->value());
    slot_target_brightness_changed(ui->horizontalSlider_target_brightness->value());
}

void DeviceConfig::slot_get_imageability(const QJsonObject& data)
{
    if (data.isEmpty())
        return;
    const bool twdr = flag(data.value(QStringLiteral("SupportTWDR")));
    const int twdrIndex = ui->comboBox_wdr_mode->findData(kTwdr);
    if (twdr && twdrIndex < 0)
        ui->comboBox_wdr_mode->addItem(T("DeviceConfig.TWDR"), kTwdr);
    else if (!twdr && twdrIndex >= 0)
        ui->comboBox_wdr_mode->removeItem(twdrIndex);

    QComboBox* strategy = ui->comboBox_receiving_light_strategy;
    strategy->clear();
    if (flag(data.value(QStringLiteral("SupportExposureLight")))) {
        ui->label_receiving_light_strategy->setText(T("DeviceConfig.LightReceiveStrategy"));
        strategy->addItem(T("DeviceConfig.CloseTheLight"), 0);
        strategy->addItem(T("DeviceConfig.LightReceivePerson"), 1);
        strategy->addItem(T("DeviceConfig.LightReceivePlate"), 2);
    } else {
        ui->label_receiving_light_strategy->setText(T("DeviceConfig.ExposureLight"));
        strategy->addItem(T("DeviceConfig.CloseTheLight"), 0);
        strategy->addItem(T("DeviceConfig.OpenTheLight"), 1);
    }
    strategy->setAccessibleName(ui->label_receiving_light_strategy->text());

    const bool scene = flag(data.value(QStringLiteral("SupportISPScene")));
    ui->label_usage_scene->setVisible(scene);
    ui->comboBox_usage_scene->setVisible(scene);

    // The image reply may have come first and named items that exist only now.
    if (!m_jsonImage.isEmpty()) {
        select_data(ui->comboBox_wdr_mode, m_jsonImage.value(QStringLiteral("WdrType")));
        select_index(strategy,
                     m_jsonImage.value(QStringLiteral("ExposureLight")).toObject().value(QStringLiteral("Mode")));
    }
}

void DeviceConfig::slot_get_effectcfg(const QJsonObject& data)
{
    const QJsonObject effect = data.value(QStringLiteral("VideoEffect")).toObject();
    set_number(ui->horizontalSlider_brightness, effect.value(QStringLiteral("Brightness")));
    set_number(ui->horizontalSlider_contrast, effect.value(QStringLiteral("Contrast")));
    set_number(ui->horizontalSlider_saturation, effect.value(QStringLiteral("Saturation")));
    set_number(ui->horizontalSlider_hue, effect.value(QStringLiteral("Hue")));
    slot_brightness_changed(ui->horizontalSlider_brightness->value());
    slot_contrast_changed(ui->horizontalSlider_contrast->value());
    slot_saturation_changed(ui->horizontalSlider_saturation->value());
    slot_hue_changed(ui->horizontalSlider_hue->value());
}

void DeviceConfig::slot_wdr_mode_changed(int index)
{
    ui->comboBox_wdr_level->setEnabled(index != 0);
}

void DeviceConfig::slot_white_balance_changed(int index)
{
    ui->widget_white_balance_custom->setVisible(index == 1);
}

void DeviceConfig::slot_backlight_changed(int index)
{
    ui->comboBox_backlight_level->setEnabled(index != 0);
    ui->horizontalSlider_target_brightness->setEnabled(index != 0);
}

void DeviceConfig::slot_target_brightness_changed(int value)
{
    ui->label_target_brightness_text->setText(QString::number(value));
}

void DeviceConfig::slot_sharpness_changed(int value)
{
    ui->label_sharpness_text->setText(QString::number(value));
}

void DeviceConfig::slot_brightness_changed(int value)
{
    ui->label_brightness_text->setText(QString::number(value));
}

void DeviceConfig::slot_contrast_changed(int value)
{
    ui->label_contrast_text->setText(QString::number(value));
}

void DeviceConfig::slot_saturation_changed(int value)
{
    ui->label_saturation_text->setText(QString::number(value));
}

void DeviceConfig::slot_hue_changed(int value)
{
    ui->label_hue_text->setText(QString::number(value));
}

void DeviceConfig::slot_click_save_image()
{
    if (!can_save(TabImage))
        return;
    const int channel = channel_of(ui->comboBox_image_ch);
    const QJsonObject effect{{QStringLiteral("VideoEffect"),
                              QJsonObject{{QStringLiteral("Brightness"), ui->horizontalSlider_brightness->value()},
                                          {QStringLiteral("Contrast"), ui->horizontalSlider_contrast->value()},
                                          {QStringLiteral("Saturation"), ui->horizontalSlider_saturation->value()},
                                          {QStringLiteral("Hue"), ui->horizontalSlider_hue->value()}}}};
    const QJsonObject whiteBalance{
        {QStringLiteral("Mode"), ui->comboBox_white_balance->currentData().toString()},
        {QStringLiteral("Gain"), QJsonObject{{QStringLiteral("R"), ui->spinBox_r->value()},
                                             {QStringLiteral("G"), ui->spinBox_g->value()},
                                             {QStringLiteral("B"), ui->spinBox_b->value()}}}};
    const QJsonObject para{
        {QStringLiteral("MinorMode"), ui->comboBox_mirror->currentIndex()},
        {QStringLiteral("SharpnessLevel"), ui->horizontalSlider_sharpness->value()},
        {QStringLiteral("WdrType"), ui->comboBox_wdr_mode->currentData().toInt()},
        {QStringLiteral("WDMode"), ui->comboBox_wdr_level->currentData().toInt()},
        {QStringLiteral("NRTfode"), ui->comboBox_3dnr->currentIndex()},
        {QStringLiteral("Defog"), ui->comboBox_defogging->currentIndex()},
        {QStringLiteral("AutoSlowShutter"), ui->comboBox_slow_shutter->currentIndex()},
        {QStringLiteral("WhiteBalance"), whiteBalance},
        {QStringLiteral("DayNightMode"),
         QJsonObject{{QStringLiteral("ircutOutTrig"), ui->comboBox_ircut_trig->currentIndex()}}},
        {QStringLiteral("Scene"), ui->comboBox_usage_scene->currentData().toInt()},
        {QStringLiteral("LightCorrectMode"), ui->comboBox_backlight_mode->currentIndex()},
        {QStringLiteral("LightCorrectLevel"), ui->comboBox_backlight_level->currentData().toInt()},
        {QStringLiteral("AECompensation"),
         QJsonObject{{QStringLiteral("Level"), ui->horizontalSlider_target_brightness->value()}}},
        {QStringLiteral("AeRouteMode"), ui->comboBox_ae->currentIndex()},
        {QStringLiteral("GainMode"), ui->comboBox_agc->currentIndex()},
        {QStringLiteral("ShutterMode"), ui->comboBox_shutter->currentData().toInt()},
        {QStringLiteral("ExposureLight"),
         QJsonObject{{QStringLiteral("Mode"), ui->comboBox_receiving_light_strategy->currentIndex()}}},
        {QStringLiteral("GammaMode"), ui->comboBox_gamma->currentIndex()},
        {QStringLiteral("FreqMode"), ui->comboBox_power_frequency->currentIndex()}};

    // Both groups are sent, one after the other; one message reports both.
    const std::shared_ptr<Guard> guard = m_pGuard;
    const ConfigTarget target = m_target;
    const bool sent = target.transdata(QStringLiteral("frmVideoEffect"), 1, channel, effect,
                                       [guard, target, channel, para](int status, QJsonObject reply) {
                                           qDebug() << "set video effect" << status << reply;
                                           const bool effectSaved = status == 0;
                                           const bool paraSent =
                                               target.transdata(QStringLiteral("frmVideoParaEx"), 1, channel, para,
                                                                [guard, effectSaved](int status, QJsonObject reply) {
                                                                    qDebug() << "set video para" << status << reply;
                                                                    post_message(guard, effectSaved && status == 0
                                                                                            ? T("Public.SetSuccess")
                                                                                            : T("Public.SetFail"));
                                                                });
                                           if (!paraSent)
                                               post_message(guard, ConfigTarget::gone_text());
                                       });
    if (!sent) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
    }
}

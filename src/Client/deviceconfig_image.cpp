// Image parameters, what the camera's image pipeline supports, and the
// picture effect.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include "deviceconfighelpers.h"

#include <QDebug>

using deviceconfig::add_item;
using deviceconfig::fill;
using deviceconfig::set_index;
using deviceconfig::set_value;
using deviceconfig::T;

void DeviceConfig::slot_get_imagecfg(const QJsonObject& data)
{
    // Parsed against the abilities known so far; an unusable reply is neither shown nor kept.
    const ConfigReplies::Image image = ConfigReplies::image(data, m_imageAbility);
    if (!image.usable)
        return;
    // Kept so a later ability reply can apply it again to boxes it refills.
    m_jsonImage = data;
    set_index(ui->comboBox_mirror, image.mirror);
    set_value(ui->horizontalSlider_sharpness, image.sharpness);
    set_index(ui->comboBox_wdr_mode, image.wdrMode);
    set_index(ui->comboBox_wdr_level, image.wdrLevel);
    set_index(ui->comboBox_3dnr, image.noiseReduction);
    set_index(ui->comboBox_defogging, image.defog);
    set_index(ui->comboBox_slow_shutter, image.slowShutter);
    set_index(ui->comboBox_white_balance, image.whiteBalance);
    set_value(ui->spinBox_r, image.gainR);
    set_value(ui->spinBox_g, image.gainG);
    set_value(ui->spinBox_b, image.gainB);
    set_index(ui->comboBox_ircut_trig, image.ircut);
    set_index(ui->comboBox_usage_scene, image.scene);
    set_index(ui->comboBox_backlight_mode, image.backlightMode);
    set_index(ui->comboBox_backlight_level, image.backlightLevel);
    set_value(ui->horizontalSlider_target_brightness, image.targetBrightness);
    set_index(ui->comboBox_ae, image.ae);
    set_index(ui->comboBox_agc, image.agc);
    set_index(ui->comboBox_shutter, image.shutter);
    set_index(ui->comboBox_receiving_light_strategy, image.lightStrategy);
    set_index(ui->comboBox_gamma, image.gamma);
    set_index(ui->comboBox_power_frequency, image.frequency);
    // A slider already at the value sends no change signal.
    slot_sharpness_changed(ui->horizontalSlider_sharpness->value());
    slot_target_brightness_changed(ui->horizontalSlider_target_brightness->value());
}

void DeviceConfig::slot_get_imageability(const QJsonObject& data)
{
    // An unusable ability reply leaves the abilities and all boxes unchanged.
    const ConfigReplies::ImageAbility ability = ConfigReplies::image_ability(data);
    if (!ability.usable)
        return;
    m_imageAbility = ability;
    // findData gives -1 when the TWDR item is absent. The item is added or removed only as needed,
    // so repeated ability replies never duplicate it.
    const int twdrIndex = ui->comboBox_wdr_mode->findData(ConfigReplies::twdr_item().data);
    if (ability.twdr && twdrIndex < 0)
        add_item(ui->comboBox_wdr_mode, ConfigReplies::twdr_item());
    else if (!ability.twdr && twdrIndex >= 0)
        ui->comboBox_wdr_mode->removeItem(twdrIndex);

    QComboBox* strategy = ui->comboBox_receiving_light_strategy;
    // The caption switches between the two texts, and the box's accessible name follows whichever
    // is shown.
    ui->label_receiving_light_strategy->setText(
        T(ability.exposureLight ? "DeviceConfig.LightReceiveStrategy" : "DeviceConfig.ExposureLight"));
    // The strategy items come from the abilities, so the box is refilled on every ability reply.
    fill(strategy, ability.lightItems());
    strategy->setAccessibleName(ui->label_receiving_light_strategy->text());

    // The usage scene row is hidden when the camera reports no scene support.
    ui->label_usage_scene->setVisible(ability.scene);
    ui->comboBox_usage_scene->setVisible(ability.scene);

    // The image reply may have come first and named items that exist only now.
    if (!m_jsonImage.isEmpty()) {
        // Only the WDR mode and the light strategy are set again, since only those boxes had items
        // added, removed or refilled here.
        const ConfigReplies::Image image = ConfigReplies::image(m_jsonImage, ability);
        set_index(ui->comboBox_wdr_mode, image.wdrMode);
        set_index(strategy, image.lightStrategy);
    }
}

void DeviceConfig::slot_get_effectcfg(const QJsonObject& data)
{
    const ConfigReplies::Effect effect = ConfigReplies::effect(data);
    set_value(ui->horizontalSlider_brightness, effect.brightness);
    set_value(ui->horizontalSlider_contrast, effect.contrast);
    set_value(ui->horizontalSlider_saturation, effect.saturation);
    set_value(ui->horizontalSlider_hue, effect.hue);
    // Refreshed by hand because a slider already at the value sends no change signal.
    slot_brightness_changed(ui->horizontalSlider_brightness->value());
    slot_contrast_changed(ui->horizontalSlider_contrast->value());
    slot_saturation_changed(ui->horizontalSlider_saturation->value());
    slot_hue_changed(ui->horizontalSlider_hue->value());
}

void DeviceConfig::slot_wdr_mode_changed(int index)
{
    // WDR mode index 0 disables the level choice.
    ui->comboBox_wdr_level->setEnabled(index != 0);
}

void DeviceConfig::slot_white_balance_changed(int index)
{
    // The custom R, G and B gains are shown only for white-balance index 1.
    ui->widget_white_balance_custom->setVisible(index == 1);
}

void DeviceConfig::slot_backlight_changed(int index)
{
    // Backlight index 0 disables both the level and the target brightness.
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
    // The picture effect goes out in its own request, frmVideoEffect.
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
    // Every other image setting goes in a second request, frmVideoParaEx. Some keys take the box
    // index, others the item data; WDR level, backlight level, scene and shutter send their data
    // as numbers.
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
    // The effect is sent first; the parameters follow from its callback even when the effect was
    // refused.
    const bool sent = target.transdata(QStringLiteral("frmVideoEffect"), 1, channel, effect,
                                       [guard, target, channel, para](int status, QJsonObject reply) {
                                           qDebug() << "set video effect" << status << reply;
                                           // Carried into the second callback so the one message
                                           // is success only when both statuses are 0.
                                           const bool effectSaved = status == 0;
                                           const bool paraSent =
                                               target.transdata(QStringLiteral("frmVideoParaEx"), 1, channel, para,
                                                                [guard, effectSaved](int status, QJsonObject reply) {
                                                                    qDebug() << "set video para" << status << reply;
                                                                    post_message(guard, effectSaved && status == 0
                                                                                            ? T("Public.SetSuccess")
                                                                                            : T("Public.SetFail"));
                                                                });
                                           // When the parameters cannot be sent, the camera is
                                           // reported gone, even if the effect was saved.
                                           if (!paraSent)
                                               post_message(guard, ConfigTarget::gone_text());
                                       });
    // No request went out and no callback will come, so the save controls and the message are
    // updated here.
    if (!sent) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
    }
}

// Video encoding of the main and the sub stream. What the boxes offer comes
// from the camera's ability report; EncodeAbility holds the rules, this file
// only moves items, indexes and data between it and the widgets.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include <QDebug>

namespace {
// Replaces every item; each keeps its text for display and its data for the save.
void fill(QComboBox* box, const QList<EncodeAbility::Item>& items)
{
    box->clear();
    for (const EncodeAbility::Item& item : items)
        box->addItem(item.text, item.data);
}

// An index of -1 or one past the end leaves the current choice as it is.
void select(QComboBox* box, int index)
{
    if (index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}
} // namespace

// Main-stream widgets for kMainStream; any other stream value gets the sub-stream set. The brace
// order must match the member order of EncodeWidgets.
DeviceConfig::EncodeWidgets DeviceConfig::encode_widgets(int stream) const
{
    if (stream == EncodeAbility::kMainStream) {
        return {ui->comboBox_stream_type,  ui->comboBox_resolution,   ui->comboBox_fps,
                ui->comboBox_encode_type,  ui->comboBox_encode_level, ui->lineEdit_i_frame_interval,
                ui->comboBox_bitrate_type, ui->comboBox_bitrate,      ui->spinBox_bitrate,
                ui->comboBox_quality,      ui->label_quality,         ui->label_encode_level};
    }
    return {ui->comboBox_stream_type_2,  ui->comboBox_resolution_2,   ui->comboBox_fps_2,
            ui->comboBox_encode_type_2,  ui->comboBox_encode_level_2, ui->lineEdit_i_frame_interval_2,
            ui->comboBox_bitrate_type_2, ui->comboBox_bitrate_2,      ui->spinBox_bitrate_2,
            ui->comboBox_quality_2,      ui->label_quality_2,         ui->label_encode_level_2};
}

// An ability reply for an unknown stream, or an empty one, changes nothing. Otherwise the
// abilities are stored per stream, the option boxes refilled, and only then is that stream's
// configuration requested, so the configuration is always applied to filled boxes.
void DeviceConfig::slot_get_videoencode_ability(int stream, const QJsonObject& data)
{
    qDebug() << Q_FUNC_INFO << stream << data;
    if ((stream != EncodeAbility::kMainStream && stream != EncodeAbility::kSubStream) || data.isEmpty())
        return;
    // The reference names the stored element in m_encodeAbility, not a temporary.
    const EncodeAbility& ability = m_encodeAbility[stream] = EncodeAbility(data);
    const EncodeWidgets w = encode_widgets(stream);
    fill(w.resolution, ability.resolutions());
    fill(w.encodeType, ability.encode_types());
    fill(w.profile, ability.profiles());
    fill(w.bitrateType, ability.bitrate_types());
    fill(w.bitrate, ability.bitrates());
    // The custom bitrate spin box keeps its range unless the report gives one.
    if (ability.has_bitrate_range())
        w.customBitrate->setRange(ability.bitrate_min(), ability.bitrate_max());

    // When begin_read refuses, the boxes stay filled but no configuration is requested.
    if (!begin_read())
        return;
    // The same command as the save, with 0 where the save passes 1; the reply comes back as
    // sig_get_videoencode_cfg for the same stream.
    m_target.transdata(QStringLiteral("frmVideoIPCSetPara"), 0, channel_of(ui->comboBox_video_encode_ch),
                       QJsonObject{{QStringLiteral("AbilityType"), stream}},
                       read_callback([stream](DeviceConfig* d, const QJsonObject& data) {
                           emit d->sig_get_videoencode_cfg(stream, data);
                       }));
}

void DeviceConfig::slot_get_videoencode_cfg(int stream, const QJsonObject& data)
{
    qDebug() << Q_FUNC_INFO << stream << data;
    if ((stream != EncodeAbility::kMainStream && stream != EncodeAbility::kSubStream) || data.isEmpty())
        return;
    const EncodeWidgets w = encode_widgets(stream);
    // The stored abilities turn the reply into box indexes; the current resolution index is passed
    // in as well.
    const EncodeAbility::Selection selection = m_encodeAbility[stream].select(data, w.resolution->currentIndex());
    select(w.streamType, selection.streamTypeIndex);
    // The frame-rate box refills with the resolution, so the rate comes after it.
    select(w.resolution, selection.resolutionIndex);
    select(w.fps, selection.frameRateIndex);
    select(w.encodeType, selection.encodeTypeIndex);
    select(w.profile, selection.profileIndex);
    // A null interval means the reply had none and the field is kept; an empty but non-null one
    // clears it.
    if (!selection.iFrameInterval.isNull())
        w.iFrameInterval->setText(selection.iFrameInterval);
    select(w.bitrateType, selection.bitrateTypeIndex);
    select(w.bitrate, selection.bitrateIndex);
    // A negative value means no custom bitrate, leaving the spin box as it was.
    if (selection.customBitrate >= 0)
        w.customBitrate->setValue(selection.customBitrate);
    select(w.quality, selection.qualityIndex);
}

// The frame-rate range last filled is kept as two properties on the fps box. follow_resolution
// compares it with the new resolution and says whether to refill and which rate to select.
void DeviceConfig::slot_resolution_changed(int stream)
{
    const EncodeWidgets w = encode_widgets(stream);
    const EncodeAbility::FrameRateRefill refill = EncodeAbility::follow_resolution(
        w.resolution->currentData(), w.fps->currentData(), w.fps->property(EncodeAbility::kMinFpsProperty),
        w.fps->property(EncodeAbility::kMaxFpsProperty));
    if (!refill.refill)
        return;
    // The new range is stored before the refill, so the next resolution change compares against
    // it.
    w.fps->setProperty(EncodeAbility::kMinFpsProperty, refill.minFps);
    w.fps->setProperty(EncodeAbility::kMaxFpsProperty, refill.maxFps);
    fill(w.fps, refill.items);
    select(w.fps, refill.index);
}

void DeviceConfig::slot_bitrate_changed(int stream)
{
    const EncodeWidgets w = encode_widgets(stream);
    // Only the bitrate item that custom_bitrate accepts enables the free-entry spin box.
    w.customBitrate->setEnabled(EncodeAbility::custom_bitrate(w.bitrate->currentData()));
}

void DeviceConfig::slot_bitrate_type_changed(int stream, int index)
{
    const EncodeWidgets w = encode_widgets(stream);
    // Quality is shown only for bitrate type index 0.
    w.quality->setVisible(index == 0);
    w.qualityLabel->setVisible(index == 0);
}

void DeviceConfig::slot_encode_type_changed(int stream, int index)
{
    const EncodeWidgets w = encode_widgets(stream);
    // The profile box and its label are shown only for encode type index 0.
    w.profile->setVisible(index == 0);
    w.profileLabel->setVisible(index == 0);
}

// Item data is read for boxes whose values the camera takes, plain indexes for the rest; save_data
// turns them into the request.
EncodeAbility::Values DeviceConfig::encode_values(int stream) const
{
    const EncodeWidgets w = encode_widgets(stream);
    EncodeAbility::Values values;
    values.streamTypeIndex = w.streamType->currentIndex();
    values.resolution = w.resolution->currentData();
    values.frameRate = w.fps->currentData();
    values.encodeType = w.encodeType->currentData();
    values.profile = w.profile->currentData();
    values.iFrameInterval = w.iFrameInterval->text();
    values.bitrateTypeIndex = w.bitrateType->currentIndex();
    values.bitrate = w.bitrate->currentData();
    values.customBitrate = w.customBitrate->value();
    values.qualityIndex = w.quality->currentIndex();
    return values;
}

void DeviceConfig::slot_click_save_videoencode()
{
    if (!can_save(TabVideoEncode))
        return;
    // Both streams are taken now: the sub stream goes out from the main
    // stream's callback, off the GUI thread.
    send_video_encode(m_pGuard, m_target, channel_of(ui->comboBox_video_encode_ch), EncodeAbility::kMainStream,
                      EncodeAbility::save_data(EncodeAbility::kMainStream, encode_values(EncodeAbility::kMainStream)),
                      EncodeAbility::save_data(EncodeAbility::kSubStream, encode_values(EncodeAbility::kSubStream)));
}

// Sends one stream; its reply decides through save_step whether the next stream follows, recursing
// with the same copied data, or whether one final message is posted.
void DeviceConfig::send_video_encode(const std::shared_ptr<Guard>& guard, const ConfigTarget& target, int channel,
                                     int stream, const QJsonObject& mainData, const QJsonObject& subData)
{
    // Both objects travel along the chain so a later step can pick either one.
    const QJsonObject& data = stream == EncodeAbility::kMainStream ? mainData : subData;
    if (data.isEmpty()) {
        // Its abilities never came: nothing the camera would take.
        post_message(guard, EncodeAbility::set_fail_text(stream));
        return;
    }
    const bool sent =
        target.transdata(QStringLiteral("frmVideoIPCSetPara"), 1, channel, data,
                         [guard, target, channel, stream, mainData, subData](int status, QJsonObject reply) {
                             qDebug() << "set video encode" << stream << status << reply;
                             // The step depends only on the stream just sent and its status.
                             const EncodeAbility::SaveStep step = EncodeAbility::save_step(stream, status);
                             if (step.nextStream >= 0)
                                 send_video_encode(guard, target, channel, step.nextStream, mainData, subData);
                             else
                                 post_message(guard, step.message);
                         });
    // A request that cannot go out is reported through the guard, just as a message from the
    // callbacks would be.
    if (!sent)
        post_message(guard, ConfigTarget::gone_text());
}

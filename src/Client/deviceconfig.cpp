// The dialog's frame: texts, items, connections, the reading of each tab and
// the way replies and messages come back. The tabs' own reading and saving
// live in deviceconfig_*.cpp.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include "deviceconfighelpers.h"
#include "deviceserver.h"
#include "hint.h"
#include "public_translate.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QIntValidator>
#include <QSignalBlocker>
#include <QTimer>

using deviceconfig::T;

namespace {
// How often the dialog looks whether its camera's session is still current.
constexpr int kCameraCheckMs = 300;
} // namespace

// The guard is shared so that reply callbacks can hold it (read_callback copies the shared
// pointer). It can therefore outlive the dialog, and the destructor detaches it.
DeviceConfig::DeviceConfig(QWidget* parent, const QString& model)
    : QDialog(parent), m_pGuard(std::make_shared<Guard>(this)), m_strModel(model), ui(new Ui::DeviceConfig)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The dialog deletes itself once closed, which runs the destructor and detaches the guard.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // The match is a case-insensitive substring, so any model text that contains iotwifi or iot4g
    // in any case counts as IoT. The flag also picks the date formats and the OSD read path.
    m_bIot = model.contains(QLatin1String("iotwifi"), Qt::CaseInsensitive) ||
             model.contains(QLatin1String("iot4g"), Qt::CaseInsensitive);

    m_pTimePosition = new QButtonGroup(this);
    m_pTitlePosition = new QButtonGroup(this);
    m_pMultiPosition = new QButtonGroup(this);
    const auto group = [](QButtonGroup* group, std::initializer_list<QAbstractButton*> buttons) {
        int id = 1; // 1 top left, 2 top right, 3 bottom left, 4 bottom right
        for (QAbstractButton* button : buttons)
            group->addButton(button, id++);
    };
    // The ids 1 to 4 follow the button order given here. init_texts labels the buttons by id from
    // a list in the same order, so reordering one without the other mislabels the positions.
    group(m_pTimePosition, {ui->radioButton_time_left_top, ui->radioButton_time_right_top,
                            ui->radioButton_time_left_bottom, ui->radioButton_time_right_bottom});
    group(m_pTitlePosition, {ui->radioButton_title_left_top, ui->radioButton_title_right_top,
                             ui->radioButton_title_left_bottom, ui->radioButton_title_right_bottom});
    group(m_pMultiPosition, {ui->radioButton_multi_left_top, ui->radioButton_multi_right_top,
                             ui->radioButton_multi_left_bottom, ui->radioButton_multi_right_bottom});

    // Order matters. init_texts sets the label texts and the custom bit-rate names that
    // name_controls then builds on. init_items fills the combo boxes whose current indexes the
    // change slots below read.
    init_texts();
    init_items();
    name_controls();

    ui->label_usage_scene->setVisible(false);
    ui->comboBox_usage_scene->setVisible(false);
    ui->widget_white_balance_custom->setVisible(false);
    ui->checkBox_hik->setVisible(false);
    // IoT models have two titles and no multi-line overlay.
    ui->label_second_title->setVisible(m_bIot);
    ui->lineEdit_second_title->setVisible(m_bIot);
    ui->groupBox_multi_osd->setVisible(false);
    // The motor step fields and both I-frame interval fields accept only integers in kMotorStep's
    // range.
    for (QLineEdit* edit :
         {ui->lineEdit_motor_x, ui->lineEdit_motor_y, ui->lineEdit_i_frame_interval, ui->lineEdit_i_frame_interval_2})
        edit->setValidator(new QIntValidator(ConfigReplies::kMotorStep.min, ConfigReplies::kMotorStep.max, edit));
    // The label is rich text: a red link to the camera web page address from DeviceServer, showing
    // the translated hint.
    ui->label_goto_browser->setText(QStringLiteral("<a href=\"%1\" style=\"color: #ff0000; font-size:20px\">%2</a>")
                                        .arg(DeviceServer::instance()->get_web_url(), T("Tips.GotoBrowser")));

    // The change slots are run once by hand for the starting indexes, because their connections
    // are only made in init_connections below and would not fire for values already set.
    slot_light_control_changed(ui->comboBox_light_control->currentIndex());
    slot_wdr_mode_changed(ui->comboBox_wdr_mode->currentIndex());
    slot_backlight_changed(ui->comboBox_backlight_mode->currentIndex());
    for (int stream : {0, 1}) {
        slot_bitrate_changed(stream);
        slot_bitrate_type_changed(stream, encode_widgets(stream).bitrateType->currentIndex());
        slot_encode_type_changed(stream, encode_widgets(stream).encodeType->currentIndex());
    }
    refresh_osd_preview();

    init_connections();
    // A login elsewhere or a lost camera ends the session without telling
    // this dialog; it looks for itself.
    m_pCameraCheck = new QTimer(this);
    // The check runs every 300 ms for the dialog's whole life. check_camera acts only on the first
    // poll that finds the session gone.
    m_pCameraCheck->setInterval(kCameraCheckMs);
    connect(m_pCameraCheck, &QTimer::timeout, this, &DeviceConfig::check_camera);
    m_pCameraCheck->start();
    // setCurrentIndex emits currentChanged only when the index actually changes, so the first read
    // of the device tab is started by calling the slot directly.
    ui->tabWidget->setCurrentIndex(TabDevice);
    slot_tab_current_changed(TabDevice);
}

DeviceConfig::~DeviceConfig()
{
    // From here on a reply still on its way finds nobody to hand its data to.
    m_pGuard->detach();
    // The generated form is owned here and is deleted only after the guard is detached, so no
    // queued read can reach its widgets.
    delete ui;
}

void DeviceConfig::closeEvent(QCloseEvent* event)
{
    // Set before the base class handles the event. With WA_DeleteOnClose, the dialog is deleted
    // once the close is accepted.
    m_bClosed = true;
    QDialog::closeEvent(event);
}

void DeviceConfig::init_texts()
{
    setWindowTitle(T("TestItems.ModifyDeviceConfig"));
    // Index i names page i. The loop assumes the tab widget has no more pages than these seven
    // texts and keeps this page order.
    const QString tabs[] = {T("DeviceConfig.DeviceTab"), T("DeviceConfig.PtzTab"),    T("DeviceConfig.LightTab"),
                            T("DeviceConfig.ImageTab"),  T("DeviceConfig.EncodeTab"), T("DeviceConfig.OsdTab"),
                            T("DeviceConfig.NetworkTab")};
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        ui->tabWidget->setTabText(i, tabs[i]);
    for (QPushButton* save : {ui->btn_save_device, ui->btn_save_ptz, ui->btn_save_light, ui->btn_save_image,
                              ui->btn_save_video_encode, ui->btn_save_osd, ui->btn_save_network})
        save->setText(T("Public.Save"));

    ui->groupBox_device_info->setTitle(T("DeviceConfig.DeviceInfo"));
    ui->label_device_name->setText(T("DeviceConfig.DeviceName"));
    ui->label_device_model->setText(T("DeviceConfig.DeviceModel"));
    ui->label_manufacturer->setText(T("DeviceConfig.Manufacturer"));
    ui->label_country->setText(T("DeviceConfig.Country"));
    ui->label_city->setText(T("DeviceConfig.City"));
    ui->label_logo->setText(T("DeviceConfig.WebLogo"));
    ui->btn_logo_choose->setText(T("TestItems.Browse"));
    ui->groupBox_volume->setTitle(T("DeviceConfig.Volume"));
    ui->label_volume_input->setText(T("DeviceConfig.VolumeInput"));
    ui->label_volume_output->setText(T("DeviceConfig.VolumeOutput"));

    ui->label_ptz_reverse->setText(T("DeviceConfig.PtzReverse"));
    ui->label_motor_x->setText(T("MotorCfg.XMaxStep"));
    ui->label_motor_y->setText(T("MotorCfg.YMaxStep"));

    ui->label_light_mode->setText(T("LineStation.LightMode"));
    ui->label_light_control->setText(T("LineStation.LightControl"));
    ui->label_light_on_time->setText(T("DeviceConfig.LightOnTime"));
    ui->label_light_off_time->setText(T("DeviceConfig.LightOffTime"));
    ui->label_light_brightness->setText(T("DeviceConfig.LightBrightness"));

    for (QLabel* channel : {ui->label_image_ch, ui->label_video_encode_ch, ui->label_osd_ch})
        channel->setText(T("Public.Channel"));
    ui->groupBox_image_adjust->setTitle(T("DeviceConfig.ImageAdjust"));
    ui->groupBox_image_exposure->setTitle(T("DeviceConfig.Exposure"));
    ui->groupBox_image_effect->setTitle(T("DeviceConfig.VideoEffect"));
    ui->label_mirror->setText(T("DeviceConfig.Mirror"));
    ui->label_sharpness->setText(T("DeviceConfig.Sharpness"));
    ui->label_wdr_mode->setText(T("DeviceConfig.WdrMode"));
    ui->label_wdr_level->setText(T("DeviceConfig.WdrLevel"));
    ui->label_3dnr->setText(T("DeviceConfig.NoiseReduction"));
    ui->label_defogging->setText(T("DeviceConfig.Defogging"));
    ui->label_slow_shutter->setText(T("DeviceConfig.SlowShutter"));
    ui->label_white_balance->setText(T("DeviceConfig.WhiteBalance"));
    ui->label_ircut_trig->setText(T("DeviceConfig.IrcutTrigger"));
    ui->label_usage_scene->setText(T("DeviceConfig.UsageScene"));
    ui->label_backlight_mode->setText(T("DeviceConfig.BacklightMode"));
    ui->label_backlight_level->setText(T("DeviceConfig.BacklightLevel"));
    ui->label_target_brightness->setText(T("DeviceConfig.TargetBrightness"));
    ui->label_ae->setText(T("DeviceConfig.AeMode"));
    ui->label_agc->setText(T("DeviceConfig.GainMode"));
    ui->label_shutter->setText(T("DeviceConfig.Shutter"));
    ui->label_receiving_light_strategy->setText(T("DeviceConfig.ExposureLight"));
    ui->label_gamma->setText(T("DeviceConfig.Gamma"));
    ui->label_power_frequency->setText(T("DeviceConfig.PowerFrequency"));
    ui->label_brightness->setText(T("DeviceConfig.Brightness"));
    ui->label_contrast->setText(T("DeviceConfig.Contrast"));
    ui->label_saturation->setText(T("DeviceConfig.Saturation"));
    ui->label_hue->setText(T("DeviceConfig.Hue"));

    ui->groupBox_main_stream->setTitle(T("DeviceConfig.MainStreamTitle"));
    ui->groupBox_sub_stream->setTitle(T("DeviceConfig.SubStreamTitle"));
    for (int stream : {0, 1}) {
        // The sub stream's labels carry the suffix _2, for example label_fps for the main stream
        // and label_fps_2 for the sub stream. Every name built here must exist, since findChild's
        // result is used unchecked.
        const QString suffix = stream == 0 ? QString() : QStringLiteral("_2");
        const auto text = [this, &suffix](const QString& name, const QString& translated) {
            findChild<QLabel*>(name + suffix)->setText(translated);
        };
        text(QStringLiteral("label_stream_type"), T("DeviceConfig.StreamType"));
        text(QStringLiteral("label_resolution"), T("DeviceConfig.Resolution"));
        text(QStringLiteral("label_fps"), T("DeviceConfig.FrameRate"));
        text(QStringLiteral("label_encode_type"), T("DeviceConfig.EncodeType"));
        text(QStringLiteral("label_encode_level"), T("DeviceConfig.EncodeLevel"));
        text(QStringLiteral("label_i_frame_interval"), T("DeviceConfig.IFrameInterval"));
        text(QStringLiteral("label_bitrate_type"), T("DeviceConfig.BitrateType"));
        text(QStringLiteral("label_bitrate"), T("DeviceConfig.Bitrate"));
        text(QStringLiteral("label_quality"), T("DeviceConfig.Quality"));
        // The spin box sits beside the bit-rate box in one row.
        encode_widgets(stream).customBitrate->setAccessibleName(T("DeviceConfig.CustomBitrate"));
        encode_widgets(stream).customBitrate->setSuffix(QStringLiteral(" kbps"));
    }

    ui->groupBox_time_osd->setTitle(T("DeviceConfig.TimeOsdGroup"));
    ui->checkBox_time_osd->setText(T("DeviceConfig.ShowTime"));
    ui->label_date_format->setText(T("DeviceConfig.DateFormat"));
    ui->label_time_format->setText(T("DeviceConfig.TimeFormat"));
    ui->groupBox_title_osd->setTitle(T("DeviceConfig.TitleOsdGroup"));
    ui->checkBox_title_osd->setText(T("DeviceConfig.ShowTitle"));
    ui->label_first_title->setText(T("DeviceConfig.FirstTitle"));
    ui->label_second_title->setText(T("DeviceConfig.SecondTitle"));
    ui->groupBox_font->setTitle(T("DeviceConfig.FontSize"));
    ui->label_font_main->setText(T("DeviceConfig.MainStreamTitle"));
    ui->label_font_sub->setText(T("DeviceConfig.SubStreamTitle"));
    ui->groupBox_multi_osd->setTitle(T("DeviceConfig.MultiOsdGroup"));
    ui->checkBox_multi_osd->setText(T("DeviceConfig.ShowMultiOsd"));
    ui->label_multi_text->setText(T("DeviceConfig.MultiOsdText"));
    for (QLabel* position : {ui->label_time_position, ui->label_title_position, ui->label_multi_position})
        position->setText(T("DeviceConfig.Position"));
    const QStringList positions{T("DeviceConfig.LeftTop"), T("DeviceConfig.RightTop"), T("DeviceConfig.LeftBottom"),
                                T("DeviceConfig.RightBottom")};
    // Button id n gets positions[n - 1], so id 1 is left top and id 4 is right bottom, matching
    // the ids given in the constructor.
    for (QButtonGroup* group : {m_pTimePosition, m_pTitlePosition, m_pMultiPosition}) {
        for (int id = 1; id <= 4; ++id)
            group->button(id)->setText(positions.at(id - 1));
    }
    ui->groupBox_osd_preview->setTitle(T("DeviceConfig.OsdPreview"));

    ui->groupBox_network->setTitle(T("DeviceConfig.NetworkGroup"));
    ui->radioButton_dhcp->setText(T("DeviceConfig.Dhcp"));
    ui->radioButton_static_ip->setText(T("DeviceConfig.StaticIp"));
    ui->label_ip->setText(T("LineStation.IPAdress"));
    ui->label_subnet_mask->setText(T("LineStation.NetMask"));
    ui->label_gateway->setText(T("LineStation.Gateway"));
    ui->label_dns_1->setText(T("DeviceConfig.Dns1"));
    ui->label_dns_2->setText(T("DeviceConfig.Dns2"));
    ui->groupBox_onvif->setTitle(QStringLiteral("ONVIF"));
    ui->checkBox_onvif->setText(T("DeviceConfig.OnvifAdaptiveIp"));
    ui->label_onvif_timeout->setText(T("DeviceConfig.OnvifTimeout"));
    ui->groupBox_third_protocol->setTitle(T("DeviceConfig.ThirdProtocol"));
    ui->checkBox_hik->setText(T("DeviceConfig.HikProtocol"));
}

void DeviceConfig::init_items()
{
    using R = ConfigReplies;
    // Item data holds the channel number 1 or 2. channel_of and the channel slots read that
    // number, not the row.
    for (QComboBox* channel : {ui->comboBox_image_ch, ui->comboBox_video_encode_ch, ui->comboBox_osd_ch}) {
        for (int number : {1, 2})
            channel->addItem(QStringLiteral("%1 %2").arg(T("Public.Channel")).arg(number), number);
    }
    // The readers pick from the same items and ranges.
    const std::pair<QComboBox*, const R::Items&> boxes[] = {
        {ui->comboBox_ptz_reverse, R::ptz_reverse_items()},
        {ui->comboBox_light_mode, R::light_mode_items()},
        {ui->comboBox_light_control, R::light_control_items()},
        {ui->comboBox_mirror, R::mirror_items()},
        {ui->comboBox_wdr_mode, R::wdr_mode_items()},
        {ui->comboBox_wdr_level, R::wdr_level_items()},
        {ui->comboBox_3dnr, R::noise_reduction_items()},
        {ui->comboBox_defogging, R::defog_items()},
        {ui->comboBox_slow_shutter, R::slow_shutter_items()},
        {ui->comboBox_white_balance, R::white_balance_items()},
        {ui->comboBox_ircut_trig, R::ircut_items()},
        {ui->comboBox_usage_scene, R::scene_items()},
        {ui->comboBox_backlight_mode, R::backlight_mode_items()},
        {ui->comboBox_backlight_level, R::backlight_level_items()},
        {ui->comboBox_ae, R::ae_items()},
        {ui->comboBox_agc, R::agc_items()},
        {ui->comboBox_shutter, R::shutter_items()},
        {ui->comboBox_receiving_light_strategy, R::light_items()},
        {ui->comboBox_gamma, R::gamma_items()},
        {ui->comboBox_power_frequency, R::frequency_items()},
        {ui->comboBox_font_main, R::font_items()},
        {ui->comboBox_font_sub, R::font_items()},
        {ui->comboBox_date_format, R::date_format_items(m_bIot)},
        {ui->comboBox_time_format, R::time_format_items()},
    };
    // Every box is filled from the same ConfigReplies lists that the reply handlers use to map
    // camera values to rows.
    for (const auto& box : boxes)
        deviceconfig::fill(box.first, box.second);
    const std::pair<QAbstractSlider*, R::Range> sliders[] = {
        {ui->horizontalSlider_light_brightness, R::kLightBrightness},
        {ui->horizontalSlider_sharpness, R::kSharpness},
        {ui->horizontalSlider_target_brightness, R::kTargetBrightness},
        {ui->horizontalSlider_brightness, R::kEffect},
        {ui->horizontalSlider_contrast, R::kEffect},
        {ui->horizontalSlider_saturation, R::kEffect},
        {ui->horizontalSlider_hue, R::kEffect},
    };
    for (const auto& slider : sliders)
        deviceconfig::set_range(slider.first, slider.second);
    const std::pair<QSpinBox*, R::Range> spins[] = {
        {ui->spinBox_volume_input, R::kVolume},
        {ui->spinBox_volume_output, R::kVolume},
        {ui->spinBox_r, R::kGain},
        {ui->spinBox_g, R::kGain},
        {ui->spinBox_b, R::kGain},
        {ui->spinBox_onvif_timeout, R::kOnvifTimeout},
    };
    for (const auto& spin : spins)
        deviceconfig::set_range(spin.first, spin.second);

    // Only stream type and quality get fixed items here. The other encode boxes are not filled in
    // this method.
    for (int stream : {0, 1}) {
        const EncodeWidgets w = encode_widgets(stream);
        for (const EncodeAbility::Item& item : EncodeAbility::stream_type_items())
            w.streamType->addItem(item.text, item.data);
        for (const EncodeAbility::Item& item : EncodeAbility::quality_items())
            w.quality->addItem(item.text, item.data);
    }
}

void DeviceConfig::name_controls()
{
    // A control in a form row is named by the row's label (its buddy).
    for (QLabel* label : findChildren<QLabel*>()) {
        // A buddy that already has an accessible name keeps it. This spares, for example, the
        // custom bit-rate names set in init_texts.
        if (label->buddy() && label->buddy()->accessibleName().isEmpty())
            label->buddy()->setAccessibleName(label->text());
    }
    for (QComboBox* channel : {ui->comboBox_image_ch, ui->comboBox_video_encode_ch, ui->comboBox_osd_ch})
        channel->setAccessibleName(T("Public.Channel"));
    for (int stream : {0, 1}) {
        const QString streamName = stream == 0 ? T("DeviceConfig.MainStreamTitle") : T("DeviceConfig.SubStreamTitle");
        const EncodeWidgets w = encode_widgets(stream);
        // Each name gets the stream title in front, such as the main stream title, a space, then
        // the resolution label's text. Running this method a second time would add the title
        // twice.
        for (QWidget* control :
             std::initializer_list<QWidget*>{w.streamType, w.resolution, w.fps, w.encodeType, w.profile,
                                             w.iFrameInterval, w.bitrateType, w.bitrate, w.customBitrate, w.quality})
            control->setAccessibleName(streamName + QStringLiteral(" ") + control->accessibleName());
    }
    ui->comboBox_font_main->setAccessibleName(T("DeviceConfig.FontSize") + QStringLiteral(" ") +
                                              ui->label_font_main->text());
    ui->comboBox_font_sub->setAccessibleName(T("DeviceConfig.FontSize") + QStringLiteral(" ") +
                                             ui->label_font_sub->text());
    // The three position groups share their button texts.
    const std::pair<QButtonGroup*, QGroupBox*> groups[] = {{m_pTimePosition, ui->groupBox_time_osd},
                                                           {m_pTitlePosition, ui->groupBox_title_osd},
                                                           {m_pMultiPosition, ui->groupBox_multi_osd}};
    // Each position button is named by its group box title plus its position text. This includes
    // the multi-line group, which stays hidden.
    for (const auto& group : groups) {
        for (QAbstractButton* button : group.first->buttons())
            button->setAccessibleName(group.second->title() + QStringLiteral(" ") + button->text());
    }
    ui->label_osd_preview->setAccessibleName(T("DeviceConfig.OsdPreview"));
    ui->label_osd_preview_zoom->setAccessibleName(T("DeviceConfig.OsdPreviewZoom"));
    ui->label_status->setAccessibleName(T("DeviceConfig.Status"));
}

void DeviceConfig::init_connections()
{
    // Queued, so a message raised from a reply's callback is shown later, from the dialog's event
    // loop, not inside the caller.
    connect(this, &DeviceConfig::sig_set_message, this, &DeviceConfig::slot_set_message, Qt::QueuedConnection);
    // Read answers reach the GUI thread through the reply guard's hop, which
    // drops stale ones there; the signal then runs its slot at once, so no
    // newer load can come between that check and the widgets.
    connect(this, &DeviceConfig::sig_get_factoryinfo, this, &DeviceConfig::slot_get_factoryinfo);
    connect(this, &DeviceConfig::sig_get_volumecfg, this, &DeviceConfig::slot_get_volumecfg);
    connect(this, &DeviceConfig::sig_get_ptzcfg, this, &DeviceConfig::slot_get_ptzcfg);
    connect(this, &DeviceConfig::sig_get_lightcfg, this, &DeviceConfig::slot_get_lightcfg);
    connect(this, &DeviceConfig::sig_get_imagecfg, this, &DeviceConfig::slot_get_imagecfg);
    connect(this, &DeviceConfig::sig_get_imageability, this, &DeviceConfig::slot_get_imageability);
    connect(this, &DeviceConfig::sig_get_effectcfg, this, &DeviceConfig::slot_get_effectcfg);
    connect(this, &DeviceConfig::sig_get_videoencode_cfg, this, &DeviceConfig::slot_get_videoencode_cfg);
    connect(this, &DeviceConfig::sig_get_videoencode_ability, this, &DeviceConfig::slot_get_videoencode_ability);
    connect(this, &DeviceConfig::sig_get_singleline_osd, this, &DeviceConfig::slot_get_singleline_osd);
    connect(this, &DeviceConfig::sig_get_multiline_osd, this, &DeviceConfig::slot_get_multiline_osd);
    connect(this, &DeviceConfig::sig_get_iot_osd, this, &DeviceConfig::slot_get_iot_osd);
    connect(this, &DeviceConfig::sig_get_networkcfg, this, &DeviceConfig::slot_get_networkcfg);
    connect(this, &DeviceConfig::sig_get_onvifcfg, this, &DeviceConfig::slot_get_onvifcfg);
    connect(this, &DeviceConfig::sig_get_thirdprotocol_cfg, this, &DeviceConfig::slot_get_thirdprotocol_cfg);

    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &DeviceConfig::slot_tab_current_changed);
    connect(ui->btn_logo_choose, &QPushButton::clicked, this, &DeviceConfig::slot_click_logo_choose);
    connect(ui->btn_save_device, &QPushButton::clicked, this, &DeviceConfig::slot_click_save_device);
    connect(ui->btn_save_ptz, &QPushButton::clicked, this, &DeviceConfig::slot_click_save_ptz);

    connect(ui->comboBox_light_control, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::slot_light_control_changed);
    connect(ui->horizontalSlider_light_brightness, &QSlider::valueChanged, this,
            &DeviceConfig::slot_light_brightness_changed);
    connect(ui->btn_save_light, &QPushButton::clicked, this, &DeviceConfig::slot_click_save_light);

    connect(ui->comboBox_image_ch, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::slot_image_ch_changed);
    connect(ui->comboBox_wdr_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::slot_wdr_mode_changed);
    connect(ui->comboBox_white_balance, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::slot_white_balance_changed);
    connect(ui->comboBox_backlight_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::slot_backlight_changed);
    connect(ui->horizontalSlider_target_brightness, &QSlider::valueChanged, this,
            &DeviceConfig::slot_target_brightness_changed);
    connect(ui->horizontalSlider_sharpness, &QSlider::valueChanged, this, &DeviceConfig::slot_sharpness_changed);
    connect(ui->horizontalSlider_brightness, &QSlider::valueChanged, this, &DeviceConfig::slot_brightness_changed);
    connect(ui->horizontalSlider_contrast, &QSlider::valueChanged, this, &DeviceConfig::slot_contrast_changed);
    connect(ui->horizontalSlider_saturation, &QSlider::valueChanged, this, &DeviceConfig::slot_saturation_changed);
    connect(ui->horizontalSlider_hue, &QSlider::valueChanged, this, &DeviceConfig::slot_hue_changed);
    connect(ui->btn_save_image, &QPushButton::clicked, this, &DeviceConfig::slot_click_save_image);

    connect(ui->comboBox_video_encode_ch, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::slot_video_encode_ch_changed);
    for (int stream : {0, 1}) {
        const EncodeWidgets w = encode_widgets(stream);
        connect(w.resolution, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, stream] { slot_resolution_changed(stream); });
        connect(w.bitrate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, stream] { slot_bitrate_changed(stream); });
        connect(w.bitrateType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, stream](int index) { slot_bitrate_type_changed(stream, index); });
        connect(w.encodeType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, stream](int index) { slot_encode_type_changed(stream, index); });
    }
    connect(ui->btn_save_video_encode, &QPushButton::clicked, this, &DeviceConfig::slot_click_save_videoencode);

    connect(ui->comboBox_osd_ch, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::slot_osd_ch_changed);
    connect(ui->lineEdit_first_title, &QLineEdit::textChanged, this, &DeviceConfig::refresh_osd_preview);
    connect(ui->comboBox_font_main, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConfig::refresh_osd_preview);
    connect(ui->btn_save_osd, &QPushButton::clicked, this, &DeviceConfig::slot_click_save_osd);

    connect(ui->radioButton_dhcp, &QRadioButton::toggled, this, &DeviceConfig::slot_dhcp_toggled);
    connect(ui->btn_save_network, &QPushButton::clicked, this, &DeviceConfig::slot_click_save_network);
}

bool DeviceConfig::begin_read()
{
    // Another camera's session must not fill this camera's dialog; without
    // the camera the command would be dropped and never answer.
    if (!m_target.current()) {
        update_saves();
        return false;
    }
    // Each accepted read tells the guard which load it belongs to and adds one to m_reads' sent
    // count. take_read later adds the matching answer.
    m_pGuard->begin_read(m_pGuard->current_load());
    m_reads.sent();
    return true;
}

CommandCallback DeviceConfig::read_callback(Post post, bool required)
{
    // The load number is taken when the callback is made, not when it is called. An answer can
    // therefore be recognised as belonging to a load that has since been replaced.
    const std::shared_ptr<Guard> guard = m_pGuard;
    const quint64 load = guard->current_load();
    return [guard, load, required, post = std::move(post)](int status, QJsonObject reply) {
        // Status 0 is success. A failed read still goes on with empty data, so m_reads still
        // counts its answer, with ok false.
        const bool ok = status == 0;
        const QJsonObject data = ok ? reply.value(QStringLiteral("Data")).toObject() : QJsonObject();
        if (!ok)
            qWarning() << "read failed, status" << status;
        // Per the connection comment in init_connections, the guard drops answers of older loads.
        // The hop to the GUI thread is queued on the dialog, and the load is checked again when it
        // runs.
        guard->deliver_read(load, [&](DeviceConfig* dialog) {
            // Queued to the dialog: dropped with it when it closes first.
            QMetaObject::invokeMethod(
                dialog, [dialog, load, ok, required, data, post] { dialog->take_read(load, ok, required, data, post); },
                Qt::QueuedConnection);
        });
    };
}

void DeviceConfig::take_read(quint64 load, bool ok, bool required, const QJsonObject& data, const Post& post)
{
    // The operator may have gone to another tab or channel since the answer
    // was queued; it belongs to widgets that show something else now.
    if (load != m_pGuard->current_load()) {
        qDebug() << "answer of an earlier tab or channel dropped";
        return;
    }
    // The answer is counted before post fills the widgets, and update_saves runs last so the
    // buttons and status text reflect this answer.
    m_reads.answered(ok, required);
    post(this, data);
    update_saves();
}

QPushButton* DeviceConfig::save_button(int tab) const
{
    switch (tab) {
    case TabDevice:
        return ui->btn_save_device;
    case TabPtz:
        return ui->btn_save_ptz;
    case TabLight:
        return ui->btn_save_light;
    case TabImage:
        return ui->btn_save_image;
    case TabVideoEncode:
        return ui->btn_save_video_encode;
    case TabOsd:
        return ui->btn_save_osd;
    case TabNetwork:
        return ui->btn_save_network;
    // The null result is never reached from update_saves, whose loop covers TabDevice to
    // TabNetwork, and each of those has a button.
    default:
        return nullptr;
    }
}

void DeviceConfig::update_saves()
{
    const bool current = m_target.current();
    // m_bCameraGone latches, so the end of the session is logged once. It also stops check_camera
    // from calling again.
    if (!current && !m_bCameraGone) {
        m_bCameraGone = true;
        qDebug() << "the session of" << m_target.ip() << "has ended; nothing more is saved";
    }
    const int shown = ui->tabWidget->currentIndex();
    for (int tab = TabDevice; tab <= TabNetwork; ++tab) {
        // Only the tab shown has been read; the others read again when shown.
        bool enabled = current && tab == shown && m_reads.saveable();
        if (tab == TabDevice && m_bEncodingLogo)
            enabled = false;
        save_button(tab)->setEnabled(enabled);
    }
    // While the session is current, the status line shows the read progress from m_reads.
    ui->label_status->setText(current ? m_reads.text() : ConfigTarget::gone_text());
}

void DeviceConfig::check_camera()
{
    // Only the change from current to gone is acted on. After that the timer keeps firing without
    // effect.
    if (!m_bCameraGone && !m_target.current())
        update_saves();
}

// Checks in order: a gone session, then a tab other than the one shown or reads not yet saveable,
// each with a message. A logo still encoding refuses silently. Only when all pass may the caller
// save.
bool DeviceConfig::can_save(int tab)
{
    if (!m_target.current()) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
        return false;
    }
    if (tab != ui->tabWidget->currentIndex() || !m_reads.saveable()) {
        // A failed read gets the read-failed text; a read still pending gets the read-pending
        // text.
        const bool failed = m_reads.state() == ConfigPageReads::State::Failed;
        slot_set_message(T(failed ? "DeviceConfig.ReadFailed" : "DeviceConfig.ReadPending"));
        return false;
    }
    if (tab == TabDevice && m_bEncodingLogo)
        return false;
    return true;
}

void DeviceConfig::post_message(const std::shared_ptr<Guard>& guard, const QString& text)
{
    // The message reaches the dialog only through the guard, so it is lost if the dialog has been
    // detached by then.
    guard->deliver([&](DeviceConfig* dialog) { emit dialog->sig_set_message(text); });
}

void DeviceConfig::slot_set_message(const QString& text)
{
    // Shown without a nested event loop: more replies may still come in.
    auto* hint = new Hint(this, false);
    hint->set_message(text);
    hint->show();
}

int DeviceConfig::channel_of(const QComboBox* box) const
{
    // An item with no data counts as channel 1.
    return box->currentData().isValid() ? box->currentData().toInt() : 1;
}

void DeviceConfig::slot_tab_current_changed(int index)
{
    qDebug() << "tab index:" << index;
    // A new load number makes every answer still on its way stale. The read count starts over
    // before this tab's reads are sent.
    m_pGuard->next_load();
    m_reads.start();
    switch (index) {
    case TabDevice:
        load_device();
        break;
    case TabPtz:
        if (begin_read()) {
            m_target.get_ptz_cfg(
                read_callback([](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_ptzcfg(data); }));
        }
        break;
    case TabLight:
        if (begin_read()) {
            // The light settings are read through set_iot_light_cfg with 0 and an empty object,
            // and its reply is handled as this tab's read.
            m_target.set_iot_light_cfg(0, QJsonObject(), read_callback([](DeviceConfig* d, const QJsonObject& data) {
                                           emit d->sig_get_lightcfg(data);
                                       }));
        }
        break;
    case TabImage: {
        // Blocked so that putting the channel back to 1 does not run slot_image_ch_changed, which
        // would start a second load and drop this one's answers.
        const QSignalBlocker blocker(ui->comboBox_image_ch);
        ui->comboBox_image_ch->setCurrentIndex(ui->comboBox_image_ch->findData(1));
        load_image(1);
        break;
    }
    case TabVideoEncode: {
        const QSignalBlocker blocker(ui->comboBox_video_encode_ch);
        ui->comboBox_video_encode_ch->setCurrentIndex(ui->comboBox_video_encode_ch->findData(1));
        load_video_encode(1);
        break;
    }
    case TabOsd: {
        const QSignalBlocker blocker(ui->comboBox_osd_ch);
        ui->comboBox_osd_ch->setCurrentIndex(ui->comboBox_osd_ch->findData(1));
        load_osd(1);
        break;
    }
    case TabNetwork:
        load_network();
        break;
    default:
        break;
    }
    update_saves();
}

void DeviceConfig::load_device()
{
    // Each of the two reads asks begin_read on its own, so each is counted. If the session has
    // ended, both are refused.
    if (begin_read()) {
        m_target.get_factory_info(
            read_callback([](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_factoryinfo(data); }));
    }
    if (begin_read()) {
        // The volume is read through set_audio_para with 0 and an empty object, and its reply
        // fills the volume boxes.
        m_target.set_audio_para(0, QJsonObject(), read_callback([](DeviceConfig* d, const QJsonObject& data) {
                                    emit d->sig_get_volumecfg(data);
                                }));
    }
}

void DeviceConfig::slot_image_ch_changed(int index)
{
    m_pGuard->next_load();
    m_reads.start();
    // itemData gives the channel number 1 or 2 stored in init_items.
    load_image(ui->comboBox_image_ch->itemData(index).toInt());
    update_saves();
}

void DeviceConfig::load_image(int channel)
{
    // The capability reply applies the image reply again; one of another
    // channel must not be.
    m_jsonImage = QJsonObject();
    const std::pair<QString, Post> reads[] = {
        {QStringLiteral("frmVideoParaEx"),
         [](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_imagecfg(data); }},
        {QStringLiteral("frmImageCapability"),
         [](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_imageability(data); }},
        {QStringLiteral("frmVideoEffect"),
         [](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_effectcfg(data); }},
    };
    // All three reads go to the same channel under the same load. The dialog's m_reads counts
    // three sends.
    for (const auto& read : reads) {
        if (begin_read())
            m_target.transdata(read.first, 0, channel, QJsonObject(), read_callback(read.second));
    }
}

void DeviceConfig::slot_video_encode_ch_changed(int index)
{
    m_pGuard->next_load();
    m_reads.start();
    load_video_encode(ui->comboBox_video_encode_ch->itemData(index).toInt());
    update_saves();
}

void DeviceConfig::load_video_encode(int channel)
{
    for (int stream : {EncodeAbility::kMainStream, EncodeAbility::kSubStream}) {
        // A refused read skips only this stream. The next stream's begin_read checks the session
        // again.
        if (!begin_read())
            continue;
        // The stream goes in the request as AbilityType and rides in the lambda's capture to the
        // signal, so each answer names its own stream.
        m_target.transdata(QStringLiteral("frmVideoCompressAbility"), 0, channel,
                           QJsonObject{{QStringLiteral("AbilityType"), stream}},
                           read_callback([stream](DeviceConfig* d, const QJsonObject& data) {
                               emit d->sig_get_videoencode_ability(stream, data);
                           }));
    }
}

void DeviceConfig::slot_osd_ch_changed(int index)
{
    m_pGuard->next_load();
    m_reads.start();
    load_osd(ui->comboBox_osd_ch->itemData(index).toInt());
    update_saves();
}

void DeviceConfig::load_osd(int channel)
{
    // IoT cameras have one overlay read, and the single-line and multi-line reads are not sent.
    if (m_bIot) {
        if (begin_read()) {
            m_target.transdata(
                QStringLiteral("frmIotOsdCfg"), 0, channel, QJsonObject(),
                read_callback([](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_iot_osd(data); }));
        }
        return;
    }
    // The overlay groups read with 10 and write with 11.
    if (begin_read()) {
        m_target.transdata(
            QStringLiteral("frmSingleLineOSD"), 10, channel, QJsonObject(),
            read_callback([](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_singleline_osd(data); }));
    }
    // Only some cameras have the multi-line overlay; the others refuse its read.
    if (begin_read()) {
        // The false is passed on to m_reads.answered, marking this read as not required.
        m_target.transdata(
            QStringLiteral("frmMultiLineOSD"), 10, channel, QJsonObject(),
            read_callback([](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_multiline_osd(data); },
                          false));
    }
}

void DeviceConfig::load_network()
{
    // Network, ONVIF and the further protocols always go to channel 1.
    // The further protocols are optional: without them their box stays hidden
    // and the save leaves them alone.
    struct Read
    {
        QString endpoint;
        Post post;
        bool required;
    };
    // Each read carries its own required flag. The third one, the further protocols, is the only
    // optional read of the tab.
    const Read reads[] = {
        {QStringLiteral("frmNetworkSettings"),
         [](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_networkcfg(data); }, true},
        {QStringLiteral("frmOnvifPara"),
         [](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_onvifcfg(data); }, true},
        {QStringLiteral("frmThirdPartyProtocols"),
         [](DeviceConfig* d, const QJsonObject& data) { emit d->sig_get_thirdprotocol_cfg(data); }, false},
    };
    for (const Read& read : reads) {
        // The channel is fixed at 1 whatever the tab's channel boxes show.
        if (begin_read())
            m_target.transdata(read.endpoint, 0, 1, QJsonObject(), read_callback(read.post, read.required));
    }
}

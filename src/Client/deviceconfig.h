#pragma once

#include "commandcallback.h"
#include "configpagereads.h"
#include "configreplies.h"
#include "configtarget.h"
#include "encodeability.h"
#include "replyguard.h"

#include <QDialog>
#include <QImage>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace Ui {
class DeviceConfig;
}

// The configuration of the logged-in camera, tab by tab: each tab reads its
// groups from the camera whenever it becomes current and has one save button.
// The dialog belongs to the camera it was opened for: once that session has
// ended (another login, the camera went offline) nothing more is sent and the
// saves are off. A tab's save is on only once everything it sends was read.
// Command answers come back on request threads and reach the GUI thread
// through the reply guard; stale ones are dropped there. Modal, deletes
// itself when closed.
class DeviceConfig : public QDialog
{
    Q_OBJECT
public:
    enum Tab
    {
        TabDevice = 0,
        TabPtz,
        TabLight,
        TabImage,
        TabVideoEncode,
        TabOsd,
        TabNetwork,
    };

    // model: the camera's model string; "iotwifi" or "iot4g" in it, in any
    // case, selects the overlay of IoT models.
    DeviceConfig(QWidget* parent, const QString& model);
    ~DeviceConfig() override;

    bool iot() const { return m_bIot; }
    // True while reads of the tab or channel shown now have not all answered.
    bool loading() const { return m_pGuard->pending_reads() > 0 || m_reads.pending() > 0; }
    // The camera the dialog was opened for; false once its session has ended.
    bool camera_current() const { return m_target.current(); }
    // The last network reply, which a save of the network tab starts from.
    QJsonObject network_reply() const { return m_jsonNetwork; }
    // The image reply of the channel shown, empty until it has come.
    QJsonObject image_reply() const { return m_jsonImage; }

    // The overlay rasterisers; request is a PUBLIC_OsdRasterRequest.
    static int get_font_dotmatrix(QString text, void* request);
    static int get_font_dotmatrix_multiline(QString text, void* request);
    // A lattice's bits as a picture, lit pixels white on black.
    static QImage lattice_image(const QString& base64, int width, int height);

signals:
    void sig_set_message(QString text);
    void sig_get_factoryinfo(QJsonObject data);
    void sig_get_volumecfg(QJsonObject data);
    void sig_get_ptzcfg(QJsonObject data);
    void sig_get_lightcfg(QJsonObject data);
    void sig_get_imagecfg(QJsonObject data);
    void sig_get_imageability(QJsonObject data);
    void sig_get_effectcfg(QJsonObject data);
    void sig_get_videoencode_cfg(int stream, QJsonObject data);
    void sig_get_videoencode_ability(int stream, QJsonObject data);
    void sig_get_singleline_osd(QJsonObject data);
    void sig_get_multiline_osd(QJsonObject data);
    void sig_get_iot_osd(QJsonObject data);
    void sig_get_networkcfg(QJsonObject data);
    void sig_get_onvifcfg(QJsonObject data);
    void sig_get_thirdprotocol_cfg(QJsonObject data);

public slots:
    // Each answer slot takes the reply's "Data"; a failed read brings an
    // empty object and leaves the widgets as they are.
    void slot_set_message(const QString& text);
    void slot_get_factoryinfo(const QJsonObject& data);
    void slot_get_volumecfg(const QJsonObject& data);
    void slot_get_ptzcfg(const QJsonObject& data);
    void slot_get_lightcfg(const QJsonObject& data);
    void slot_get_imagecfg(const QJsonObject& data);
    void slot_get_imageability(const QJsonObject& data);
    void slot_get_effectcfg(const QJsonObject& data);
    void slot_get_videoencode_cfg(int stream, const QJsonObject& data);
    void slot_get_videoencode_ability(int stream, const QJsonObject& data);
    void slot_get_singleline_osd(const QJsonObject& data);
    void slot_get_multiline_osd(const QJsonObject& data);
    void slot_get_iot_osd(const QJsonObject& data);
    void slot_get_networkcfg(const QJsonObject& data);
    void slot_get_onvifcfg(const QJsonObject& data);
    void slot_get_thirdprotocol_cfg(const QJsonObject& data);

    void slot_tab_current_changed(int index);
    void slot_click_logo_choose();
    void slot_click_save_device();
    void slot_click_save_ptz();
    void slot_light_control_changed(int index);
    void slot_light_brightness_changed(int value);
    void slot_click_save_light();
    void slot_image_ch_changed(int index);
    void slot_wdr_mode_changed(int index);
    void slot_white_balance_changed(int index);
    void slot_backlight_changed(int index);
    void slot_target_brightness_changed(int value);
    void slot_sharpness_changed(int value);
    void slot_brightness_changed(int value);
    void slot_contrast_changed(int value);
    void slot_saturation_changed(int value);
    void slot_hue_changed(int value);
    void slot_click_save_image();
    void slot_video_encode_ch_changed(int index);
    void slot_resolution_changed(int stream);
    void slot_bitrate_changed(int stream);
    // The quality box follows the bit-rate type, the profile box the encoder.
    void slot_bitrate_type_changed(int stream, int index);
    void slot_encode_type_changed(int stream, int index);
    void slot_click_save_videoencode();
    void slot_osd_ch_changed(int index);
    void slot_click_save_osd();
    void slot_dhcp_toggled(bool checked);
    void slot_click_save_network();

    // Build the overlay commands from the OSD tab and send them.
    void set_singleline_osd();
    void set_multiline_osd();
    void set_iot_osd();

protected:
    // A closed dialog sends nothing more, also what it was still preparing.
    void closeEvent(QCloseEvent* event) override;

private:
    using Guard = ReplyGuard<DeviceConfig>;
    // Hands what a read brings to its slot; runs on the GUI thread.
    using Post = std::function<void(DeviceConfig*, const QJsonObject& data)>;

    // One stream's widgets on the video encode tab.
    struct EncodeWidgets
    {
        QComboBox* streamType;
        QComboBox* resolution;
        QComboBox* fps;
        QComboBox* encodeType;
        QComboBox* profile;
        QLineEdit* iFrameInterval;
        QComboBox* bitrateType;
        QComboBox* bitrate;
        QSpinBox* customBitrate;
        QComboBox* quality;
        QLabel* qualityLabel;
        QLabel* profileLabel;
    };

    void init_texts();
    void init_items();
    void init_connections();
    void name_controls();

    // A read of the current load: the callback posts the reply's "Data" (empty
    // when the read failed). False, and nothing sent, once the camera is gone.
    // A required read that fails keeps the tab's save off.
    bool begin_read();
    CommandCallback read_callback(Post post, bool required = true);
    // On the GUI thread: a read's answer, unless a newer load replaced its own.
    void take_read(quint64 load, bool ok, bool required, const QJsonObject& data, const Post& post);
    // Posts a message from any thread, when the dialog still exists.
    static void post_message(const std::shared_ptr<Guard>& guard, const QString& text);

    // The save buttons and the status line follow the camera and the reads.
    void update_saves();
    // A save of tab may go out now; else the operator is told why not.
    bool can_save(int tab);
    QPushButton* save_button(int tab) const;
    void check_camera();

    void load_device();
    void load_image(int channel);
    void load_video_encode(int channel);
    void load_osd(int channel);
    void load_network();
    int channel_of(const QComboBox* box) const;

    EncodeWidgets encode_widgets(int stream) const;
    EncodeAbility::Values encode_values(int stream) const;
    static void send_video_encode(const std::shared_ptr<Guard>& guard, const ConfigTarget& target, int channel,
                                  int stream, const QJsonObject& mainData, const QJsonObject& subData);

    void send_device(const QJsonObject& testPara, const QJsonObject& volumes);
    QJsonObject multiline_osd_data() const;
    static void send_multiline_osd(const std::shared_ptr<Guard>& guard, const ConfigTarget& target, int channel,
                                   const QJsonObject& data);

    void refresh_osd_preview();
    int osd_channel() const;

    std::shared_ptr<Guard> m_pGuard;
    // Taken at opening: every command goes to this camera or nowhere.
    const ConfigTarget m_target;
    ConfigPageReads m_reads;
    QTimer* m_pCameraCheck = nullptr;
    bool m_bCameraGone = false;
    // The web logo is being read and encoded; the device save waits for it.
    bool m_bEncodingLogo = false;
    bool m_bClosed = false; // closed by the operator: results still on their way are dropped
    bool m_bIot = false;
    QString m_strModel;
    QJsonObject m_jsonNetwork;
    // The last image reply, applied again when the capability reply changes
    // the items it selects from (the two come back in any order).
    QJsonObject m_jsonImage;
    // What the capability reply left in the boxes it decides.
    ConfigReplies::ImageAbility m_imageAbility;
    EncodeAbility m_encodeAbility[2];
    QButtonGroup* m_pTimePosition = nullptr;
    QButtonGroup* m_pTitlePosition = nullptr;
    QButtonGroup* m_pMultiPosition = nullptr;
    Ui::DeviceConfig* ui;
};

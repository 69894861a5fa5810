// Text overlays: the time, the titles and the multi-line text, rendered by
// the tool into dot matrices, and a preview of the matrix the first title
// will be sent as.
#include "deviceconfig.h"
#include "ui_deviceconfig.h"

#include "deviceconfighelpers.h"
#include "public_osdcommand.h"
#include "public_osdlattice.h"
#include "public_osdraster.h"

#include <QDebug>
#include <QPixmap>

using deviceconfig::set_checked;
using deviceconfig::set_index;
using deviceconfig::set_position;
using deviceconfig::set_text;
using deviceconfig::T;

namespace {
// The enlarged preview shows each dot as a square of this many pixels.
constexpr int kPreviewZoom = 3;
} // namespace

// The request must point to a PUBLIC_OsdRasterRequest; it is cast without any check.
int DeviceConfig::get_font_dotmatrix(QString text, void* request)
{
    return PUBLIC_GetFontDotmatrix(text, static_cast<PUBLIC_OsdRasterRequest*>(request));
}

int DeviceConfig::get_font_dotmatrix_multiline(QString text, void* request)
{
    return PUBLIC_GetFontDotmatrixMultiline(text, static_cast<PUBLIC_OsdRasterRequest*>(request));
}

// Turns a Base64 bit map into a black-and-white image: one bit per dot, rows of width/8 bytes,
// most significant bit leftmost. Widths that are not a multiple of 8, non-positive sizes and too
// little data all give a null image.
QImage DeviceConfig::lattice_image(const QString& base64, int width, int height)
{
    if (width <= 0 || height <= 0 || width % 8 != 0)
        return QImage();
    const QByteArray bits = QByteArray::fromBase64(base64.toLatin1());
    const int rowBytes = width / 8;
    // Example: 16x2 needs 2 bytes per row, 4 in all; bytes beyond that are ignored.
    if (bits.size() < rowBytes * height)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(bits.constData()) + y * rowBytes;
        for (int x = 0; x < width; ++x) {
            // Example: x = 9 reads byte 1 with mask 0x80 >> 1 = 0x40.
            if (row[x / 8] & (0x80u >> (x % 8)))
                image.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    return image;
}

int DeviceConfig::osd_channel() const
{
    return channel_of(ui->comboBox_osd_ch);
}

// The IoT model renders the first title into its own buffer, the others into the single-line one,
// matching what each save uses.
void DeviceConfig::refresh_osd_preview()
{
    // Rendered by the same code, into the same buffer, as the save will do,
    // and read back from the Base64 text the camera gets.
    const QString title = ui->lineEdit_first_title->text();
    const int fontSize = ui->comboBox_font_main->currentData().toInt();
    const PUBLIC_OsdLattice lattice =
        PUBLIC_MakeOsdLattice(title, fontSize, m_bIot ? PUBLIC_OsdBuffer::IotFirstTitle : PUBLIC_OsdBuffer::SingleLine);
    const QImage image = lattice_image(lattice.base64, lattice.width, lattice.height);
    // An empty title clears the info text; a title that rendered to nothing gets the warning text.
    if (image.isNull()) {
        ui->label_osd_preview->clear();
        ui->label_osd_preview_zoom->clear();
        // A title that does not fit the camera's buffer is sent as nothing at all.
        ui->label_osd_preview_info->setText(title.isEmpty() ? QString() : T("DeviceConfig.OsdPreviewNothing"));
        return;
    }
    ui->label_osd_preview->setPixmap(QPixmap::fromImage(image));
    // Fast, unsmoothed scaling keeps each dot a sharp square: 128x32 becomes 384x96.
    ui->label_osd_preview_zoom->setPixmap(QPixmap::fromImage(image.scaled(
        image.width() * kPreviewZoom, image.height() * kPreviewZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    ui->label_osd_preview_info->setText(QStringLiteral("%1 x %2").arg(lattice.width).arg(lattice.height));
}

// Fills the font, time and title widgets that the IoT reply also uses; fields absent from the
// reply leave them alone.
void DeviceConfig::slot_get_singleline_osd(const QJsonObject& data)
{
    const ConfigReplies::SingleLineOsd osd = ConfigReplies::singleline_osd(data);
    set_index(ui->comboBox_font_main, osd.fontMain);
    set_index(ui->comboBox_font_sub, osd.fontSub);
    set_checked(ui->checkBox_time_osd, osd.timeEnabled);
    set_index(ui->comboBox_date_format, osd.dateFormat);
    set_index(ui->comboBox_time_format, osd.hourFormat);
    set_position(m_pTimePosition, osd.timePosition);
    set_checked(ui->checkBox_title_osd, osd.titleEnabled);
    set_text(ui->lineEdit_first_title, osd.title);
    set_position(m_pTitlePosition, osd.titlePosition);
}

void DeviceConfig::slot_get_multiline_osd(const QJsonObject& data)
{
    // Only cameras with a multi-line overlay report one; the group and the
    // second command are for them alone.
    const ConfigReplies::MultiLineOsd osd = ConfigReplies::multiline_osd(data);
    // The group is shown only for a non-IoT camera that reports a multi-line overlay;
    // set_singleline_osd reads this visibility to decide on the second command.
    ui->groupBox_multi_osd->setVisible(!m_bIot && osd.present);
    set_checked(ui->checkBox_multi_osd, osd.enabled);
    // Without text in the reply, the edit keeps whatever it held.
    if (osd.text)
        ui->plainTextEdit_multi_osd->setPlainText(*osd.text);
    set_position(m_pMultiPosition, osd.position);
}

// Same widgets as the single-line reply plus the second title; the hour format box is not touched.
void DeviceConfig::slot_get_iot_osd(const QJsonObject& data)
{
    const ConfigReplies::IotOsd osd = ConfigReplies::iot_osd(data);
    set_index(ui->comboBox_font_main, osd.fontMain);
    set_index(ui->comboBox_font_sub, osd.fontSub);
    set_checked(ui->checkBox_time_osd, osd.timeEnabled);
    set_index(ui->comboBox_date_format, osd.dateFormat);
    set_position(m_pTimePosition, osd.timePosition);
    set_checked(ui->checkBox_title_osd, osd.titleEnabled);
    set_text(ui->lineEdit_first_title, osd.firstTitle);
    set_text(ui->lineEdit_second_title, osd.secondTitle);
    set_position(m_pTitlePosition, osd.titlePosition);
}

void DeviceConfig::slot_click_save_osd()
{
    if (!can_save(TabOsd))
        return;
    // The IoT model saves both titles in one command; the others save the single line, then
    // possibly the multi-line text.
    if (m_bIot)
        set_iot_osd();
    else
        set_singleline_osd();
}

void DeviceConfig::set_singleline_osd()
{
    PUBLIC_SingleLineOsd osd;
    osd.timeEnabled = ui->checkBox_time_osd->isChecked();
    osd.dateFormat = ui->comboBox_date_format->currentIndex();
    osd.hourFormat = ui->comboBox_time_format->currentIndex();
    // checkedId gives -1 when no position button is checked.
    osd.timeLocation = m_pTimePosition->checkedId();
    osd.titleEnabled = ui->checkBox_title_osd->isChecked();
    osd.title = ui->lineEdit_first_title->text();
    osd.titleLocation = m_pTitlePosition->checkedId();
    // Font sizes come from the item data, not the index.
    osd.mainFontSize = ui->comboBox_font_main->currentData().toInt();
    osd.subFontSize = ui->comboBox_font_sub->currentData().toInt();
    const QJsonObject data = PUBLIC_SingleLineOsdData(osd).to_object();
    // The multi-line text goes out after the single line is accepted, but
    // what the operator saved is what the widgets show now: by the time the
    // answer comes the tab may show another channel.
    const bool multiLine = !ui->groupBox_multi_osd->isHidden();
    const QJsonObject multiData = multiLine ? multiline_osd_data() : QJsonObject();
    const int channel = osd_channel();
    const ConfigTarget target = m_target;
    const std::shared_ptr<Guard> guard = m_pGuard;
    const bool sent = target.transdata(QStringLiteral("frmSingleLineOSD"), 11, channel, data,
                                       [guard, target, channel, multiLine, multiData](int status, QJsonObject reply) {
                                           qDebug() << "set single-line osd" << status << reply;
                                           // A rejected single line is reported, and the
                                           // multi-line command is then never sent.
                                           if (status != 0)
                                               post_message(guard, T("Public.SetFail") + T("DeviceConfig.TitleOSD"));
                                           else if (multiLine)
                                               send_multiline_osd(guard, target, channel, multiData);
                                           else
                                               post_message(guard, T("Public.SetSuccess"));
                                       });
    if (!sent) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
    }
}

// Reads the current widgets; both font boxes are shared with the single-line overlay.
QJsonObject DeviceConfig::multiline_osd_data() const
{
    PUBLIC_MultiLineOsd osd;
    osd.enabled = ui->checkBox_multi_osd->isChecked();
    osd.text = ui->plainTextEdit_multi_osd->toPlainText();
    osd.location = m_pMultiPosition->checkedId();
    osd.mainFontSize = ui->comboBox_font_main->currentData().toInt();
    osd.subFontSize = ui->comboBox_font_sub->currentData().toInt();
    return PUBLIC_MultiLineOsdData(osd).to_object();
}

void DeviceConfig::set_multiline_osd()
{
    // Checks the target before reading widgets, and reports it gone instead of sending.
    if (!m_target.current()) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
        return;
    }
    send_multiline_osd(m_pGuard, m_target, osd_channel(), multiline_osd_data());
}

// Works only through its arguments, with no object, so it can run from inside a reply callback.
// For the same reason, a failed send is reported through the guard.
void DeviceConfig::send_multiline_osd(const std::shared_ptr<Guard>& guard, const ConfigTarget& target, int channel,
                                      const QJsonObject& data)
{
    const bool sent =
        target.transdata(QStringLiteral("frmMultiLineOSD"), 11, channel, data, [guard](int status, QJsonObject reply) {
            qDebug() << "set multi-line osd" << status << reply;
            // One message ends the whole save: success, or a failure naming the multi-line
            // overlay.
            post_message(guard,
                         status == 0 ? T("Public.SetSuccess") : T("Public.SetFail") + T("DeviceConfig.MultiOSD"));
        });
    if (!sent)
        post_message(guard, ConfigTarget::gone_text());
}

// The IoT command uses type 1 where the other OSD commands use 11, and it carries both titles in
// one object.
void DeviceConfig::set_iot_osd()
{
    PUBLIC_IotOsd osd;
    osd.mainFontSize = ui->comboBox_font_main->currentData().toInt();
    osd.subFontSize = ui->comboBox_font_sub->currentData().toInt();
    osd.dateFormat = ui->comboBox_date_format->currentIndex();
    osd.timeLocation = m_pTimePosition->checkedId();
    osd.firstTitle = ui->lineEdit_first_title->text();
    osd.secondTitle = ui->lineEdit_second_title->text();
    osd.titleLocation = m_pTitlePosition->checkedId();
    const std::shared_ptr<Guard> guard = m_pGuard;
    const bool sent =
        m_target.transdata(QStringLiteral("frmIotOsdCfg"), 1, osd_channel(), PUBLIC_IotOsdData(osd).to_object(),
                           [guard](int status, QJsonObject reply) {
                               qDebug() << "set iot osd" << status << reply;
                               // Either outcome ends the save with one message.
                               post_message(guard, status == 0 ? T("Public.SetSuccess") : T("Public.SetFail"));
                           });
    if (!sent) {
        update_saves();
        slot_set_message(ConfigTarget::gone_text());
    }
}

/*
 * Uploads a chosen WAV file to the camera as an alarm sound, base64-encoded inside a JSON request
 * that is read, built and sent on a pool thread through BlockingCall::run_int. The model string
 * given at construction picks the request: a model containing IOTWIFI gets a custom-audio object
 * with an MD5 of the raw bytes, any other an audio alarm list with one entry. Size is checked
 * before the read and again by the reader, and the integer outcome either accepts the dialog or
 * picks the message in the tip label.
 */
#include "uploadaudiofile.h"
#include "ui_uploadaudiofile.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "public_translate.h"
#include "uploadfilereader.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

UploadAudioFile::UploadAudioFile(QWidget* parent, const QString& model)
    : QDialog(parent), m_strModel(model), ui(new Ui::UploadAudioFile)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(T("TestItems.UploadAudiofile"));
    ui->label_file->setText(T("LineStation.SelectAudioAlarmFile"));
    ui->lineEdit_file->setAccessibleName(ui->label_file->text());
    ui->btn_browse->setText(T("TestItems.Browse"));
    ui->btn_upload->setText(T("TestItems.Upload"));
    connect(ui->btn_browse, &QPushButton::clicked, this, &UploadAudioFile::slot_click_browse);
    connect(ui->btn_upload, &QPushButton::clicked, this, &UploadAudioFile::slot_click_upload);
}

UploadAudioFile::~UploadAudioFile()
{
    delete ui;
}

QString UploadAudioFile::tip() const
{
    return ui->label_tip->text();
}

void UploadAudioFile::slot_click_browse()
{
    const QString path =
        QFileDialog::getOpenFileName(this, T("Public.Open"), QString(), QStringLiteral("WAV File(*.wav)"));
    if (!path.isEmpty())
        ui->lineEdit_file->setText(path);
}

void UploadAudioFile::slot_click_upload()
{
    if (m_bUploading)
        return;
    ui->label_tip->clear();
    const QString path = ui->lineEdit_file->text();
    if (path.isEmpty()) {
        ui->label_tip->setText(T("Hint.ConfigFileNull"));
        return;
    }
    // Refused before a byte is read: the whole file would be held in memory,
    // encoded and sent in one request.
    if (UploadFileReader::too_large(path)) {
        ui->label_tip->setText(UploadFileReader::too_large_text());
        return;
    }

    // Reading, encoding and sending all run on a pool thread while the
    // window stays live; they use nothing of the dialog, which may be gone
    // when they end.
    enum Outcome
    {
        // Passed back as a plain int through run_int; Refused means the camera call returned
        // false.
        Sent,
        Refused,
        OpenFailed,
        TooLarge,
    };
    // Only this spelling marks the IoT models that take a custom sound.
    const bool iot = m_strModel.contains(QLatin1String("IOTWIFI"));
    // completeBaseName drops only the last suffix: /tmp/door.bell.wav gives door.bell, sent as the
    // entry's Name.
    const QString name = QFileInfo(path).completeBaseName();
    // Captures copies of path, iot and name, never this, so it can finish after the dialog is
    // gone.
    const auto upload = [path, iot, name]() -> int {
        const UploadFileReader::Result file = UploadFileReader::read(path);
        // The reader gives its own size verdict; the check above ran on the path before any byte
        // was read.
        if (file.status == UploadFileReader::Status::TooLarge)
            return TooLarge;
        if (file.status != UploadFileReader::Status::Ok)
            return OpenFailed;
        // Base64 output is plain ASCII, so decoding it as Latin-1 loses nothing.
        const QString audio = QString::fromLatin1(file.bytes.toBase64());
        if (iot) {
            // Hex MD5 of the raw file bytes, not of the base64 text.
            const QString md5 =
                QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Md5).toHex());
            const QJsonObject data{{QStringLiteral("UploadType"), 1},
                                   {QStringLiteral("AudioDataType"), 1},
                                   {QStringLiteral("AudioData"), audio},
                                   {QStringLiteral("AudioDataMd5"), md5}};
            return DeviceServer::instance()->set_custom_audio(data) ? Sent : Refused;
        }
        // A list holding a single entry with Id 8, the file's base name and the encoded sound.
        const QJsonArray resList{QJsonObject{{QStringLiteral("Id"), 8},
                                             {QStringLiteral("Name"), name},
                                             {QStringLiteral("AudioDataType"), 1},
                                             {QStringLiteral("AudioData"), audio}}};
        return DeviceServer::instance()->set_audio_alarm_cfg(resList) ? Sent : Refused;
    };
    m_bUploading = true;
    ui->btn_upload->setEnabled(false);
    QPointer<UploadAudioFile> self(this);
    // Holds this slot until the lambda returns while the window keeps handling events.
    const int outcome = BlockingCall::run_int(upload);
    // The dialog deletes itself on close and can be destroyed during the call; the QPointer is
    // null then and no member may be touched.
    if (!self)
        return;
    m_bUploading = false;
    ui->btn_upload->setEnabled(true);
    switch (outcome) {
    case Sent:
        accept();
        break;
    case OpenFailed:
        ui->label_tip->setText(T("Hint.FileOpenFailed"));
        break;
    case TooLarge:
        ui->label_tip->setText(UploadFileReader::too_large_text());
        break;
    // Refused and any value not listed above end here.
    default:
        ui->label_tip->setText(T("Hint.UploadAudioFailed"));
        break;
    }
}

void UploadAudioFile::closeEvent(QCloseEvent* event)
{
    // Close stays refused while the upload runs, so its outcome decides how the dialog ends.
    if (m_bUploading)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

#include "uploadaudiofile.h"
#include "ui_uploadaudiofile.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "public_translate.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFile>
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ui->label_tip->setText(T("Hint.FileOpenFailed"));
        return;
    }
    const QByteArray bytes = file.readAll();
    const QString audio = QString::fromLatin1(bytes.toBase64());
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());

    std::function<bool()> send;
    // Only this spelling marks the IoT models that take a custom sound.
    if (m_strModel.contains(QLatin1String("IOTWIFI"))) {
        const QJsonObject data{{QStringLiteral("UploadType"), 1},
                               {QStringLiteral("AudioDataType"), 1},
                               {QStringLiteral("AudioData"), audio},
                               {QStringLiteral("AudioDataMd5"), md5}};
        send = [data] { return DeviceServer::instance()->set_custom_audio(data); };
    } else {
        const QJsonArray resList{QJsonObject{{QStringLiteral("Id"), 8},
                                             {QStringLiteral("Name"), QFileInfo(path).completeBaseName()},
                                             {QStringLiteral("AudioDataType"), 1},
                                             {QStringLiteral("AudioData"), audio}}};
        send = [resList] { return DeviceServer::instance()->set_audio_alarm_cfg(resList); };
    }
    m_bUploading = true;
    ui->btn_upload->setEnabled(false);
    QPointer<UploadAudioFile> self(this);
    const bool ok = BlockingCall::run(send);
    if (!self)
        return;
    m_bUploading = false;
    ui->btn_upload->setEnabled(true);
    if (ok)
        accept();
    else
        ui->label_tip->setText(T("Hint.UploadAudioFailed"));
}

void UploadAudioFile::closeEvent(QCloseEvent* event)
{
    if (m_bUploading)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

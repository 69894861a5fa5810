/*
 * Lets the user pick a .tgz package and upload it to the camera through DeviceServer, with the
 * upgrade button disabled and closing refused until BlockingCall returns. The session id taken at
 * construction ties the dialog to the camera logged in when it opened; a different id at click
 * time stops the upload before anything is sent. Success accepts the dialog; failure puts a
 * message in the tip label, which tip() hands to the caller.
 */
#include "upgradeconfig.h"
#include "ui_upgradeconfig.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "public_translate.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QPointer>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

UpgradeConfig::UpgradeConfig(QWidget* parent) : QDialog(parent), ui(new Ui::UpgradeConfig)
{
    ui->setupUi(this);
    m_nSession = DeviceServer::instance()->session_id();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(T("TestItems.UpgradeConfig"));
    ui->label_file->setText(T("TestItems.SelectConfigFile"));
    ui->lineEdit_file->setAccessibleName(ui->label_file->text());
    ui->btn_browse->setText(T("TestItems.Browse"));
    ui->checkBox_lock->setText(T("LineStation.LockParam"));
    ui->btn_upgrade->setText(T("TestItems.Upgrade"));
    connect(ui->btn_browse, &QPushButton::clicked, this, &UpgradeConfig::slot_click_select_file);
    connect(ui->btn_upgrade, &QPushButton::clicked, this, &UpgradeConfig::slot_click_upgrade);
}

UpgradeConfig::~UpgradeConfig()
{
    delete ui;
}

QString UpgradeConfig::tip() const
{
    return ui->label_tip->text();
}

void UpgradeConfig::slot_click_select_file()
{
    // A cancelled picker returns an empty path, which leaves the field as it was.
    const QString path = QFileDialog::getOpenFileName(this, T("Public.Open"), QString(), QStringLiteral("File(*.tgz)"));
    if (!path.isEmpty())
        ui->lineEdit_file->setText(path);
}

void UpgradeConfig::slot_click_upgrade()
{
    // A second click can still arrive while the upload runs, because the window keeps handling
    // events.
    if (m_bUploading)
        return;
    ui->label_tip->clear();
    const QString path = ui->lineEdit_file->text();
    if (path.isEmpty()) {
        ui->label_tip->setText(T("Hint.ConfigFileNull"));
        return;
    }
    // The package is for the camera the dialog was opened for, never for
    // one logged in since.
    if (DeviceServer::instance()->session_id() != m_nSession) {
        ui->label_tip->setText(T("Tips.CameraChangedNothingSent"));
        return;
    }
    const int lock = ui->checkBox_lock->isChecked() ? 1 : 0;
    m_bUploading = true;
    ui->btn_upgrade->setEnabled(false);
    QPointer<UpgradeConfig> self(this);
    // Captures only the path and the lock flag (0 or 1) by value, nothing of the dialog.
    const bool ok = BlockingCall::run([path, lock] { return DeviceServer::instance()->upload_file(path, 1, lock); });
    // The dialog deletes itself on close and can be destroyed during the call; the QPointer is
    // null then and no member may be touched.
    if (!self)
        return;
    m_bUploading = false;
    ui->btn_upgrade->setEnabled(true);
    if (ok)
        accept();
    else
        ui->label_tip->setText(T("Hint.UpgradeConfigFailded"));
}

void UpgradeConfig::closeEvent(QCloseEvent* event)
{
    // The upload's answer decides how the dialog ends.
    if (m_bUploading)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

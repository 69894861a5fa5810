// Saving the logged-in camera's configuration, and choosing the upload files.
#include "linestation.h"
#include "ui_linestation.h"

#include "configexport.h"
#include "public_translate.h"

#include <QDebug>
#include <QFileDialog>

namespace {
// Looks up a translation key given as a Latin-1 literal, so each key passed here must be plain
// ASCII.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

// Works only while a camera is logged in. The archive path is built from the chosen folder and the
// camera's serial number.
void LineStation::slot_click_device_config_export()
{
    if (!m_bLoggedIn)
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, T("Tips.SelectDir"), m_strDesktop);
    qDebug() << "export folder:" << folder;
    // An empty folder means the operator cancelled the dialog, so nothing is exported.
    if (folder.isEmpty())
        return;
    // The serial number is read once and used both to name the archive and for the export itself.
    const QString serial = m_pLogin->serial_number();
    m_pExport->export_config(ConfigExport::DeviceConfig, ConfigExport::archive_path(folder, serial), serial);
}

// Works only in manual test mode. The save dialog proposes ipc_config.update on the desktop.
void LineStation::slot_click_export_lockcfg()
{
    if (!m_bManualTest)
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, QString(), m_strDesktop + QStringLiteral("/ipc_config.update"), QStringLiteral("Update File(*.update)"));
    if (path.isEmpty())
        return;
    m_pExport->export_config(ConfigExport::UpdateFile, path, m_pLogin->serial_number());
}

void LineStation::slot_export_result(bool ok, int type, int stage, QString path)
{
    qDebug() << "export result:" << ok << "type" << type << "stage" << stage << path;
    // The outcome is turned into one ResultLine, which is both shown in the list and recorded with
    // the logged-in camera's serial number.
    const ResultLine line = ConfigExport::result_line(ok, type, path);
    on_result_line(line);
    record_export(line, m_pLogin->serial_number());
}

// A cancelled dialog changes nothing. Otherwise the path is stored and shown, and the options are
// pushed to the pipeline station, so a running pipeline gets the new firmware file too.
void LineStation::slot_click_browse_firmware()
{
    const QString path =
        QFileDialog::getOpenFileName(this, T("Public.Open"), m_strDesktop, QStringLiteral("Update File(*.update)"));
    if (path.isEmpty())
        return;
    m_strFirmwarePath = path;
    ui->lineEdit_firmware->setText(path);
    refresh_pipeline_options();
}

// Same as the firmware browse, but for the .tgz configuration package.
void LineStation::slot_click_browse_config_package()
{
    const QString path =
        QFileDialog::getOpenFileName(this, T("Public.Open"), m_strDesktop, QStringLiteral("Config File(*.tgz)"));
    if (path.isEmpty())
        return;
    m_strConfigPackagePath = path;
    ui->lineEdit_config_package->setText(path);
    refresh_pipeline_options();
}

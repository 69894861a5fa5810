/*
 * Runs a manual firmware or configuration-package upgrade of the logged-in camera as a fixed
 * sequence of DeviceServer calls, each made through BlockingCall, and reports each step as a
 * result line tagged "Upgrade". upload_file() stops the heartbeat, frees memory (firmware only),
 * uploads, follows the progress (firmware only), reboots, then sends keep-alives until the camera
 * answers. m_bUploading is checked between steps. A stop() made during a wait ends the sequence at
 * its next check, and the stopped exits write no verdict line.
 */
#include "manualupgrade.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "public_translate.h"
#include "stationwait.h"

#include <QDebug>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

ManualUpgrade::ManualUpgrade(QObject* parent) : QObject(parent), m_pWait(new StationWait(this))
{
    qRegisterMetaType<ResultLine>("ResultLine");
}

QString ManualUpgrade::label(int type)
{
    // ConfigPackage gets the LineStation.ConfigPackageUpgrade text; any other type, not only
    // Firmware, gets the firmware label.
    return QStringLiteral("[") +
           PUBLIC_Translate(QStringLiteral("LineStation.%1")
                                .arg(type == ConfigPackage ? QStringLiteral("ConfigPackageUpgrade")
                                                           : QStringLiteral("FirmwareUpgrade"))) +
           QStringLiteral("] ");
}

bool ManualUpgrade::package_matches(const QString& path, const QString& serial)
{
    // Discovery reports serial numbers in lower case, logins as the camera
    // writes them: the letters' case cannot tell packages apart.
    const QString name = path.section(QLatin1Char('/'), -1);
    // For example, "dir/ab12_v2.bin" fits serial "AB12345". A serial or a file name shorter than 4
    // characters never fits.
    return serial.size() >= 4 && name.size() >= 4 && name.left(4).compare(serial.left(4), Qt::CaseInsensitive) == 0;
}

void ManualUpgrade::write(const QString& text, ResultLine::Color color, const char* verdict)
{
    ResultLine line(text, color, QStringLiteral("Upgrade"));
    // Every red line ends the upload: it is the upgrade's verdict.
    if (!verdict && color == ResultLine::Fail)
        verdict = TestRecord::kFail;
    if (verdict) {
        line.verdict = QString::fromLatin1(verdict);
        // m_strValue is the file name that upload_file sets before its first line, so every
        // verdict names the package.
        line.value = m_strValue;
    }
    emit sig_result_line(line);
}

bool ManualUpgrade::upload_file(const QString& path, int type, int lock)
{
    const QString tag = label(type);
    const bool firmware = type != ConfigPackage;
    m_strValue = path.section(QLatin1Char('/'), -1);
    m_bUploading = true;
    DeviceServer* server = DeviceServer::instance();
    // The camera is busy with the package from now on; a missed keep-alive is no loss.
    server->stop_heart();

    // Only firmware frees memory first; a package goes straight to the upload.
    if (firmware && !BlockingCall::run([server] { return server->sys_update_free(); })) {
        write(tag + T("Tips.FreeMemoryFailed"), ResultLine::Fail);
        m_bUploading = false;
        return false;
    }
    write(tag + T("Tips.StartUpload"), ResultLine::Prompt);
    if (!BlockingCall::run([server, path, type, lock] { return server->upload_file(path, type, lock); })) {
        write(tag + T("Tips.UploadFileFailed"), ResultLine::Fail);
        m_bUploading = false;
        return false;
    }

    if (firmware) {
        int misses = 0;
        bool shown = false;
        bool complete = false;
        // Bounded by the misses and by the camera reaching 100; 600 polls is ten minutes.
        for (int poll = 0; m_bUploading && poll < m_nProgressPolls; ++poll) {
            const int progress = BlockingCall::run_int([server] { return server->get_progress(); });
            qDebug() << "iProgress:" << progress;
            // A -1 counts as a miss. Misses are never reset, so more than 20 in total, not only 20
            // in a row, fail the upgrade.
            if (progress == -1) {
                if (++misses > kMaxProgressMisses) {
                    write(tag + T("Tips.UploadFailed"), ResultLine::Fail);
                    m_bUploading = false;
                    return false;
                }
            } else {
                // After the first row is added, each later row replaces its text.
                emit sig_progress_line(
                    ResultLine(QStringLiteral("%1%2%3%").arg(tag, T("Tips.UploadProgress")).arg(progress),
                               ResultLine::Prompt, QStringLiteral("Upgrade")),
                    shown);
                shown = true;
                if (progress >= 100) {
                    complete = true;
                    break;
                }
            }
            // The wait runs after a miss too, so polls stay about a second apart.
            m_pWait->wait(kProgressPollMs);
        }
        if (!m_bUploading)
            return false;
        // A camera still writing its flash must not be rebooted.
        if (!complete) {
            write(tag + T("Tips.UploadFailed"), ResultLine::Fail);
            m_bUploading = false;
            return false;
        }
    }

    write(tag + T("Tips.UploadSuccess"), ResultLine::Prompt);
    // The reboot's result is ignored; whether the camera came back is decided by the keep-alive
    // loop below.
    BlockingCall::run([server] { return server->reboot(); });
    qDebug() << "reboot";
    if (!firmware) {
        // Only a package waits these extra 3 s before the polling starts.
        m_pWait->wait(kPackageSettleMs);
        qDebug() << "timer exec";
    }

    bool back = false;
    // Up to 10 keep-alives 2 s apart, so the camera has about 20 s, plus the time of each call, to
    // answer.
    for (int attempt = 1; m_bUploading && attempt <= kRebootAttempts && !back; ++attempt) {
        m_pWait->wait(kRebootPollMs);
        if (!m_bUploading)
            break;
        back = BlockingCall::run([server] { return server->keep_session_alive(); });
        qDebug().noquote() << QStringLiteral("[%1]send_heart:%2").arg(attempt).arg(back);
    }
    // Taken before the flag is reset, so a stop can still be told apart from a camera that never
    // answered.
    const bool stopped = !m_bUploading;
    m_bUploading = false;
    if (back && !stopped) {
        qDebug() << "DeviceRebootOK";
        write(tag + T("Tips.DeviceRebootOK"), ResultLine::Prompt, TestRecord::kPass);
        // The heartbeat is restarted only here; every failing path leaves it stopped.
        server->start_heart();
        return true;
    }
    if (!stopped)
        write(tag + T("Tips.IPChangedTips"), ResultLine::Fail);
    return false;
}

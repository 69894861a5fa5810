#pragma once

#include "resultline.h"
#include "testrecord.h"

#include <QObject>
#include <QString>

class StationWait;

// The upgrade an operator's login runs when the panel names a firmware or a
// configuration package: free memory, upload, follow the progress, reboot,
// and wait for the camera to answer again. Runs on the GUI thread; the
// transfers themselves go to a pool thread while the window keeps its events
// in a nested wait, so a long upload never freezes it.
class ManualUpgrade : public QObject
{
    Q_OBJECT
public:
    enum Kind
    {
        Firmware = 0,
        ConfigPackage = 1,
    };

    explicit ManualUpgrade(QObject* parent = nullptr);

    // The whole upgrade of the logged-in camera; true once it answered again
    // after its reboot.
    bool upload_file(const QString& path, int type, int lock);
    // Ends an upgrade in progress at its next step (the operator left the camera).
    void stop() { m_bUploading = false; }
    bool uploading() const { return m_bUploading; }
    // How often the progress is asked before the upgrade counts as stuck.
    void set_progress_polls(int polls) { m_nProgressPolls = polls; }

    // A package fits a camera when its file name (after the last "/") begins
    // with the first 4 characters of the serial number, in either case.
    static bool package_matches(const QString& path, const QString& serial);
    // "[Firmware upgrade] " or "[Configuration package upgrade] ".
    static QString label(int type);

    static constexpr int kMaxProgressMisses = 20;
    static constexpr int kMaxProgressPolls = 600;
    static constexpr int kProgressPollMs = 1000;
    static constexpr int kRebootPollMs = 2000;
    static constexpr int kRebootAttempts = 10;
    static constexpr int kPackageSettleMs = 3000;

signals:
    // A red line and the line of a camera back after its reboot carry the
    // upgrade's verdict, with the file's name as its value.
    void sig_result_line(ResultLine line);
    // The progress row: the first one is added, later ones replace its text.
    void sig_progress_line(ResultLine line, bool replace);

private:
    void write(const QString& text, ResultLine::Color color, const char* verdict = nullptr);

    StationWait* m_pWait;
    QString m_strValue; // the file being uploaded
    bool m_bUploading = false;
    int m_nProgressPolls = kMaxProgressPolls;
};

#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class UploadAudioFile;
}

// Uploads an alarm sound (a WAV file) to the logged-in camera. Deletes itself
// when closed.
class UploadAudioFile : public QDialog
{
    Q_OBJECT
public:
    UploadAudioFile(QWidget* parent, const QString& model);
    ~UploadAudioFile() override;

    QString tip() const;

public slots:
    void slot_click_browse();
    void slot_click_upload();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_strModel;
    Ui::UploadAudioFile* ui;
    bool m_bUploading = false;
};

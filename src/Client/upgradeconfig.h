#pragma once

#include <QDialog>

namespace Ui {
class UpgradeConfig;
}

// Uploads a configuration package to the logged-in camera. Accepted once the
// camera took it; the caller then reboots the camera. Deletes itself when closed.
class UpgradeConfig : public QDialog
{
    Q_OBJECT
public:
    explicit UpgradeConfig(QWidget* parent = nullptr);
    ~UpgradeConfig() override;

    QString tip() const;

public slots:
    void slot_click_select_file();
    void slot_click_upgrade();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::UpgradeConfig* ui;
    bool m_bUploading = false;
    quint64 m_nSession = 0; // the camera the dialog was opened for
};

#pragma once

#include <QDialog>

namespace Ui {
class SysConfig;
}

// The tool's settings: PTZ panel in full-screen video, language, items of the
// automatic run, the restore confirmation and where the line records go.
// Saving writes ./config/config.ini and Language/LanguageType of
// ./config/language.ini; closing it otherwise writes nothing.
class SysConfig : public QDialog
{
    Q_OBJECT
public:
    // Modal, deleted when closed: create it with new. The caller reads the
    // settings again when it was accepted.
    explicit SysConfig(QWidget* parent = nullptr);
    ~SysConfig() override;

    // Empty (this station's file) or a file path, or a PostgreSQL URL that
    // names a host and a database.
    static bool records_database_valid(const QString& url);

public slots:
    void slot_click_save();
    void slot_click_testconfig();

private:
    void translate_ui();
    void load_config();

    Ui::SysConfig* ui;
};

#pragma once

#include <QDialog>

namespace Ui {
class SysConfig;
}

// The tool's settings: PTZ panel in full-screen video, language, items of the
// automatic run and the restore confirmation. Saving writes ./config/config.ini
// and Language/LanguageType of ./config/language.ini; closing it otherwise
// writes nothing.
class SysConfig : public QDialog
{
    Q_OBJECT
public:
    // Modal, deleted when closed: create it with new. The caller reads the
    // settings again when it was accepted.
    explicit SysConfig(QWidget* parent = nullptr);
    ~SysConfig() override;

public slots:
    void slot_click_save();
    void slot_click_testconfig();

private:
    void translate_ui();
    void load_config();

    Ui::SysConfig* ui;
};

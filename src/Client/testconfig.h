#pragma once

#include <QDialog>

class StationSettings;

namespace Ui {
class TestConfig;
}

// Picks the items of the automatic run and nothing else: saving writes the
// eleven AutoTest keys of ./config/config.ini.
class TestConfig : public QDialog
{
    Q_OBJECT
public:
    // Modal, deleted when closed: create it with new.
    explicit TestConfig(QWidget* parent = nullptr);
    ~TestConfig() override;

    // The eleven item boxes, found by object name under root: SysConfig shows
    // the same boxes under the same names.
    static void translate_test_items(QWidget* root);
    static void show_test_items(QWidget* root, const StationSettings& settings);
    static void collect_test_items(QWidget* root, StationSettings* settings);

public slots:
    void slot_click_save();

private:
    Ui::TestConfig* ui;
};

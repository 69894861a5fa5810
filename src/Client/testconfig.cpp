/*
 * Keeps the eleven automatic-run check boxes in step with StationSettings through one table that
 * pairs each box's object name with its text key and the bool member it mirrors. The three static
 * helpers walk that table under any root widget, so SysConfig, whose form holds boxes of the same
 * names, reuses them. The TestConfig dialog translates its boxes, fills them from the settings
 * file and, on save, collects them and writes them through write_auto_test.
 */
#include "testconfig.h"
#include "ui_testconfig.h"

#include "public_translate.h"
#include "stationsettings.h"

#include <QCheckBox>
#include <QDebug>

namespace {
// One row per check box: its object name in the form, its translation key, and the settings member
// it shows and sets.
struct TestItemBox
{
    const char* objectName;
    const char* textKey; // nullptr: the box keeps its fixed text
    // Pointer to member, read as settings.*member and written as settings->*member, so one table
    // serves both directions.
    bool StationSettings::*member;
};

// An item added here needs a box of the same object name in both dialogs' forms, since both call
// the helpers below.
const TestItemBox kTestItemBoxes[] = {
    {"checkBox_test_irlight", "TestItems.FillLightTest", &StationSettings::irLightTest},
    {"checkBox_test_warmlight", "TestItems.AlarmLightTest", &StationSettings::warmLightTest},
    {"checkBox_test_ircutnight", "TestItems.IRCutNightTest", &StationSettings::irCutNightTest},
    {"checkBox_test_ircutday", "TestItems.IRCutDayTest", &StationSettings::irCutDayTest},
    {"checkBox_test_horn", "TestItems.LoudspeakerTest", &StationSettings::hornTest},
    {"checkBox_test_mic", "TestItems.MicTest", &StationSettings::micTest},
    {"checkBox_test_wifi", "TestItems.WifiSignalTest", &StationSettings::wifiTest},
    // "4G/5G" reads the same in every language.
    {"checkBox_test_4g", nullptr, &StationSettings::fourGTest},
    {"checkBox_test_ptz", "TestItems.PTZTest", &StationSettings::ptzTest},
    {"checkBox_test_print", "TestItems.Print", &StationSettings::printTest},
    {"checkBox_test_restore", "TestItems.RestoreAll", &StationSettings::restoreTest},
};

QCheckBox* find_box(QWidget* root, const TestItemBox& item)
{
    // findChild searches all descendants of root, so the boxes may sit inside group boxes; debug
    // builds stop with the missing object name in the message.
    auto* box = root->findChild<QCheckBox*>(QLatin1String(item.objectName));
    Q_ASSERT_X(box, "test item boxes", item.objectName);
    return box;
}
} // namespace

TestConfig::TestConfig(QWidget* parent) : QDialog(parent), ui(new Ui::TestConfig)
{
    ui->setupUi(this);
    // Close button only; some platforms show it only together with the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    setWindowTitle(PUBLIC_Translate(QStringLiteral("SystemConfig.AutoTestCfg")));
    translate_test_items(this);
    ui->btn_save->setText(PUBLIC_Translate(QStringLiteral("Public.Save")));

    StationSettings settings;
    // Read with the same defaults mode SysConfig uses, so both dialogs start from the same box
    // values.
    settings.read(StationSettings::default_path(), StationSettings::Defaults::Dialog);
    show_test_items(this, settings);

    connect(ui->btn_save, &QPushButton::clicked, this, &TestConfig::slot_click_save);
}

TestConfig::~TestConfig()
{
    delete ui;
}

void TestConfig::translate_test_items(QWidget* root)
{
    for (const TestItemBox& item : kTestItemBoxes) {
        if (item.textKey)
            find_box(root, item)->setText(PUBLIC_Translate(QLatin1String(item.textKey)));
    }
}

void TestConfig::show_test_items(QWidget* root, const StationSettings& settings)
{
    for (const TestItemBox& item : kTestItemBoxes)
        find_box(root, item)->setChecked(settings.*item.member);
}

void TestConfig::collect_test_items(QWidget* root, StationSettings* settings)
{
    for (const TestItemBox& item : kTestItemBoxes)
        settings->*item.member = find_box(root, item)->isChecked();
}

void TestConfig::slot_click_save()
{
    // A fresh StationSettings carries only the box values collected below; its other members keep
    // what the default constructor gives them.
    StationSettings settings;
    collect_test_items(this, &settings);
    // A failed write is only logged and the dialog still closes as accepted, so SysConfig's
    // accepted handler then reloads whatever the file holds.
    if (!settings.write_auto_test())
        qWarning() << "settings not written:" << StationSettings::default_path();
    accept();
}

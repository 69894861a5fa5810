#include "sysconfig.h"
#include "ui_sysconfig.h"

#include "hint.h"
#include "public_translate.h"
#include "stationrecorder.h"
#include "stationsettings.h"
#include "testconfig.h"

#include <QDebug>
#include <QStyledItemDelegate>
#include <QUrl>

SysConfig::SysConfig(QWidget* parent) : QDialog(parent), ui(new Ui::SysConfig)
{
    ui->setupUi(this);
    // Close button only; some platforms show it only together with the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    translate_ui();
    load_config();

    connect(ui->btn_save, &QPushButton::clicked, this, &SysConfig::slot_click_save);
    connect(ui->btn_test_config, &QPushButton::clicked, this, &SysConfig::slot_click_testconfig);
}

SysConfig::~SysConfig()
{
    delete ui;
}

void SysConfig::translate_ui()
{
    setWindowTitle(PUBLIC_Translate(QStringLiteral("SystemConfig.SystemConfig")));
    ui->groupBox_preview->setTitle(PUBLIC_Translate(QStringLiteral("SystemConfig.Preview")));
    ui->checkBox_showptz->setText(PUBLIC_Translate(QStringLiteral("SystemConfig.PreviewShowPtzMenu")));
    ui->groupBox_language->setTitle(PUBLIC_Translate(QStringLiteral("SystemConfig.SystemLanguage")));
    // The list shows language names only; a screen reader needs to know what it chooses.
    ui->comboBox_language->setAccessibleName(PUBLIC_Translate(QStringLiteral("SystemConfig.SystemLanguage")));
    ui->label_language_hint->setText(PUBLIC_Translate(QStringLiteral("SystemConfig.RestartToTakeEffect")));
    ui->groupBox_item_auto_test->setTitle(PUBLIC_Translate(QStringLiteral("SystemConfig.AutoTestCfg")));
    TestConfig::translate_test_items(this);
    ui->groupBox_other_config->setTitle(PUBLIC_Translate(QStringLiteral("SystemConfig.Other")));
    ui->checkBox_restore_confirm->setText(PUBLIC_Translate(QStringLiteral("SystemConfig.RestoreConfirm")));
    // Hidden, but named after the dialog it opens.
    ui->groupBox_records->setTitle(PUBLIC_Translate(QStringLiteral("SystemConfig.Records")));
    ui->label_records_database->setText(PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsDatabase")));
    ui->lineEdit_records_database->setAccessibleName(PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsDatabase")));
    ui->lineEdit_records_database->setPlaceholderText(
        PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsDatabaseHint")));
    // The placeholder is cut short in a narrow dialog; the tip shows it whole.
    ui->lineEdit_records_database->setToolTip(PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsDatabaseHint")));
    ui->label_records_station->setText(PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsStation")));
    ui->lineEdit_records_station->setAccessibleName(PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsStation")));
    // What an empty name stands for.
    ui->lineEdit_records_station->setPlaceholderText(StationRecorder::default_station());
    ui->label_records_hint->setText(PUBLIC_Translate(QStringLiteral("SystemConfig.RestartToTakeEffect")));
    ui->btn_test_config->setText(PUBLIC_Translate(QStringLiteral("SystemConfig.AutoTestCfg")));
    ui->btn_save->setText(PUBLIC_Translate(QStringLiteral("Public.Save")));
}

void SysConfig::load_config()
{
    // TestConfig is not reachable from here: the items sit in this dialog.
    ui->btn_test_config->hide();

    StationSettings settings;
    settings.read(StationSettings::default_path(), StationSettings::Defaults::Dialog);
    ui->checkBox_showptz->setChecked(settings.showPtzMenu);

    // A styled delegate lets the style sheet reach the drop-down rows too.
    ui->comboBox_language->setItemDelegate(new QStyledItemDelegate(ui->comboBox_language));
    ui->comboBox_language->clear();
    const QString current = StationSettings::read_language_type();
    for (const StationSettings::Language& language : StationSettings::read_languages()) {
        ui->comboBox_language->addItem(language.name, language.code);
        if (language.code == current)
            ui->comboBox_language->setCurrentIndex(ui->comboBox_language->count() - 1);
    }

    TestConfig::show_test_items(this, settings);
    ui->checkBox_restore_confirm->setChecked(settings.restoreConfirm);
    ui->lineEdit_records_database->setText(settings.recordsDatabase);
    ui->lineEdit_records_station->setText(settings.recordsStation);
}

bool SysConfig::records_database_valid(const QString& url)
{
    const QString text = url.trimmed();
    if (!text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    const QUrl parsed(text, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() && !parsed.path().mid(1).isEmpty() &&
           !parsed.path().mid(1).contains(QLatin1Char('/'));
}

void SysConfig::slot_click_save()
{
    // Refused before anything is written: a half-saved dialog is worse than none.
    const QString database = ui->lineEdit_records_database->text().trimmed();
    if (!records_database_valid(database)) {
        // open(), not exec(): no nested event loop, and the dialog stays as it is.
        auto* hint = new Hint(this, false);
        hint->set_message(PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsBadUrl")));
        hint->open();
        ui->lineEdit_records_database->setFocus();
        return;
    }
    StationSettings settings;
    settings.showPtzMenu = ui->checkBox_showptz->isChecked();
    TestConfig::collect_test_items(this, &settings);
    settings.restoreConfirm = ui->checkBox_restore_confirm->isChecked();
    // An empty list saves an empty type, which start-up settles again.
    if (!StationSettings::write_language_type(ui->comboBox_language->currentData().toString()))
        qWarning() << "language choice not written:" << StationSettings::language_path();
    if (!settings.write())
        qWarning() << "settings not written:" << StationSettings::default_path();
    settings.recordsDatabase = database;
    settings.recordsStation = ui->lineEdit_records_station->text().trimmed();
    // Names the file only: the database text may hold a password.
    if (!settings.write_records())
        qWarning() << "records settings not written:" << StationSettings::default_path();
    accept();
}

void SysConfig::slot_click_testconfig()
{
    auto* dialog = new TestConfig(this);
    // Keeps a later save here from writing back the items as they were before.
    connect(dialog, &QDialog::accepted, this, [this]() {
        StationSettings settings;
        settings.read(StationSettings::default_path(), StationSettings::Defaults::Dialog);
        TestConfig::show_test_items(this, settings);
    });
    dialog->open();
}

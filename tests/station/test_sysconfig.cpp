// The settings dialog driven through its widgets in a working folder of its
// own: what it shows for config.ini and language.ini, what a save writes, and
// that closing it any other way leaves both files as they were.
#define QTEST_QPA_MOUSE_HANDLING
#include "hint.h"
#include "public_translate.h"
#include "stationrecorder.h"
#include "stationsettings.h"
#include "sysconfig.h"
#include "testconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kConfig = QStringLiteral("config/config.ini");
const QString kLanguages = QStringLiteral("config/language.ini");

// The list as start-up writes it from the shipped catalogues.
const QByteArray kLanguageList =
    "[Language]\nLanguageType=zh-cn\n"
    "[Language0]\nname=English\ntranslator=en-us\n"
    "[Language1]\nname=\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87\ntranslator=zh-cn\n";

const QStringList kItemBoxes = {"checkBox_test_irlight",  "checkBox_test_warmlight", "checkBox_test_ircutnight",
                                "checkBox_test_ircutday", "checkBox_test_horn",      "checkBox_test_mic",
                                "checkBox_test_wifi",     "checkBox_test_4g",        "checkBox_test_ptz",
                                "checkBox_test_print",    "checkBox_test_restore"};
const QStringList kItemKeys = {"AutoTest/IrLightTest",  "AutoTest/WarmLightTest", "AutoTest/IRCutNightTest",
                               "AutoTest/IRCutDayTest", "AutoTest/HornTest",      "AutoTest/MicTest",
                               "AutoTest/WifiTest",     "AutoTest/4GTest",        "AutoTest/PTZTest",
                               "AutoTest/PrintTest",    "AutoTest/RestoreTest"};

void write_file(const QString& path, const QByteArray& text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clicks a check box on its mark: a box stretched by its layout does not toggle
// when clicked beyond its text.
void click_box(QCheckBox* box)
{
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

QString ini_value(const QString& path, const QString& key)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value(key, QStringLiteral("<missing>")).toString();
}
} // namespace

class TestSysConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutConfigFile();
    void showsStoredValues_data();
    void showsStoredValues();
    void languageSelection_data();
    void languageSelection();
    void savesEveryBox_data();
    void savesEveryBox();
    void clearedConfirmationIsSaved();
    void languageChoiceIsSaved();
    void emptyLanguageListSavesEmptyType();
    void closingWritesNothing_data();
    void closingWritesNothing();
    void testConfigUpdatesTheItems();
    void recordsKeysSavedAndShown_data();
    void recordsKeysSavedAndShown();
    void refusesBadPostgresUrl_data();
    void refusesBadPostgresUrl();

private:
    // Opens a dialog for the files now in ./config.
    SysConfig* open_dialog();
    QCheckBox* box(const QString& name) const { return m_dialog->findChild<QCheckBox*>(name); }
    QStringList ticked_items() const;

    QTemporaryDir m_dir;
    QPointer<SysConfig> m_dialog;
};

void TestSysConfig::initTestCase()
{
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/zh-cn.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    QVERIFY(!gLanguageJson.isEmpty());
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestSysConfig::init()
{
    QDir(QStringLiteral("config")).removeRecursively();
    write_file(kLanguages, kLanguageList);
}

void TestSysConfig::cleanup()
{
    delete m_dialog;
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

SysConfig* TestSysConfig::open_dialog()
{
    m_dialog = new SysConfig;
    m_dialog->show();
    if (!QTest::qWaitForWindowExposed(m_dialog))
        qWarning("settings dialog not exposed");
    return m_dialog;
}

QStringList TestSysConfig::ticked_items() const
{
    QStringList ticked;
    for (const QString& name : kItemBoxes) {
        if (box(name)->isChecked())
            ticked.append(name);
    }
    return ticked;
}

void TestSysConfig::defaultsWithoutConfigFile()
{
    open_dialog();
    QVERIFY(box("checkBox_showptz")->isChecked());
    QVERIFY(box("checkBox_restore_confirm")->isChecked());
    for (const QString& name : kItemBoxes)
        QVERIFY2(box(name) && !box(name)->isChecked(), qPrintable(name));
    auto* testConfig = m_dialog->findChild<QPushButton*>("btn_test_config");
    QVERIFY(testConfig);
    QVERIFY(testConfig->isHidden());
    auto* languages = m_dialog->findChild<QComboBox*>("comboBox_language");
    QVERIFY(languages);
    QVERIFY(languages->itemDelegate()->inherits("QStyledItemDelegate"));
    // Showing the defaults writes nothing.
    QVERIFY(!QFile::exists(kConfig));
}

void TestSysConfig::showsStoredValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("showPtz");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("panel off, no confirmation")
        << QByteArray("[FullScreen]\nShowPtzMenu=false\n[AutoTestOther]\nRestoreConfirm=false\n") << false << false
        << QStringList();
    QTest::newRow("some items") << QByteArray("[AutoTest]\nIrLightTest=true\n4GTest=true\nRestoreTest=true\n"
                                              "MicTest=false\n")
                                << true << true
                                << QStringList{"checkBox_test_irlight", "checkBox_test_4g", "checkBox_test_restore"};
    QByteArray all("[FullScreen]\nShowPtzMenu=true\n[AutoTest]\n");
    for (const QString& key : kItemKeys)
        all += key.section('/', 1).toUtf8() + "=true\n";
    QTest::newRow("every item") << all << true << true << kItemBoxes;
}

void TestSysConfig::showsStoredValues()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, showPtz);
    QFETCH(bool, confirm);
    QFETCH(QStringList, items);
    write_file(kConfig, file);
    open_dialog();
    QCOMPARE(box("checkBox_showptz")->isChecked(), showPtz);
    QCOMPARE(box("checkBox_restore_confirm")->isChecked(), confirm);
    QCOMPARE(ticked_items(), items);
}

void TestSysConfig::languageSelection_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("current");
    const QStringList both = {"English", QString::fromUtf8("简体中文")};
    QTest::newRow("saved zh-cn") << kLanguageList << both << 1;
    QByteArray english = kLanguageList;
    english.replace("LanguageType=zh-cn", "LanguageType=en-us");
    QTest::newRow("saved en-us") << english << both << 0;
    // Without a saved type the dialog assumes zh-cn.
    QByteArray untyped = kLanguageList;
    untyped.replace("[Language]\nLanguageType=zh-cn\n", "");
    QTest::newRow("no type") << untyped << both << 1;
    QByteArray unlisted = kLanguageList;
    unlisted.replace("LanguageType=zh-cn", "LanguageType=de-de");
    QTest::newRow("unlisted type") << unlisted << both << 0;
    QTest::newRow("no list") << QByteArray() << QStringList() << -1;
}

void TestSysConfig::languageSelection()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(int, current);
    QFile::remove(kLanguages);
    if (!file.isEmpty())
        write_file(kLanguages, file);
    open_dialog();
    auto* languages = m_dialog->findChild<QComboBox*>("comboBox_language");
    QStringList shown;
    for (int i = 0; i < languages->count(); ++i)
        shown.append(languages->itemText(i));
    QCOMPARE(shown, names);
    QCOMPARE(languages->currentIndex(), current);
    if (current >= 0)
        QCOMPARE(languages->currentData().toString(), current == 0 ? QStringLiteral("en-us") : QStringLiteral("zh-cn"));
}

void TestSysConfig::savesEveryBox_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("key");
    // Saved unchanged, the dialog's defaults are written: the panel switches on.
    QTest::newRow("nothing clicked") << QString() << QString();
    QTest::newRow("checkBox_showptz") << "checkBox_showptz"
                                      << "FullScreen/ShowPtzMenu";
    for (int i = 0; i < kItemBoxes.size(); ++i)
        QTest::newRow(qPrintable(kItemBoxes.at(i))) << kItemBoxes.at(i) << kItemKeys.at(i);
    QTest::newRow("checkBox_restore_confirm") << "checkBox_restore_confirm"
                                              << "AutoTestOther/RestoreConfirm";
}

void TestSysConfig::savesEveryBox()
{
    QFETCH(QString, clicked);
    QFETCH(QString, key);
    open_dialog();
    if (!clicked.isEmpty())
        click_box(box(clicked));
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QTRY_VERIFY(m_dialog.isNull());

    // Every key is written; only the clicked one differs from the dialog's defaults.
    for (const StationSettings::Flag& flag : StationSettings::flags()) {
        const QString name = QLatin1String(flag.key);
        bool expected =
            name == QLatin1String("FullScreen/ShowPtzMenu") || name == QLatin1String("AutoTestOther/RestoreConfirm");
        if (name == key)
            expected = !expected;
        QCOMPARE(ini_value(kConfig, name), expected ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

void TestSysConfig::clearedConfirmationIsSaved()
{
    write_file(kConfig, "[AutoTest]\nRestoreTest=true\n");
    open_dialog();
    QVERIFY(box("checkBox_restore_confirm")->isChecked());
    click_box(box("checkBox_restore_confirm"));
    QVERIFY(!box("checkBox_restore_confirm")->isChecked());
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    QTRY_VERIFY(m_dialog.isNull());

    const QByteArray text = read_file(kConfig);
    QVERIFY2(text.contains("[AutoTestOther]\nRestoreConfirm=false\n"), text.constData());
    // The window's next read: the restore item runs without asking.
    StationSettings settings;
    settings.read();
    QVERIFY(!settings.restoreConfirm);
    QVERIFY(settings.restoreTest);
}

void TestSysConfig::languageChoiceIsSaved()
{
    const QJsonObject catalogue = gLanguageJson;
    open_dialog();
    auto* languages = m_dialog->findChild<QComboBox*>("comboBox_language");
    QCOMPARE(languages->currentData().toString(), QStringLiteral("zh-cn"));
    languages->setFocus();
    QTest::keyClick(languages, Qt::Key_Up);
    QCOMPARE(languages->currentData().toString(), QStringLiteral("en-us"));
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    QTRY_VERIFY(m_dialog.isNull());

    QCOMPARE(ini_value(kLanguages, "Language/LanguageType"), QStringLiteral("en-us"));
    // The list itself stays as start-up wrote it.
    QCOMPARE(StationSettings::read_languages(kLanguages).size(), 2);
    QCOMPARE(ini_value(kLanguages, "Language1/name"), QString::fromUtf8("简体中文"));
    // The texts change only at the next start.
    QCOMPARE(gLanguageJson, catalogue);
}

void TestSysConfig::emptyLanguageListSavesEmptyType()
{
    QFile::remove(kLanguages);
    open_dialog();
    QCOMPARE(m_dialog->findChild<QComboBox*>("comboBox_language")->count(), 0);
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(ini_value(kLanguages, "Language/LanguageType"), QString());
    QVERIFY(QFile::exists(kConfig));
}

void TestSysConfig::closingWritesNothing_data()
{
    QTest::addColumn<bool>("withConfig");
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button, config.ini present") << true << false;
    QTest::newRow("close button, no config.ini") << false << false;
    QTest::newRow("escape, config.ini present") << true << true;
}

void TestSysConfig::closingWritesNothing()
{
    QFETCH(bool, withConfig);
    QFETCH(bool, escape);
    if (withConfig)
        write_file(kConfig, "; written by hand\n[AutoTest]\nMicTest=true\n\n[FullScreen]\nShowPtzMenu=false\n");
    const QByteArray config = read_file(kConfig);
    const QByteArray languages = read_file(kLanguages);

    open_dialog();
    // Change everything there is to change first.
    click_box(box("checkBox_showptz"));
    click_box(box("checkBox_restore_confirm"));
    for (const QString& name : kItemBoxes)
        click_box(box(name));
    auto* list = m_dialog->findChild<QComboBox*>("comboBox_language");
    list->setCurrentIndex(list->currentIndex() == 0 ? 1 : 0);

    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    if (escape)
        QTest::keyClick(m_dialog, Qt::Key_Escape);
    else
        QVERIFY(m_dialog->close()); // what the title bar's close button does
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QTRY_VERIFY(m_dialog.isNull());

    QCOMPARE(read_file(kLanguages), languages);
    QCOMPARE(QFile::exists(kConfig), withConfig);
    QCOMPARE(read_file(kConfig), config);
}

void TestSysConfig::testConfigUpdatesTheItems()
{
    open_dialog();
    // Reachable only through the slot: its button is hidden.
    m_dialog->slot_click_testconfig();
    auto* items = m_dialog->findChild<TestConfig*>();
    QVERIFY(items);
    QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(items));
    click_box(items->findChild<QCheckBox*>("checkBox_test_wifi"));
    QTest::mouseClick(items->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    QTRY_VERIFY(!m_dialog->findChild<TestConfig*>());
    QCOMPARE(ini_value(kConfig, "AutoTest/WifiTest"), QStringLiteral("true"));
    // The settings dialog shows what was just saved, so its own save keeps it.
    QCOMPARE(ticked_items(), QStringList{"checkBox_test_wifi"});
    QCOMPARE(ini_value(kConfig, "FullScreen/ShowPtzMenu"), QStringLiteral("<missing>"));
}

void TestSysConfig::recordsKeysSavedAndShown_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("savedDatabase"); // blanks around are not kept
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
    QTest::newRow("a file") << "/data/line/records.sqlite"
                            << "ST-07"
                            << "/data/line/records.sqlite";
    QTest::newRow("PostgreSQL") << "postgresql://qa:pa%40ss@db.line:5432/records"
                                << "Line 3 / 2"
                                << "postgresql://qa:pa%40ss@db.line:5432/records";
    QTest::newRow("PostgreSQL, short scheme, blanks") << "  postgres://db.line/records "
                                                      << ""
                                                      << "postgres://db.line/records";
}

void TestSysConfig::recordsKeysSavedAndShown()
{
    QFETCH(QString, database);
    QFETCH(QString, station);
    QFETCH(QString, savedDatabase);
    // Something else there first: saving replaces it.
    write_file(kConfig, "[Records]\nDatabase=old.sqlite\nStation=old\n");
    open_dialog();
    auto* databaseEdit = m_dialog->findChild<QLineEdit*>("lineEdit_records_database");
    auto* stationEdit = m_dialog->findChild<QLineEdit*>("lineEdit_records_station");
    QVERIFY(databaseEdit && stationEdit);
    QCOMPARE(databaseEdit->text(), QStringLiteral("old.sqlite"));
    QCOMPARE(stationEdit->text(), QStringLiteral("old"));
    QCOMPARE(stationEdit->placeholderText(), StationRecorder::default_station());
    databaseEdit->clear();
    QTest::keyClicks(databaseEdit, database);
    stationEdit->clear();
    QTest::keyClicks(stationEdit, station);
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    QTRY_VERIFY(m_dialog.isNull());

    QCOMPARE(ini_value(kConfig, "Records/Database"), savedDatabase);
    QCOMPARE(ini_value(kConfig, "Records/Station"), station);
    StationSettings settings;
    settings.read();
    QCOMPARE(settings.recordsDatabase, savedDatabase);
    QCOMPARE(settings.recordsStation, station);
    // Shown again as saved.
    open_dialog();
    QCOMPARE(m_dialog->findChild<QLineEdit*>("lineEdit_records_database")->text(), savedDatabase);
    QCOMPARE(m_dialog->findChild<QLineEdit*>("lineEdit_records_station")->text(), station);
}

void TestSysConfig::refusesBadPostgresUrl_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("scheme only") << "postgresql://";
    QTest::newRow("no database name") << "postgresql://qa:secret@db.line:5432";
    QTest::newRow("empty database name") << "postgresql://qa:secret@db.line:5432/";
    QTest::newRow("no host") << "postgresql://qa:secret@:5432/records";
    QTest::newRow("short scheme, no host") << "postgres:///records";
    QTest::newRow("upper case scheme, no name") << "POSTGRESQL://db.line";
    QTest::newRow("port not a number") << "postgresql://db.line:port/records";
}

void TestSysConfig::refusesBadPostgresUrl()
{
    QFETCH(QString, database);
    QVERIFY(!SysConfig::records_database_valid(database));
    open_dialog();
    click_box(box("checkBox_test_wifi"));
    auto* edit = m_dialog->findChild<QLineEdit*>("lineEdit_records_database");
    QTest::keyClicks(edit, database);
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_save"), Qt::LeftButton);

    // The message comes up over the dialog, which stays open with what was typed.
    QTRY_VERIFY(qobject_cast<Hint*>(QApplication::activeModalWidget()));
    auto* hint = qobject_cast<Hint*>(QApplication::activeModalWidget());
    QCOMPARE(hint->findChild<QLabel*>("label_message")->text(),
             PUBLIC_Translate(QStringLiteral("SystemConfig.RecordsBadUrl")));
    QTest::mouseClick(hint->findChild<QPushButton*>("btn_confirm"), Qt::LeftButton);
    QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(m_dialog.data()));
    QVERIFY(!m_dialog.isNull());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(edit->text(), database);
    // Nothing at all was written, not even the other settings.
    QVERIFY(!QFile::exists(kConfig));
}

QTEST_MAIN(TestSysConfig)
#include "test_sysconfig.moc"

// The test item dialog in a working folder of its own: it shows the eleven
// AutoTest keys and writes those and no others.
#define QTEST_QPA_MOUSE_HANDLING
#include "public_translate.h"
#include "stationsettings.h"
#include "testconfig.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kConfig = QStringLiteral("config/config.ini");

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

void click_box(QCheckBox* box)
{
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}
} // namespace

class TestTestConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsItems_data();
    void loadsItems();
    void savesItems_data();
    void savesItems();
    void saveKeepsOtherKeys();
    void closingWritesNothing();

private:
    TestConfig* open_dialog();
    QStringList ticked_items() const;
    void save();

    QTemporaryDir m_dir;
    QPointer<TestConfig> m_dialog;
};

void TestTestConfig::initTestCase()
{
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestTestConfig::init()
{
    QDir(QStringLiteral("config")).removeRecursively();
}

void TestTestConfig::cleanup()
{
    delete m_dialog;
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

TestConfig* TestTestConfig::open_dialog()
{
    m_dialog = new TestConfig;
    m_dialog->show();
    if (!QTest::qWaitForWindowExposed(m_dialog))
        qWarning("test item dialog not exposed");
    return m_dialog;
}

QStringList TestTestConfig::ticked_items() const
{
    QStringList ticked;
    for (const QString& name : kItemBoxes) {
        auto* box = m_dialog->findChild<QCheckBox*>(name);
        if (!box)
            ticked.append(QStringLiteral("missing ") + name);
        else if (box->isChecked())
            ticked.append(name);
    }
    return ticked;
}

void TestTestConfig::save()
{
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    QTest::mouseClick(m_dialog->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QTRY_VERIFY(m_dialog.isNull());
}

void TestTestConfig::loadsItems_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("no file") << QByteArray() << QStringList();
    QTest::newRow("three items") << QByteArray("[AutoTest]\nWarmLightTest=true\nHornTest=true\nPrintTest=true\n"
                                               "PTZTest=false\n")
                                 << QStringList{"checkBox_test_warmlight", "checkBox_test_horn", "checkBox_test_print"};
    // Settings of other sections are no test items.
    QTest::newRow("other sections only")
        << QByteArray("[FullScreen]\nShowPtzMenu=true\n[AutoTestOther]\nRestoreConfirm=true\n") << QStringList();
    QByteArray all("[AutoTest]\n");
    for (const QString& key : kItemKeys)
        all += key.section('/', 1).toUtf8() + "=true\n";
    QTest::newRow("every item") << all << kItemBoxes;
}

void TestTestConfig::loadsItems()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, items);
    if (!file.isNull())
        write_file(kConfig, file);
    open_dialog();
    QCOMPARE(ticked_items(), items);
}

void TestTestConfig::savesItems_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("key");
    for (int i = 0; i < kItemBoxes.size(); ++i)
        QTest::newRow(qPrintable(kItemBoxes.at(i))) << kItemBoxes.at(i) << kItemKeys.at(i);
}

void TestTestConfig::savesItems()
{
    QFETCH(QString, clicked);
    QFETCH(QString, key);
    open_dialog();
    click_box(m_dialog->findChild<QCheckBox*>(clicked));
    save();

    QSettings ini(kConfig, QSettings::IniFormat);
    QCOMPARE(ini.childGroups(), QStringList{"AutoTest"});
    for (const QString& item : kItemKeys)
        QCOMPARE(ini.value(item).toString(), item == key ? QStringLiteral("true") : QStringLiteral("false"));
}

void TestTestConfig::saveKeepsOtherKeys()
{
    write_file(kConfig, "[FullScreen]\nShowPtzMenu=false\n[AutoTestOther]\nRestoreConfirm=false\n"
                        "[AutoTest]\nMicTest=true\n[LabelPrinter]\nPort=file:/tmp/x.prn\n");
    open_dialog();
    QCOMPARE(ticked_items(), QStringList{"checkBox_test_mic"});
    click_box(m_dialog->findChild<QCheckBox*>("checkBox_test_mic"));
    click_box(m_dialog->findChild<QCheckBox*>("checkBox_test_4g"));
    save();

    StationSettings settings;
    settings.read(kConfig, StationSettings::Defaults::Dialog);
    QVERIFY(!settings.showPtzMenu);
    QVERIFY(!settings.restoreConfirm);
    QVERIFY(!settings.micTest);
    QVERIFY(settings.fourGTest);
    QSettings ini(kConfig, QSettings::IniFormat);
    QCOMPARE(ini.value("LabelPrinter/Port").toString(), QStringLiteral("file:/tmp/x.prn"));
}

void TestTestConfig::closingWritesNothing()
{
    write_file(kConfig, "[AutoTest]\nMicTest=true\n");
    const QByteArray before = read_file(kConfig);
    open_dialog();
    click_box(m_dialog->findChild<QCheckBox*>("checkBox_test_ptz"));
    QVERIFY(m_dialog->close());
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(read_file(kConfig), before);
}

QTEST_MAIN(TestTestConfig)
#include "test_testconfig.moc"

// The tool's settings file and the language choice, read and written in a
// working folder of their own: defaults of a missing file and missing keys,
// every key under its exact name, and the language list as start-up wrote it.
#include "stationsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Tests how StationSettings reads and writes its flag INI file and the language INI file, inside a
// temporary folder made the current directory so that every relative config path lands there.
// Flags are reached through the static flags() table, whose entries pair an INI key with a pointer
// to a bool member. The helpers below turn the set flags into key lists, or cut a written file
// into the lines of one section, for comparison. init deletes the config folder before each test
// function and data row, so most tests start with no files. handWrittenSwitches also catches
// warnings with WarningLog while reading.
const QString kConfig = QStringLiteral("config/config.ini");
const QString kLanguages = QStringLiteral("config/language.ini");

// Makes the parent folder first because init removed config. QVERIFY returns only from this
// helper, so a failure is recorded while the caller goes on. Truncate lets a shorter text replace
// a longer earlier one, and the QFile closes at the end of scope, before the caller reads.
void write_file(const QString& path, const QByteArray& text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Keys of the flags that are set.
QStringList set_keys(const StationSettings& settings)
{
    QStringList keys;
    for (const StationSettings::Flag& flag : StationSettings::flags()) {
        // Dereferences the pointer to member on this object. Keys come out in table order, not
        // file order, so expected lists are written in kAllKeys order, such as MicTest before
        // 4GTest before RestoreConfirm.
        if (settings.*flag.member)
            keys.append(QLatin1String(flag.key));
    }
    return keys;
}

// The lines of one [section] of an INI text.
QList<QByteArray> section_lines(const QByteArray& text, const QByteArray& section)
{
    QList<QByteArray> lines;
    // Starts outside any section, so lines above the first header are dropped. A header turns
    // inside on or off by exact match with "[section]", and blank lines are skipped; for "[A]",
    // "x=1", "", "[B]", "y=2" with section A the result is just "x=1".
    bool inside = false;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('['))
            inside = line == '[' + section + ']';
        else if (inside && !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// Expected table order: the FullScreen key, the eleven AutoTest items, then the AutoTestOther key;
// mid(1, 11) picks out the items.
const QStringList kAllKeys = {"FullScreen/ShowPtzMenu",
                              "AutoTest/IrLightTest",
                              "AutoTest/WarmLightTest",
                              "AutoTest/IRCutNightTest",
                              "AutoTest/IRCutDayTest",
                              "AutoTest/HornTest",
                              "AutoTest/MicTest",
                              "AutoTest/WifiTest",
                              "AutoTest/4GTest",
                              "AutoTest/PTZTest",
                              "AutoTest/PrintTest",
                              "AutoTest/RestoreTest",
                              "AutoTestOther/RestoreConfirm"};
} // namespace

// Registers the enum with the meta-type system so it can be a data column read back by QFETCH.
Q_DECLARE_METATYPE(StationSettings::Defaults)

class TestStationSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void keysAreTheFilesNames();
    void missingFileGivesDefaults_data();
    void missingFileGivesDefaults();
    void showPtzMenuDefaultsDiffer_data();
    void showPtzMenuDefaultsDiffer();
    void partialFile_data();
    void partialFile();
    void eachKeyRoundTrips_data();
    void eachKeyRoundTrips();
    void handWrittenSwitches_data();
    void handWrittenSwitches();
    void writeAutoTestLeavesOtherKeys();
    void defaultPathIsInWorkingFolder();
    void languageList_data();
    void languageList();
    void languageTypeDefaultsToChinese();
    void languageTypeIsWrittenAlone();

private:
    // Lives for the whole run and is removed with the test object; initTestCase makes it the
    // working folder.
    QTemporaryDir m_dir;
};

void TestStationSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // From here on the relative config/ paths and the ./config default paths all resolve inside
    // the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestStationSettings::init()
{
    // Runs before every test function and every data row; removeRecursively also succeeds when the
    // folder is already gone.
    QDir(QStringLiteral("config")).removeRecursively();
}

void TestStationSettings::keysAreTheFilesNames()
{
    QStringList keys;
    for (const StationSettings::Flag& flag : StationSettings::flags())
        keys.append(QLatin1String(flag.key));
    // set_keys and the data rows rely on the table holding the thirteen keys in exactly this order
    // and spelling.
    QCOMPARE(keys, kAllKeys);
    QStringList items;
    for (const StationSettings::Flag& flag : StationSettings::auto_test_flags())
        items.append(QLatin1String(flag.key));
    // auto_test_flags must be exactly elements 1 to 11, without ShowPtzMenu or RestoreConfirm.
    QCOMPARE(items, kAllKeys.mid(1, 11));
}

void TestStationSettings::missingFileGivesDefaults_data()
{
    QTest::addColumn<StationSettings::Defaults>("defaults");
    QTest::addColumn<QStringList>("set");
    // With no file the Window defaults leave only RestoreConfirm on, while Dialog also turns
    // ShowPtzMenu on.
    QTest::newRow("window") << StationSettings::Defaults::Window << QStringList{"AutoTestOther/RestoreConfirm"};
    QTest::newRow("dialog") << StationSettings::Defaults::Dialog
                            << QStringList{"FullScreen/ShowPtzMenu", "AutoTestOther/RestoreConfirm"};
}

void TestStationSettings::missingFileGivesDefaults()
{
    QFETCH(StationSettings::Defaults, defaults);
    QFETCH(QStringList, set);
    StationSettings settings;
    // Values of an earlier read must not survive a read of a missing file.
    for (const StationSettings::Flag& flag : StationSettings::flags())
        settings.*flag.member = !(settings.*flag.member);
    // Reading a missing file must create neither the file nor the config folder, as the last two
    // checks show.
    settings.read(kConfig, defaults);
    QCOMPARE(set_keys(settings), set);
    QVERIFY(!QFile::exists(kConfig));
    QVERIFY(!QDir(QStringLiteral("config")).exists());
}

void TestStationSettings::showPtzMenuDefaultsDiffer_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("dialog");
    // A null array means no file is written; the empty QByteArray("") used in partialFile is not
    // null and does write a file.
    QTest::newRow("no file") << QByteArray() << false << true;
    // A file without the key behaves like no file, false under Window and true under Dialog, while
    // an explicit value overrides both.
    QTest::newRow("key missing") << QByteArray("[AutoTest]\nMicTest=true\n") << false << true;
    QTest::newRow("true") << QByteArray("[FullScreen]\nShowPtzMenu=true\n") << true << true;
    QTest::newRow("false") << QByteArray("[FullScreen]\nShowPtzMenu=false\n") << false << false;
}

void TestStationSettings::showPtzMenuDefaultsDiffer()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, window);
    QFETCH(bool, dialog);
    if (!file.isNull())
        write_file(kConfig, file);
    StationSettings settings;
    settings.read(kConfig, StationSettings::Defaults::Window);
    QCOMPARE(settings.showPtzMenu, window);
    // The same object is read again, so read must replace showPtzMenu rather than keep the first
    // result.
    settings.read(kConfig, StationSettings::Defaults::Dialog);
    QCOMPARE(settings.showPtzMenu, dialog);
}

void TestStationSettings::partialFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("set");
    // partialFile reads with no defaults argument, and every expected list leaves ShowPtzMenu off
    // when absent and RestoreConfirm on, as the Window rows do. An explicit HornTest=false counts
    // the same as a missing key.
    QTest::newRow("two items") << QByteArray("[AutoTest]\nMicTest=true\n4GTest=true\nHornTest=false\n")
                               << QStringList{"AutoTest/MicTest", "AutoTest/4GTest", "AutoTestOther/RestoreConfirm"};
    // Turning RestoreConfirm off leaves nothing set. In the next row but one, QSettings takes
    // [General] keys as top-level keys, so that MicTest is not AutoTest/MicTest, and mictest and
    // PtzTest miss by case.
    QTest::newRow("no confirmation") << QByteArray("[AutoTestOther]\nRestoreConfirm=false\n") << QStringList();
    QTest::newRow("panel and restore") << QByteArray("[FullScreen]\nShowPtzMenu=true\n[AutoTest]\nRestoreTest=true\n")
                                       << QStringList{"FullScreen/ShowPtzMenu", "AutoTest/RestoreTest",
                                                      "AutoTestOther/RestoreConfirm"};
    // Keys are matched by their exact names only.
    QTest::newRow("other sections and names")
        << QByteArray("[General]\nMicTest=true\n[AutoTest]\nmictest=true\nPtzTest=true\nPTZTest=true\n")
        << QStringList{"AutoTest/PTZTest", "AutoTestOther/RestoreConfirm"};
    // An existing but empty file gives the same result as a missing one.
    QTest::newRow("empty file") << QByteArray("") << QStringList{"AutoTestOther/RestoreConfirm"};
}

void TestStationSettings::partialFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, set);
    write_file(kConfig, file);
    StationSettings settings;
    // The file is written in every row, even when it is empty.
    settings.read(kConfig);
    QCOMPARE(set_keys(settings), set);
}

void TestStationSettings::eachKeyRoundTrips_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("line");
    const auto& flags = StationSettings::flags();
    for (int i = 0; i < int(flags.size()); ++i) {
        const QByteArray key(flags[i].key);
        // Each flag set against its window default.
        const bool value = !(StationSettings().*flags[i].member);
        // The row name is the full key. The section is the text before the slash, and the line is
        // the name after it with the expected value, so ShowPtzMenu gives section FullScreen and
        // the line ShowPtzMenu=true or ShowPtzMenu=false.
        QTest::newRow(flags[i].key) << i << key.left(key.indexOf('/'))
                                    << key.mid(key.indexOf('/') + 1) + (value ? "=true" : "=false");
    }
}

void TestStationSettings::eachKeyRoundTrips()
{
    QFETCH(int, index);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, line);
    const StationSettings::Flag& flag = StationSettings::flags()[index];
    StationSettings written;
    // Only this one flag differs from a default-constructed object, so the line checked below is
    // the one write produced for it.
    written.*flag.member = !(written.*flag.member);
    QVERIFY(written.write(kConfig));

    QFile file(kConfig);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // On failure the whole written file is printed.
    QVERIFY2(section_lines(text, section).contains(line), text.constData());
    // All thirteen keys are written, each in its section.
    QCOMPARE(section_lines(text, "FullScreen").size(), 1);
    QCOMPARE(section_lines(text, "AutoTest").size(), 11);
    QCOMPARE(section_lines(text, "AutoTestOther").size(), 1);

    StationSettings read;
    // Every key is in the file, so the Dialog defaults cannot change the outcome, and the read
    // must match the written object flag for flag.
    read.read(kConfig, StationSettings::Defaults::Dialog);
    QCOMPARE(set_keys(read), set_keys(written));
}

namespace {
// Warnings written while it lives.
class WarningLog
{
public:
    // The handler is a plain function without context, so lines go to the static list, which is
    // cleared here so that each log starts empty. The previous handler is kept and put back by the
    // destructor.
    WarningLog() : m_previous(qInstallMessageHandler(&WarningLog::handle)) { s_lines.clear(); }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Only warnings are kept; other message types are dropped and not passed on to the
        // previous handler.
        if (type == QtWarningMsg)
            s_lines.append(text);
    }
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList WarningLog::s_lines;
} // namespace

void TestStationSettings::handWrittenSwitches_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("warned");
    // Each spelling against both defaults: RestoreTest is off by default,
    // RestoreConfirm on, so an unreadable value shows which one it took.
    const QList<QByteArray> keys = {"AutoTest/RestoreTest", "AutoTestOther/RestoreConfirm"};
    struct Row
    {
        const char* name;
        const char* text;
        int value; // -1: not a switch, the key's default
    };
    // The rows expect case to be ignored, and quotes and surrounding blanks to be stripped.
    // Partial words, numbers other than 0 and 1, lists and empty values are not switches.
    const Row rows[] = {
        {"true", "true", 1},
        {"false", "false", 0},
        {"1", "1", 1},
        {"0", "0", 0},
        {"yes", "yes", 1},
        {"no", "no", 0},
        {"on", "on", 1},
        {"off", "off", 0},
        {"upper case", "NO", 0},
        {"mixed case", "Yes", 1},
        {"mixed case off", "oFF", 0},
        {"upper TRUE", "TRUE", 1},
        {"quoted blanks", "\" On \"", 1},
        {"quoted tab", "\"\tfalse \"", 0},
        {"blanks around", "  off  ", 0},
        {"empty", "", -1},
        {"word", "maybe", -1},
        {"2", "2", -1},
        {"-1", "-1", -1},
        {"letter", "y", -1},
        {"prefix", "yess", -1},
        {"inner blank", "o n", -1},
        {"list", "yes,no", -1},
        {"quoted empty", "\"\"", -1},
    };
    // Two keys times these 24 rows make 48 rows.
    for (const QByteArray& key : keys) {
        const bool byDefault = key.startsWith("AutoTestOther");
        for (const Row& row : rows) {
            // A non-switch expects the key's default and a warning, so "maybe" gives false under
            // RestoreTest and true under RestoreConfirm, both warned; row names drop the section,
            // as in "RestoreTest maybe".
            QTest::addRow("%s %s", key.constData() + key.indexOf('/') + 1, row.name)
                << key << QByteArray(row.text) << (row.value < 0 ? byDefault : row.value == 1) << (row.value < 0);
        }
    }
}

void TestStationSettings::handWrittenSwitches()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, text);
    QFETCH(bool, value);
    QFETCH(bool, warned);
    const int slash = key.indexOf('/');
    // A file of its own per row: the toolkit keeps a read file and takes it
    // as unchanged while its size and time stamp are.
    static int row = 0;
    // The static counter keeps counting across rows, so switch1.ini, switch2.ini and so on do not
    // repeat within a run, even though init empties the folder.
    const QString path = QStringLiteral("config/switch%1.ini").arg(++row);
    write_file(path, "[" + key.left(slash) + "]\n" + key.mid(slash + 1) + "=" + text + "\n");
    bool StationSettings::*member = nullptr;
    // Looks the key up in the table; QVERIFY stops the row if it is not there.
    for (const StationSettings::Flag& flag : StationSettings::flags()) {
        if (key == flag.key)
            member = flag.member;
    }
    QVERIFY(member);
    // The window and the dialog read through the same code: both take it alike.
    for (const StationSettings::Defaults defaults :
         {StationSettings::Defaults::Window, StationSettings::Defaults::Dialog}) {
        // A fresh log per pass, so the Window read and the Dialog read must each warn exactly
        // once.
        WarningLog log;
        StationSettings settings;
        // Starting from the opposite value shows that read set it.
        settings.*member = !value;
        settings.read(path, defaults);
        QCOMPARE(settings.*member, value);
        if (!warned) {
            QCOMPARE(log.lines(), QStringList());
            continue;
        }
        QCOMPARE(log.lines().size(), 1);
        // The line names the key and the value as written.
        QVERIFY2(log.lines().first().contains(QString::fromLatin1(key)), qPrintable(log.lines().first()));
        // Quotes are removed but inner blanks are kept, so for the quoted " On " the warning must
        // contain " On " with its blanks.
        const QString written = QString::fromLatin1(text).remove(QLatin1Char('"'));
        QVERIFY2(log.lines().first().contains(written), qPrintable(log.lines().first()));
    }
}

void TestStationSettings::writeAutoTestLeavesOtherKeys()
{
    write_file(kConfig, "[FullScreen]\nShowPtzMenu=true\n[AutoTestOther]\nRestoreConfirm=false\n"
                        "[LabelPrinter]\nPort=/dev/usb/lp0\n[AutoTest]\nWifiTest=true\n");
    StationSettings settings;
    settings.showPtzMenu = false;
    settings.restoreConfirm = true;
    settings.ptzTest = true;
    // write_auto_test writes the AutoTest items only. ShowPtzMenu and RestoreConfirm keep the
    // file's values although the object holds the opposite, and the LabelPrinter section survives.
    QVERIFY(settings.write_auto_test(kConfig));

    // Values are read back as text to show they are stored as true and false.
    QSettings ini(kConfig, QSettings::IniFormat);
    QCOMPARE(ini.value("FullScreen/ShowPtzMenu").toString(), QStringLiteral("true"));
    QCOMPARE(ini.value("AutoTestOther/RestoreConfirm").toString(), QStringLiteral("false"));
    QCOMPARE(ini.value("LabelPrinter/Port").toString(), QStringLiteral("/dev/usb/lp0"));
    // WifiTest=true from the file is replaced by the object's value.
    QCOMPARE(ini.value("AutoTest/WifiTest").toString(), QStringLiteral("false"));
    QCOMPARE(ini.value("AutoTest/PTZTest").toString(), QStringLiteral("true"));
    ini.beginGroup(QStringLiteral("AutoTest"));
    // Eleven item keys, none added or lost.
    QCOMPARE(ini.childKeys().size(), 11);
}

void TestStationSettings::defaultPathIsInWorkingFolder()
{
    // Both default paths are relative to the working folder, so here they point into the temporary
    // folder.
    QCOMPARE(StationSettings::default_path(), QStringLiteral("./config/config.ini"));
    QCOMPARE(StationSettings::language_path(), QStringLiteral("./config/language.ini"));
    StationSettings settings;
    settings.hornTest = true;
    // The folder is created by the first save.
    QVERIFY(settings.write());
    QVERIFY(QFile::exists(m_dir.filePath(kConfig)));
    StationSettings read;
    // read with no arguments uses default_path; hornTest comes back set and micTest stays off.
    read.read();
    QVERIFY(read.hornTest);
    QVERIFY(!read.micTest);
}

void TestStationSettings::languageList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("codes");
    // With no file the list is empty.
    QTest::newRow("no file") << QByteArray() << QStringList() << QStringList();
    QTest::newRow("as start-up writes it")
        << QByteArray("[Language]\nLanguageType=en-us\n[Language0]\nname=English\ntranslator=en-us\n"
                      "[Language1]\nname=\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87\ntranslator=zh-cn\n")
        << QStringList{"English", QString::fromUtf8("简体中文")} << QStringList{"en-us", "zh-cn"};
    // A section after a gap is not seen; an empty name ends the list too.
    QTest::newRow("gap") << QByteArray("[Language0]\nname=English\ntranslator=en-us\n"
                                       "[Language2]\nname=Deutsch\ntranslator=de-de\n")
                         << QStringList{"English"} << QStringList{"en-us"};
    QTest::newRow("empty name") << QByteArray("[Language0]\nname=\ntranslator=en-us\n"
                                              "[Language1]\nname=Deutsch\ntranslator=de-de\n")
                                << QStringList() << QStringList();
}

void TestStationSettings::languageList()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QStringList, codes);
    if (!file.isNull())
        write_file(kLanguages, file);
    QStringList readNames;
    QStringList readCodes;
    // Each entry carries the section's name and, as code, its translator value; LanguageType under
    // [Language] is not part of the list.
    for (const StationSettings::Language& language : StationSettings::read_languages(kLanguages)) {
        readNames.append(language.name);
        readCodes.append(language.code);
    }
    QCOMPARE(readNames, names);
    QCOMPARE(readCodes, codes);
}

void TestStationSettings::languageTypeDefaultsToChinese()
{
    // No file yet, so the fallback zh-cn is returned.
    QCOMPARE(StationSettings::read_language_type(kLanguages), QStringLiteral("zh-cn"));
    write_file(kLanguages, "[Language]\nLanguageType=en-us\n");
    QCOMPARE(StationSettings::read_language_type(kLanguages), QStringLiteral("en-us"));
}

void TestStationSettings::languageTypeIsWrittenAlone()
{
    write_file(kLanguages, "[Language]\nLanguageType=zh-cn\n[Language0]\nname=English\ntranslator=en-us\n");
    // Without a path it writes language_path, which kLanguages also names. [Language0] survives
    // the write, and config.ini is not created.
    QVERIFY(StationSettings::write_language_type(QStringLiteral("en-us")));
    QCOMPARE(StationSettings::read_language_type(), QStringLiteral("en-us"));
    QCOMPARE(StationSettings::read_languages().size(), 1);
    QVERIFY(!QFile::exists(kConfig));
}

QTEST_GUILESS_MAIN(TestStationSettings)
#include "test_stationsettings.moc"

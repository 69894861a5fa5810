/*
 * Tests the language functions in the order the program uses them: PUBLIC_InitLanguageList writes
 * one section per language file into config/language.ini, PUBLIC_SelectLanguage stores a
 * LanguageType there from the system locale or the saved choice, PUBLIC_LoadLanguage reads that
 * type's file into gLanguageJson, and PUBLIC_Translate looks keys up in it. Each test runs in a
 * fresh temporary directory made current, holding zh-cn and en-us catalogues, with an empty
 * catalogue and LC_ALL set to en_US. Errors are read back from error.txt in that directory, and
 * the SystemLocale and id-to-code tables are checked on their own.
 */
#include "public_translate.h"
#include "systemlocale.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// No file means nothing was reported, so an empty result stands for no error; tests that expect an
// error match only its ending, whatever precedes the code.
QString errorText()
{
    QFile file(QStringLiteral("error.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

QString iniValue(const QString& key)
{
    // A new QSettings per call reads the file as last written; a missing key gives an empty
    // string, which the tests use for no such entry.
    QSettings ini(QStringLiteral("./config/language.ini"), QSettings::IniFormat);
    // UTF-8, so the Chinese language name compares equal.
    ini.setIniCodec("UTF-8");
    return ini.value(key).toString();
}

// Only the English catalogue has the numeric Number member; the Chinese one holds the translation
// that translatesKeys checks.
const QByteArray kEnglish = R"({"Name":"English","Tips":{"LoginTips":"Login failed","Number":5}})";
const QByteArray kChinese = u8R"({"Name":"简体中文","Tips":{"LoginTips":"登录失败"}})";
} // namespace

class TestTranslate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buildsListSortedByFileName();
    void existingListIsNeverRebuilt();
    void missingLanguageFolderIsReported();
    void brokenFirstFileEmptiesList();
    void selectsSystemLanguage_data();
    void selectsSystemLanguage();
    void savedTypeNotListedFallsBack();
    void loadsChosenCatalogue();
    void loadWithoutTypeIsReported();
    void translatesKeys_data();
    void translatesKeys();
    void withoutCatalogueKeysAreShown();
    void localeMapsToLanguageId_data();
    void localeMapsToLanguageId();
    void languageIdMapsToCode_data();
    void languageIdMapsToCode();

private:
    QTemporaryDir* m_dir = nullptr;
    QString m_oldCwd;
};

void TestTranslate::init()
{
    m_oldCwd = QDir::currentPath();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // All relative paths used by the code under test, config/, language/ and error.txt, now land
    // in the temporary directory.
    QDir::setCurrent(m_dir->path());
    QDir().mkpath(QStringLiteral("config"));
    QDir().mkpath(QStringLiteral("language"));
    // en-us sorts before zh-cn, so English becomes Language0 and Chinese Language1.
    writeFile(QStringLiteral("language/zh-cn.json"), kChinese);
    writeFile(QStringLiteral("language/en-us.json"), kEnglish);
    // The catalogue is global and outlives a test, so it is emptied at both ends.
    gLanguageJson = QJsonObject();
    // Under en_US the system language id is 0x0409, which the id table does not list.
    qputenv("LC_ALL", "en_US.UTF-8");
}

void TestTranslate::cleanup()
{
    // Leave the directory before deleting it.
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
    gLanguageJson = QJsonObject();
}

void TestTranslate::buildsListSortedByFileName()
{
    PUBLIC_InitLanguageList();
    QCOMPARE(iniValue("Language0/name"), QStringLiteral("English"));
    QCOMPARE(iniValue("Language0/translator"), QStringLiteral("en-us"));
    QCOMPARE(iniValue("Language1/name"), QStringLiteral("简体中文"));
    QCOMPARE(iniValue("Language1/translator"), QStringLiteral("zh-cn"));
    // Two files give exactly two sections, so Language2 does not exist.
    QCOMPARE(iniValue("Language2/name"), QString());

    // 0x0409 (English, United States) is not in the table: Chinese is chosen.
    PUBLIC_SelectLanguage();
    // 0x0409 maps to no listed code, so zh-cn is stored, and this fallback writes nothing to
    // error.txt.
    QCOMPARE(iniValue("Language/LanguageType"), QStringLiteral("zh-cn"));
    QCOMPARE(errorText(), QString());
}

void TestTranslate::existingListIsNeverRebuilt()
{
    {
        // The braces end the QSettings, so the file is written before the list is built.
        QSettings ini(QStringLiteral("./config/language.ini"), QSettings::IniFormat);
        ini.setValue("Language0/name", "Mine");
        ini.setValue("Language0/translator", "xx-yy");
    }
    PUBLIC_InitLanguageList();
    // A file that already has a list is left as it is: the entry stays and no Language1 is added.
    QCOMPARE(iniValue("Language0/translator"), QStringLiteral("xx-yy"));
    QCOMPARE(iniValue("Language1/name"), QString());
}

void TestTranslate::missingLanguageFolderIsReported()
{
    QDir(QStringLiteral("language")).removeRecursively();
    PUBLIC_InitLanguageList();
    // A missing language directory is reported with code 10001 and no list is written.
    QVERIFY(errorText().endsWith(QStringLiteral(" 10001: The language directory does not exist!")));
    QCOMPARE(iniValue("Language0/name"), QString());
}

void TestTranslate::brokenFirstFileEmptiesList()
{
    // aa.json sorts before both catalogues, so the unparsable file takes position 0.
    writeFile(QStringLiteral("language/aa.json"), "{ not json");
    PUBLIC_InitLanguageList();
    // Position 0 gets no section, so the list read later is empty.
    QCOMPARE(iniValue("Language0/name"), QString());
    // The valid files keep the positions of their sorted order, so English is Language1.
    QCOMPARE(iniValue("Language1/name"), QStringLiteral("English"));
    QVERIFY(errorText().endsWith(QStringLiteral(" 10002: ./language/aa.json Json Parse error!")));

    // zh_TW gives id 0x0404 and code zh-tw, which is not among the listed languages, so the error
    // is logged and zh-cn is stored.
    qputenv("LC_ALL", "zh_TW.UTF-8");
    PUBLIC_SelectLanguage();
    QCOMPARE(iniValue("Language/LanguageType"), QStringLiteral("zh-cn"));
    QVERIFY(errorText().endsWith(QStringLiteral(" 10001: The language file does not exist!")));
}

void TestTranslate::selectsSystemLanguage_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("expected");
    // Every row ends at zh-cn: en_US and C give 0x0409, which has no listed code, and zh_TW gives
    // zh-tw, whose file is not installed.
    QTest::newRow("US English is not in the table") << QByteArray("en_US.UTF-8") << "zh-cn";
    QTest::newRow("simplified Chinese") << QByteArray("zh_CN.UTF-8") << "zh-cn";
    QTest::newRow("traditional Chinese is not installed") << QByteArray("zh_TW.UTF-8") << "zh-cn";
    QTest::newRow("C locale") << QByteArray("C") << "zh-cn";
}

void TestTranslate::selectsSystemLanguage()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, expected);
    qputenv("LC_ALL", locale);
    PUBLIC_InitLanguageList();
    PUBLIC_SelectLanguage();
    QCOMPARE(iniValue("Language/LanguageType"), expected);
}

void TestTranslate::savedTypeNotListedFallsBack()
{
    PUBLIC_InitLanguageList();
    {
        QSettings ini(QStringLiteral("./config/language.ini"), QSettings::IniFormat);
        // de-de is not in the list, so selection falls back to zh-cn with error 10001; en-us,
        // which is listed, is kept as saved.
        ini.setValue("Language/LanguageType", "de-de");
    }
    PUBLIC_SelectLanguage();
    QCOMPARE(iniValue("Language/LanguageType"), QStringLiteral("zh-cn"));
    QVERIFY(errorText().endsWith(QStringLiteral(" 10001: The language file does not exist!")));

    {
        QSettings ini(QStringLiteral("./config/language.ini"), QSettings::IniFormat);
        ini.setValue("Language/LanguageType", "en-us");
    }
    PUBLIC_SelectLanguage();
    QCOMPARE(iniValue("Language/LanguageType"), QStringLiteral("en-us"));
}

void TestTranslate::loadsChosenCatalogue()
{
    PUBLIC_InitLanguageList();
    {
        QSettings ini(QStringLiteral("./config/language.ini"), QSettings::IniFormat);
        ini.setValue("Language/LanguageType", "en-us");
    }
    PUBLIC_SelectLanguage();
    PUBLIC_LoadLanguage();
    QCOMPARE(PUBLIC_Translate(QStringLiteral("Tips.LoginTips")), QStringLiteral("Login failed"));
}

void TestTranslate::loadWithoutTypeIsReported()
{
    // With no ini file there is no LanguageType, so loading reports 10001 and leaves the catalogue
    // empty.
    PUBLIC_LoadLanguage();
    QVERIFY(gLanguageJson.isEmpty());
    QVERIFY(errorText().endsWith(QStringLiteral(" 10001: The language type does not exist!")));

    // A type whose file is missing or broken leaves the catalogue empty, silently.
    {
        QSettings ini(QStringLiteral("./config/language.ini"), QSettings::IniFormat);
        ini.setValue("Language/LanguageType", "xx-yy");
    }
    // The earlier error is removed, so an empty read below means this load wrote nothing.
    QFile::remove(QStringLiteral("error.txt"));
    PUBLIC_LoadLanguage();
    QVERIFY(gLanguageJson.isEmpty());
    QCOMPARE(errorText(), QString());
}

void TestTranslate::translatesKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The first part of a key names a group and the last part a member, and parts in between are
    // skipped. A missing member gives the last part, so "Tips." gives an empty string. A missing
    // group or a one-part key gives the whole key, and "Name", a string rather than an object,
    // counts as a missing group.
    QTest::newRow("known key") << "Tips.LoginTips"
                               << "登录失败";
    QTest::newRow("missing member gives last part") << "Tips.Missing"
                                                    << "Missing";
    QTest::newRow("missing group gives key") << "Nogroup.X"
                                             << "Nogroup.X";
    QTest::newRow("group alone gives key") << "Tips"
                                           << "Tips";
    QTest::newRow("middle parts ignored") << "Tips.Any.LoginTips"
                                          << "登录失败";
    QTest::newRow("empty last part") << "Tips."
                                     << "";
    QTest::newRow("Name is not a group") << "Name.X"
                                         << "Name.X";
}

void TestTranslate::translatesKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    PUBLIC_InitLanguageList();
    PUBLIC_SelectLanguage(); // zh-cn
    PUBLIC_LoadLanguage();
    QCOMPARE(PUBLIC_Translate(key), expected);
}

void TestTranslate::withoutCatalogueKeysAreShown()
{
    // With no catalogue loaded every key comes back unchanged, and an empty key comes back as an
    // empty string.
    QCOMPARE(PUBLIC_Translate(QStringLiteral("Tips.LoginTips")), QStringLiteral("Tips.LoginTips"));
    QCOMPARE(PUBLIC_Translate(QString()), QString());
}

void TestTranslate::localeMapsToLanguageId_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("id");
    // Encoding and modifier suffixes are ignored, so de_DE.UTF-8@euro gives 0x0407. A language
    // alone or with an unknown territory gets that language's id, so ja_XX gives 0x0411. C, POSIX
    // and unknown locales give 0x0409.
    QTest::newRow("zh_TW") << "zh_TW.UTF-8" << 0x0404;
    QTest::newRow("zh_CN") << "zh_CN.UTF-8" << 0x0804;
    QTest::newRow("zh_HK") << "zh_HK" << 0x0C04;
    QTest::newRow("en_US") << "en_US.UTF-8" << 0x0409;
    QTest::newRow("de_DE") << "de_DE.UTF-8@euro" << 0x0407;
    QTest::newRow("de_LI") << "de_LI" << 0x1407;
    QTest::newRow("language only") << "fr" << 0x040C;
    QTest::newRow("unknown territory") << "ja_XX" << 0x0411;
    QTest::newRow("C") << "C" << 0x0409;
    QTest::newRow("POSIX") << "POSIX" << 0x0409;
    QTest::newRow("unknown") << "xx_YY" << 0x0409;
}

void TestTranslate::localeMapsToLanguageId()
{
    QFETCH(QString, locale);
    QFETCH(int, id);
    QCOMPARE(int(SystemLocale::languageIdForLocale(locale)), id);
}

void TestTranslate::languageIdMapsToCode_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    // Only listed ids map to their own code; any other id, even one of a listed language, gives
    // zh-cn, so 0x1407 gives de-de while 0x0407 gives zh-cn.
    QTest::newRow("0x0404") << 0x0404 << "zh-tw";
    QTest::newRow("0x0416") << 0x0416 << "pt-pt";
    QTest::newRow("0x0424") << 0x0424 << "sl-sl";
    QTest::newRow("0x0814") << 0x0814 << "no-no";
    QTest::newRow("0x1407") << 0x1407 << "de-de";
    QTest::newRow("0x500A") << 0x500A << "es-es";
    QTest::newRow("0x0409 unlisted") << 0x0409 << "zh-cn";
    QTest::newRow("0x0407 unlisted") << 0x0407 << "zh-cn";
    QTest::newRow("0x040C unlisted") << 0x040C << "zh-cn";
    QTest::newRow("0x0C0A unlisted") << 0x0C0A << "zh-cn";
}

void TestTranslate::languageIdMapsToCode()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    // The id is narrowed to 16 bits, the width the function takes.
    QCOMPARE(PUBLIC_LanguageCodeForId(quint16(id)), code);
}

QTEST_GUILESS_MAIN(TestTranslate)
#include "test_translate.moc"

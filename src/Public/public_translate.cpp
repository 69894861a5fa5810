/*
 * Keeps the tool's text catalogue, built up in a fixed order. PUBLIC_InitLanguageList lists the
 * JSON files of the language folder in language.ini. PUBLIC_SelectLanguage settles
 * Language/LanguageType against that list. PUBLIC_LoadLanguage reads the chosen file into
 * gLanguageJson, and PUBLIC_Translate looks keys up in it. Each step reads what the one before
 * wrote, and until a catalogue loads every key comes back unchanged.
 */
#include "public_translate.h"

#include "apppaths.h"
#include "public_log.h"
#include "systemlocale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

QJsonObject gLanguageJson;

namespace {
// Asked for at each use: the folders are decided at start-up, after static initialisation.
QString languageIni()
{
    return AppPaths::config_file(QStringLiteral("language.ini"));
}

QString languageDir()
{
    return AppPaths::resource_file(QStringLiteral("language"));
}
const QString kTypeKey = QStringLiteral("Language/LanguageType");

QString nameKey(int i)
{
    return QStringLiteral("Language%1/name").arg(i);
}

QString translatorKey(int i)
{
    return QStringLiteral("Language%1/translator").arg(i);
}

// Decodes the raw bytes as UTF-8, so names in any script survive; a missing key gives an empty
// string, which the list walks below take as the end of the list.
QString readUtf8(QSettings& ini, const QString& key)
{
    return QString::fromUtf8(ini.value(key).toByteArray());
}

struct LanguageCode
{
    quint16 id;
    const char* code;
};

constexpr LanguageCode kLanguageCodes[] = {
    {0x0404, "zh-tw"}, {0x0405, "cs-cz"}, {0x0406, "da-dk"}, {0x0408, "el-gr"}, {0x040B, "fi-fi"}, {0x040D, "he-il"},
    {0x040E, "hu-hu"}, {0x0410, "it-it"}, {0x0411, "ja-jp"}, {0x0412, "ko-kr"}, {0x0415, "pl-pl"}, {0x0416, "pt-pt"},
    {0x0419, "ru-ru"}, {0x041F, "tr-tr"}, {0x0424, "sl-sl"}, {0x0804, "zh-cn"}, {0x0813, "nl-nl"}, {0x0814, "no-no"},
    {0x081D, "sv-se"}, {0x0C04, "zh-hk"}, {0x1407, "de-de"}, {0x140C, "fr-fr"}, {0x500A, "es-es"},
};
} // namespace

// Walks the table front to back and returns the first matching code; any id not in the table falls
// back to "zh-cn".
QString PUBLIC_LanguageCodeForId(quint16 languageId)
{
    for (const LanguageCode& entry : kLanguageCodes) {
        if (entry.id == languageId)
            return QString::fromLatin1(entry.code);
    }
    return QStringLiteral("zh-cn");
}

void PUBLIC_InitLanguageList()
{
    QSettings ini(languageIni(), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");

    // Counts Language0/name, Language1/name and onwards until the first empty or missing one; only
    // a count of 0 lets the list be built.
    int count = 0;
    while (!readUtf8(ini, nameKey(count)).isEmpty())
        ++count;
    if (count != 0)
        return; // an existing list is never rebuilt

    QDir dir(languageDir());
    if (!dir.exists()) {
        PUBLIC_Debug(QStringLiteral("10001: The language directory does not exist!"));
        return;
    }

    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (int j = 0; j < files.size(); ++j) {
        const QFileInfo& info = files.at(j);
        const QString listedPath = languageDir() + QLatin1Char('/') + info.fileName();
        QString name;
        QFile file(info.filePath());
        // A file that cannot be opened is still listed, with an empty name; one that opens but
        // fails to parse gets no entry.
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError) {
                PUBLIC_Debug(QStringLiteral("10002: %1 Json Parse error!").arg(listedPath));
                continue;
            }
            name = doc.object().value(QStringLiteral("Name")).toString();
        }
        ini.setValue(nameKey(j), name);
        // The translator is the file name up to its first dot: "zh-cn.json" gives "zh-cn", which
        // PUBLIC_LoadLanguage turns back into a path.
        ini.setValue(translatorKey(j), info.fileName().section(QLatin1Char('.'), 0, 0));
    }
    ini.sync();
}

void PUBLIC_SelectLanguage()
{
    QSettings ini(languageIni(), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");

    QString type = ini.value(kTypeKey).toString();
    if (type.isEmpty())
        type = PUBLIC_LanguageCodeForId(SystemLocale::languageId());

    // Stops at the first empty name: reaching it means no entry matched, and "zh-cn" is then saved
    // whether or not it is listed.
    for (int i = 0;; ++i) {
        if (readUtf8(ini, nameKey(i)).isEmpty()) {
            ini.setValue(kTypeKey, QStringLiteral("zh-cn"));
            ini.sync();
            PUBLIC_Debug(QStringLiteral("10001: The language file does not exist!"));
            return;
        }
        if (ini.value(translatorKey(i)).toString() == type) {
            ini.setValue(kTypeKey, type);
            ini.sync();
            return;
        }
    }
}

void PUBLIC_LoadLanguage()
{
    QSettings ini(languageIni(), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const QString type = ini.value(kTypeKey).toString();
    if (type.isEmpty()) {
        PUBLIC_Debug(QStringLiteral("10001: The language type does not exist!"));
        return;
    }
    QFile file(languageDir() + QLatin1Char('/') + type + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // On a parse error the previous catalogue, if any, stays in place.
    if (error.error == QJsonParseError::NoError)
        gLanguageJson = doc.object();
}

QString PUBLIC_Translate(const QString& key)
{
    // For "Tips.LoginTips" the group is gLanguageJson["Tips"] and the text is its "LoginTips";
    // with more dots only the first and last parts count. A missing group or a key without a dot
    // returns the whole key, and a missing text returns just "LoginTips".
    if (gLanguageJson.isEmpty())
        return key;
    const QStringList parts = key.split(QLatin1Char('.'));
    const QJsonObject group = gLanguageJson.value(parts.first()).toObject();
    if (group.isEmpty())
        return key;
    if (parts.size() == 1)
        return key;
    const QJsonValue text = group.value(parts.last());
    return text.isString() ? text.toString() : parts.last();
}

#include "stationsettings.h"

#include <QDebug>
#include <QSettings>
#include <QStringList>

namespace {
using S = StationSettings;

const std::array<S::Flag, 11> kAutoTestFlags = {{
    {"AutoTest/IrLightTest", &S::irLightTest},
    {"AutoTest/WarmLightTest", &S::warmLightTest},
    {"AutoTest/IRCutNightTest", &S::irCutNightTest},
    {"AutoTest/IRCutDayTest", &S::irCutDayTest},
    {"AutoTest/HornTest", &S::hornTest},
    {"AutoTest/MicTest", &S::micTest},
    {"AutoTest/WifiTest", &S::wifiTest},
    {"AutoTest/4GTest", &S::fourGTest},
    {"AutoTest/PTZTest", &S::ptzTest},
    {"AutoTest/PrintTest", &S::printTest},
    {"AutoTest/RestoreTest", &S::restoreTest},
}};

const S::Flag kShowPtzMenu = {"FullScreen/ShowPtzMenu", &S::showPtzMenu};
const S::Flag kRestoreConfirm = {"AutoTestOther/RestoreConfirm", &S::restoreConfirm};

std::array<S::Flag, 13> all_flags()
{
    std::array<S::Flag, 13> flags{};
    flags.front() = kShowPtzMenu;
    for (size_t i = 0; i < kAutoTestFlags.size(); ++i)
        flags[i + 1] = kAutoTestFlags[i];
    flags.back() = kRestoreConfirm;
    return flags;
}

const QString kLanguageTypeKey = QStringLiteral("Language/LanguageType");
const QString kRecordsDatabaseKey = QStringLiteral("Records/Database");
const QString kRecordsStationKey = QStringLiteral("Records/Station");

// Names are read the way start-up reads them when it builds the list: as
// bytes decoded as UTF-8.
QString read_utf8(const QSettings& ini, const QString& key)
{
    return QString::fromUtf8(ini.value(key).toByteArray());
}

bool sync_status(QSettings& ini)
{
    ini.sync();
    return ini.status() == QSettings::NoError;
}
} // namespace

const std::array<StationSettings::Flag, 13>& StationSettings::flags()
{
    static const std::array<Flag, 13> flags = all_flags();
    return flags;
}

const std::array<StationSettings::Flag, 11>& StationSettings::auto_test_flags()
{
    return kAutoTestFlags;
}

void StationSettings::read(const QString& path, Defaults defaults)
{
    StationSettings values;
    values.showPtzMenu = defaults == Defaults::Dialog;
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    for (const Flag& flag : flags()) {
        bool& value = values.*flag.member;
        const QVariant stored = ini.value(QLatin1String(flag.key));
        if (!stored.isValid())
            continue;
        // The toolkit's own conversion takes any text but "false" and "0" as
        // true: a hand-written RestoreTest=no would restore every camera.
        // A value with a comma comes back as a list; it is no switch either.
        const QString text =
            stored.type() == QVariant::StringList ? stored.toStringList().join(QLatin1Char(',')) : stored.toString();
        bool ok = false;
        const bool parsed = parse_switch(text, &ok);
        if (ok)
            value = parsed;
        else
            qWarning().noquote().nospace()
                << path << ": " << flag.key << "=\"" << text
                << "\" is not a switch (true/false, 1/0, yes/no, on/off); taken as " << (value ? "true" : "false");
    }
    // A URL holds ':' and '/', which QSettings keeps as they are; a comma would make a list.
    const auto text_of = [&ini](const QString& key) {
        const QVariant stored = ini.value(key);
        return (stored.type() == QVariant::StringList ? stored.toStringList().join(QLatin1Char(','))
                                                      : stored.toString())
            .trimmed();
    };
    values.recordsDatabase = text_of(kRecordsDatabaseKey);
    values.recordsStation = text_of(kRecordsStationKey);
    *this = values;
}

bool StationSettings::parse_switch(const QString& text, bool* ok)
{
    static const char* const kOn[] = {"true", "1", "yes", "on"};
    static const char* const kOff[] = {"false", "0", "no", "off"};
    const QString word = text.trimmed();
    *ok = true;
    for (const char* on : kOn) {
        if (word.compare(QLatin1String(on), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* off : kOff) {
        if (word.compare(QLatin1String(off), Qt::CaseInsensitive) == 0)
            return false;
    }
    *ok = false;
    return false;
}

bool StationSettings::write(const QString& path) const
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    for (const Flag& flag : flags())
        ini.setValue(QLatin1String(flag.key), this->*flag.member);
    return sync_status(ini);
}

bool StationSettings::write_auto_test(const QString& path) const
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    for (const Flag& flag : kAutoTestFlags)
        ini.setValue(QLatin1String(flag.key), this->*flag.member);
    return sync_status(ini);
}

bool StationSettings::write_records(const QString& path) const
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    ini.setValue(kRecordsDatabaseKey, recordsDatabase);
    ini.setValue(kRecordsStationKey, recordsStation);
    return sync_status(ini);
}

QList<StationSettings::Language> StationSettings::read_languages(const QString& path)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    QList<Language> languages;
    for (int i = 0;; ++i) {
        const QString name = read_utf8(ini, QStringLiteral("Language%1/name").arg(i));
        if (name.isEmpty())
            break;
        languages.append({name, ini.value(QStringLiteral("Language%1/translator").arg(i)).toString()});
    }
    return languages;
}

QString StationSettings::read_language_type(const QString& path)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value(kLanguageTypeKey, QStringLiteral("zh-cn")).toString();
}

bool StationSettings::write_language_type(const QString& code, const QString& path)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    ini.setValue(kLanguageTypeKey, code);
    return sync_status(ini);
}

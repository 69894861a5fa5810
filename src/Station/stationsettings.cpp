#include "stationsettings.h"

#include <QSettings>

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
        value = ini.value(QLatin1String(flag.key), value).toBool();
    }
    *this = values;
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

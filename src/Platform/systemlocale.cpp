/*
 * Maps a POSIX locale name to a Windows language identifier by table lookup. An exact language and
 * territory match wins; otherwise the first table entry of the same language is used, otherwise
 * the English fallback. languageId reads the locale from the environment and hands it to that
 * lookup.
 */
#include "systemlocale.h"

namespace {
struct LocaleId
{
    const char* name;
    quint16 id;
};

// The first entry of each language is its primary territory.
constexpr LocaleId kLocaleIds[] = {
    {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404}, {"en_US", 0x0409},
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"cs_CZ", 0x0405},
    {"da_DK", 0x0406}, {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407},
    {"el_GR", 0x0408}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_AR", 0x2C0A}, {"es_PR", 0x500A}, {"es_US", 0x540A},
    {"fi_FI", 0x040B}, {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C},
    {"he_IL", 0x040D}, {"hu_HU", 0x040E}, {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412},
    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"nb_NO", 0x0414}, {"nn_NO", 0x0814}, {"pl_PL", 0x0415}, {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"ru_RU", 0x0419}, {"sv_SE", 0x041D}, {"sv_FI", 0x081D}, {"tr_TR", 0x041F}, {"sl_SI", 0x0424},
    {"uk_UA", 0x0422}, {"th_TH", 0x041E}, {"vi_VN", 0x042A}, {"ar_SA", 0x0401}, {"ro_RO", 0x0418}, {"sk_SK", 0x041B},
    {"bg_BG", 0x0402},
};

constexpr quint16 kEnglishUs = 0x0409;
} // namespace

quint16 SystemLocale::languageIdForLocale(const QString& localeName)
{
    // language[_territory][.codeset][@modifier]
    QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // After the codeset and modifier are cut, "de_AT.UTF-8@euro" is "de_AT"; a dash is taken as an
    // underscore, so "en-us" becomes "en_us".
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return kEnglishUs;

    // Case is normalised for the compare: "en_us" gives language "en" and territory "US", matching
    // the entry "en_US".
    const QString language = name.section(QLatin1Char('_'), 0, 0).toLower();
    const QString territory = name.section(QLatin1Char('_'), 1, 1).toUpper();
    const QString full = territory.isEmpty() ? QString() : language + QLatin1Char('_') + territory;

    quint16 primary = 0;
    for (const LocaleId& entry : kLocaleIds) {
        const QLatin1String entryName(entry.name);
        if (!full.isEmpty() && entryName == full)
            return entry.id;
        // The loop goes on after a primary is found, since an exact match may sit later in the
        // table. "de_BE" has no entry and gets the de_DE one, and "pt" alone gets pt_BR, the first
        // pt entry.
        if (!primary && QString(entryName).section(QLatin1Char('_'), 0, 0) == language)
            primary = entry.id;
    }
    return primary ? primary : kEnglishUs;
}

quint16 SystemLocale::languageId()
{
    // An empty variable counts as unset and the next one is tried; when all are empty the English
    // fallback is returned.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return languageIdForLocale(value);
    }
    return kEnglishUs;
}

/*
 * Describes one simulated camera's identity and firmware as its discovery, HTTP and RTSP sides
 * report them, and converts its two enums to and from option text. The effective* and packed*
 * accessors turn the stored fields into the values that are actually sent, so the old-firmware
 * switch takes precedence over versionForm and major.
 */
#include "simcamera.h"

namespace {

constexpr char kDefaultUser[] = "(null)";
constexpr char kDefaultPassword[] = "qkTRwmNXbpEa";

} // namespace

// An empty user falls back to the fixed default name, so digest authentication always has a user
// name to check.
QString SimCamera::digestUser() const
{
    return user.isEmpty() ? QLatin1String(kDefaultUser) : user;
}

QString SimCamera::digestPassword() const
{
    // The test is on user, not on password: a camera with no user takes the default password
    // whatever its own password field holds.
    return user.isEmpty() ? QLatin1String(kDefaultPassword) : password;
}

// oldFirmware wins over the configured form, so such a camera always replies in the numeric form.
SimCamera::VersionForm SimCamera::effectiveVersionForm() const
{
    return oldFirmware ? VersionForm::Numeric : versionForm;
}

int SimCamera::effectiveMajor() const
{
    return oldFirmware ? 3 : major;
}

// Major goes in the high 16 bits and minor in the low 16 bits; with major 4 and minor 2 this gives
// 0x00040002.
uint32_t SimCamera::packedVersion() const
{
    return (uint32_t(effectiveMajor() & 0xffff) << 16) | uint32_t(minor & 0xffff);
}

// Year takes bits 16 to 31, month bits 8 to 15 and day bits 0 to 7; 2024-01-10 gives 0x07E8010A.
uint32_t SimCamera::packedDate() const
{
    return (uint32_t(date.year() & 0xffff) << 16) | (uint32_t(date.month()) << 8) | uint32_t(date.day());
}

// Matching ignores case. On unknown text it returns false and leaves *form unchanged.
bool SimCamera::parseVersionForm(const QString& text, VersionForm* form)
{
    const QString t = text.toLower();
    if (t == QLatin1String("brel"))
        *form = VersionForm::Brel;
    else if (t == QLatin1String("brel-only"))
        *form = VersionForm::BrelOnly;
    else if (t == QLatin1String("numeric"))
        *form = VersionForm::Numeric;
    else if (t == QLatin1String("text"))
        *form = VersionForm::Text;
    else if (t == QLatin1String("none"))
        *form = VersionForm::None;
    else
        return false;
    return true;
}

QString SimCamera::versionFormName(VersionForm form)
{
    switch (form) {
    case VersionForm::Brel:
        return QStringLiteral("brel");
    case VersionForm::BrelOnly:
        return QStringLiteral("brel-only");
    case VersionForm::Numeric:
        return QStringLiteral("numeric");
    case VersionForm::Text:
        return QStringLiteral("text");
    case VersionForm::None:
        return QStringLiteral("none");
    }
    return QString();
}

bool SimCamera::parseNetBlock(const QString& text, NetBlock* block)
{
    const QString t = text.toLower();
    if (t == QLatin1String("eth0"))
        *block = NetBlock::Eth0;
    else if (t == QLatin1String("wifi"))
        *block = NetBlock::Wifi;
    else if (t == QLatin1String("both"))
        *block = NetBlock::Both;
    else if (t == QLatin1String("none"))
        *block = NetBlock::None;
    else
        return false;
    return true;
}

// "WIFI" and "Eth0" are not all lower case, but parseNetBlock lower-cases its input, so every name
// returned here parses back to the same block.
QString SimCamera::netBlockName(NetBlock block)
{
    switch (block) {
    case NetBlock::Eth0:
        return QStringLiteral("Eth0");
    case NetBlock::Wifi:
        return QStringLiteral("WIFI");
    case NetBlock::Both:
        return QStringLiteral("both");
    case NetBlock::None:
        return QStringLiteral("none");
    }
    return QString();
}

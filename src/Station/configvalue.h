#pragma once

#include <QJsonValue>

// Reading camera configuration values the way cameras write them.
class ConfigValue
{
public:
    // Cameras send switches as numbers or as JSON booleans; anything but a
    // true or a non-zero number is off.
    static bool flag(const QJsonValue& value);
};

/*
 * Decodes a camera switch: true, or any non-zero number, is on.
 */
#include "configvalue.h"

bool ConfigValue::flag(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() != 0.0;
}

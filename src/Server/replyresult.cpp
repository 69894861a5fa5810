/*
 * Reads a reply's numeric "Result" as an int, truncating toward zero and clamping to the int
 * range.
 */
#include "replyresult.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

int ReplyResult::code(const QJsonObject& reply)
{
    const QJsonValue result = reply.value(QStringLiteral("Result"));
    if (!result.isDouble())
        return 0;
    const double value = std::trunc(result.toDouble());
    // For example, 3e9 returns INT_MAX and -2.7 returns -2.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

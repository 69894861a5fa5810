#pragma once

#include <QJsonObject>

// A camera's "Result" code in a reply. 0 is success; a missing or non-numeric
// "Result" counts as 0, as cameras that leave it out on success expect. A
// number is truncated and clamped to an int, so 1e10 or 0.5e10 never wraps or
// falls back to 0 and passes as success.
class ReplyResult
{
public:
    static int code(const QJsonObject& reply);
    // Transport status 0 and "Result" 0.
    static bool ok(int status, const QJsonObject& reply) { return status == 0 && code(reply) == 0; }
};

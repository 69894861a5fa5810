#pragma once

#include "replyresult.h"

#include <QJsonObject>

#include <functional>

// What a device command hands back: status 0 success, 1 no valid answer, any
// other value the camera's "Result" code; and the reply object.
using CommandCallback = std::function<void(int status, QJsonObject reply)>;

// The two ways a command turns the transport's outcome into a status.
class CommandResult
{
public:
    // Transport success becomes the reply's "Result" code, read as every other
    // reader of it does (0 when absent or not a number; clamped, never wrapped).
    static CommandCallback device_result(CommandCallback callback)
    {
        return [callback = std::move(callback)](int status, QJsonObject reply) {
            if (status == 0)
                status = ReplyResult::code(reply);
            if (callback)
                callback(status, reply);
        };
    }

    // The transport status as it is; the caller judges the reply itself.
    static CommandCallback transport_result(CommandCallback callback)
    {
        return [callback = std::move(callback)](int status, QJsonObject reply) {
            if (callback)
                callback(status, reply);
        };
    }
};

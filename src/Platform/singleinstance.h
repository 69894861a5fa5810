#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <sys/types.h>

// A named, process-lifetime lock per user: the first process of a user that
// takes it keeps it until it ends, and the kernel drops it when the process dies
// (also on SIGKILL), so a crashed copy never blocks the next start. Another user
// on the same PC has a lock of their own.
//
// A lock file held with flock() is used rather than an abstract socket because
// abstract sockets are private to a network namespace: a copy started inside a
// test namespace would not see one running outside it.
class SingleInstance
{
public:
    // Takes the lock named `name`. Returns false when another process of this
    // user holds it. On success the lock is held until the process ends (the
    // descriptor is kept open on purpose).
    static bool acquire(const QString& name);

    // The lock file of this process's user; empty when no private folder for it exists.
    static QString lockFilePath(const QString& name);
    // Where user `uid` keeps its lock files: $LINESTATION_LOCK_DIR when set,
    // else $XDG_RUNTIME_DIR when absolute, else /tmp/linestation-<uid>.
    static QString lockDir(uid_t uid, const QProcessEnvironment& env);
};

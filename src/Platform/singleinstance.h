#pragma once

#include <QString>

// A named, process-lifetime lock: the first process that takes it keeps it until
// it ends, and the kernel drops it when the process dies (also on SIGKILL), so a
// crashed copy never blocks the next start.
//
// A lock file held with flock() is used rather than an abstract socket because
// abstract sockets are private to a network namespace: a copy started inside a
// test namespace would not see one running outside it.
class SingleInstance
{
public:
    // Takes the lock named `name`. Returns false when another process holds it.
    // On success the lock is held until the process ends (the descriptor is kept
    // open on purpose). The lock file lives in $LINESTATION_LOCK_DIR, else /tmp.
    static bool acquire(const QString& name);

    static QString lockFilePath(const QString& name);
};

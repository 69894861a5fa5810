#include "singleinstance.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString SingleInstance::lockFilePath(const QString& name)
{
    QString dir = qEnvironmentVariable("LINESTATION_LOCK_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/tmp");
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool SingleInstance::acquire(const QString& name)
{
    const QByteArray path = QFile::encodeName(lockFilePath(name));
    // Any user must be able to open a lock file another user created, so it is
    // world-writable; a read-only descriptor still takes an flock().
    const mode_t oldMask = ::umask(0);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ::umask(oldMask);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // no lock can be taken at all: do not refuse to start

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Kept open for the life of the process; the kernel releases it at exit.
    return true;
}

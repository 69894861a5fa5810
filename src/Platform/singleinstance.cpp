#include "singleinstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString shared_tmp_dir(uid_t uid)
{
    return QStringLiteral("/tmp/linestation-%1").arg(uid);
}

// The folder must be this user's alone: in a folder others may write, another
// user could hold or replace the lock file and keep this user's copy from
// starting.
bool is_private_dir(const QByteArray& path, bool requireNoOthers)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return !requireNoOthers || (st.st_mode & 077) == 0;
}

// /tmp is shared by every user: the folder is made with mode 0700, and one
// found there is used only when it is a real folder of this user's alone.
bool make_private_tmp_dir(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return is_private_dir(path, true);
}

QString usable_lock_dir()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const uid_t uid = ::geteuid();
    const QString dir = SingleInstance::lockDir(uid, env);
    if (qEnvironmentVariableIsSet("LINESTATION_LOCK_DIR"))
        return dir;
    const QByteArray native = QFile::encodeName(dir);
    if (dir != shared_tmp_dir(uid) && is_private_dir(native, false))
        return dir;
    // No runtime folder of this user's (unset, or one inherited through su).
    const QString fallback = shared_tmp_dir(uid);
    return make_private_tmp_dir(QFile::encodeName(fallback)) ? fallback : QString();
}
} // namespace

QString SingleInstance::lockDir(uid_t uid, const QProcessEnvironment& env)
{
    const QString forced = env.value(QStringLiteral("LINESTATION_LOCK_DIR"));
    if (!forced.isEmpty())
        return forced;
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime);
    return shared_tmp_dir(uid);
}

QString SingleInstance::lockFilePath(const QString& name)
{
    const QString dir = usable_lock_dir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool SingleInstance::acquire(const QString& name)
{
    const QString file = lockFilePath(name);
    if (file.isEmpty())
        return true; // no lock can be taken at all: do not refuse to start
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Kept open for the life of the process; the kernel releases it at exit.
    return true;
}

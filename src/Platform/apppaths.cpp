/*
 * Decides where the tool reads and writes files. resolve() turns the executable's folder, its
 * writability and the environment into a Folders value; prepare() creates the per-user folders and
 * seeds default settings; use() stores the result in one process-wide copy that every accessor
 * reads. init() runs the three in that order for the live process, while tests can call resolve()
 * and use() with inputs of their own. Until use() runs, the accessors return the Folders member
 * defaults.
 */
#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Written once by init() on the main thread before any other thread starts,
// read-only afterwards.
AppPaths::Folders gFolders;

const QString kAppName = QStringLiteral("linestation");

QString home_dir(const QProcessEnvironment& env)
{
    // HOME first, then the password entry of the real user id, then / when neither yields a
    // folder.
    const QString home = env.value(QStringLiteral("HOME"));
    if (!home.isEmpty())
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()))
        return QFile::decodeName(pw->pw_dir);
    return QStringLiteral("/");
}

// A base directory variable counts only when set to an absolute path; a
// relative value is invalid and ignored, as the XDG rules say.
QString xdg_dir(const QProcessEnvironment& env, const char* name, const QString& fallback)
{
    // Example: XDG_CONFIG_HOME=cfg is relative, so the result is $HOME/.config; a value of /x//y/
    // is cleaned to /x/y.
    const QString value = env.value(QString::fromLatin1(name));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(home_dir(env) + QLatin1Char('/') + fallback);
}

bool make_private_dir(const QString& path)
{
    // An existing folder keeps its mode; only a folder made here is narrowed to 0700.
    if (QFileInfo(path).isDir())
        return true;
    // mkpath also makes missing parents, but only the last folder is given owner-only access.
    if (!QDir().mkpath(path))
        return false;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}
} // namespace

AppPaths::Folders AppPaths::resolve(const QString& exeDir, bool exeDirWritable, const QProcessEnvironment& env)
{
    const QString exe = QDir::cleanPath(exeDir);
    // Case and surrounding spaces are ignored, so " Portable " forces the portable layout; any
    // other value keeps the detected one.
    const QString forced = env.value(QStringLiteral("LINESTATION_LAYOUT")).trimmed().toLower();
    // Portable is detected only when the executable's folder is writable and has a config folder
    // beside the executable.
    bool portable = exeDirWritable && QFileInfo(exe + QStringLiteral("/config")).isDir();
    if (forced == QLatin1String("portable"))
        portable = true;
    else if (forced == QLatin1String("installed"))
        portable = false;

    Folders f;
    if (portable) {
        f.layout = Layout::Portable;
        f.config = exe + QStringLiteral("/config");
        // State is the executable's folder itself, so error_file() puts error.txt beside the
        // executable.
        f.state = exe;
        f.log = exe + QStringLiteral("/log");
        f.data = exe;
        f.records = exe + QStringLiteral("/records");
        f.resource = exe;
        f.library = exe;
        // No shared defaults in the portable layout, so prepare() has nothing to copy.
        f.sharedConfig.clear();
        return f;
    }
    f.layout = Layout::Installed;
    f.config = xdg_dir(env, "XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + kAppName;
    f.state = xdg_dir(env, "XDG_STATE_HOME", QStringLiteral(".local/state")) + QLatin1Char('/') + kAppName;
    f.log = f.state + QStringLiteral("/log");
    f.data = xdg_dir(env, "XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + kAppName;
    f.records = f.data + QStringLiteral("/records");
    // cleanPath folds the "..": an executable in /usr/bin gives /usr/share/linestation and
    // /usr/lib/linestation.
    f.resource = QDir::cleanPath(exe + QStringLiteral("/../share/") + kAppName);
    f.library = QDir::cleanPath(exe + QStringLiteral("/../lib/") + kAppName);
    f.sharedConfig = f.resource + QStringLiteral("/config");
    return f;
}

bool AppPaths::prepare(const Folders& folders)
{
    if (folders.layout == Layout::Portable)
        return true; // the folder is the user's own; the tool makes what it needs as it goes
    bool ok = true;
    // The log folder is left to the log thread, which notes that it made it.
    for (const QString& dir : {folders.config, folders.state, folders.data, folders.records})
        ok = make_private_dir(dir) && ok;
    if (folders.sharedConfig.isEmpty())
        return ok;
    const QDir shared(folders.sharedConfig);
    for (const QString& name : shared.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString target = folders.config + QLatin1Char('/') + name;
        // A dangling symlink reads as missing to exists(), so it is checked on its own and left
        // untouched.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        // The copy must be the user's to edit, not read-only like its source.
        if (QFile::copy(shared.filePath(name), target))
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return ok;
}

void AppPaths::use(const Folders& folders)
{
    gFolders = folders;
}

AppPaths::Folders AppPaths::resolve_for_process()
{
    const QString exeDir = executableDir();
    // access() asks whether this process's real user may write there, not merely what the mode
    // bits show.
    const bool writable = ::access(QFile::encodeName(exeDir).constData(), W_OK) == 0;
    return resolve(exeDir, writable, QProcessEnvironment::systemEnvironment());
}

void AppPaths::init()
{
    const Folders folders = resolve_for_process();
    // The result of prepare() is not looked at; the folders are used even if one could not be
    // made.
    prepare(folders);
    use(folders);
}

AppPaths::Layout AppPaths::layout()
{
    return gFolders.layout;
}

QString AppPaths::config_dir()
{
    return gFolders.config;
}

QString AppPaths::state_dir()
{
    return gFolders.state;
}

QString AppPaths::log_dir()
{
    return gFolders.log;
}

QString AppPaths::data_dir()
{
    return gFolders.data;
}

QString AppPaths::records_dir()
{
    return gFolders.records;
}

QString AppPaths::resource_dir()
{
    return gFolders.resource;
}

QString AppPaths::library_dir()
{
    // The empty default, in place until init() runs, falls back to the executable's folder on each
    // call.
    return gFolders.library.isEmpty() ? executableDir() : gFolders.library;
}

QString AppPaths::config_file(const QString& name)
{
    return gFolders.config + QLatin1Char('/') + name;
}

QString AppPaths::resource_file(const QString& relative)
{
    return gFolders.resource + QLatin1Char('/') + relative;
}

QString AppPaths::error_file()
{
    return gFolders.state + QStringLiteral("/error.txt");
}

QString AppPaths::executableDir()
{
    // canonicalFilePath resolves the /proc/self/exe link to the real executable, so starting it
    // through a symlink does not move the folders.
    const QFileInfo exe(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    return exe.absolutePath();
}

void AppPaths::useBundledFontConfig()
{
    useBundledFontConfig(resource_dir());
}

void AppPaths::useBundledFontConfig(const QString& resourceDir)
{
    // Only whether the variable is set is checked, so a value the user gave, even an empty one, is
    // kept.
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return;
    const QString conf = resourceDir + QStringLiteral("/Resources/fonts/fonts.conf");
    // Set only when the bundled file exists, made absolute so a relative resource folder still
    // points right after the working directory changes.
    if (QFileInfo::exists(conf))
        ::setenv("FONTCONFIG_FILE", QFileInfo(conf).absoluteFilePath().toLocal8Bit().constData(), 1);
}

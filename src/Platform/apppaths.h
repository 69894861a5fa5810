#pragma once

#include <QProcessEnvironment>
#include <QString>

// The one place that decides where the tool keeps its files.
//
// Portable layout: the executable's folder is writable and holds config/ (a build
// folder, or a folder someone unpacked). Everything lives beside the executable.
//
// Installed layout (any other folder, e.g. /usr/bin): per-user folders after the
// XDG base directory rules, read-only run-time data from <exe dir>/../share/linestation:
//   settings   $XDG_CONFIG_HOME/linestation     (~/.config/linestation)
//   logs       $XDG_STATE_HOME/linestation/log  (~/.local/state/linestation/log)
//   data       $XDG_DATA_HOME/linestation       (~/.local/share/linestation, records in records/)
//
// LINESTATION_LAYOUT=portable or =installed forces a layout (tests, a service
// account, a shared station folder).
//
// Until init() has run, every path is the portable one relative to the working
// directory, which is what code and tests that never start the tool expect.
class AppPaths
{
public:
    enum class Layout
    {
        Portable,
        Installed
    };

    struct Folders
    {
        Layout layout = Layout::Portable;
        QString config = QStringLiteral("./config");
        QString state = QStringLiteral(".");
        QString log = QStringLiteral("./log");
        QString data = QStringLiteral(".");
        QString records = QStringLiteral("./records");
        QString resource = QStringLiteral(".");
        QString library; // empty: the executable's folder
        // Shipped default settings, copied into config on first start (installed only).
        QString sharedConfig;
    };

    // The pure decision, without touching the running process: exeDir is the
    // executable's folder, exeDirWritable whether this user may write in it.
    static Folders resolve(const QString& exeDir, bool exeDirWritable, const QProcessEnvironment& env);

    // resolve() for this process: its executable, its user, its environment.
    static Folders resolve_for_process();

    // Decides the folders of this process once, creates the user's folders and
    // copies missing default settings. Call before anything reads a file.
    static void init();
    // Makes `folders` the process's folders (init() and tests).
    static void use(const Folders& folders);
    // Creates the folders the tool writes in and copies each shipped default
    // settings file the user does not have yet; an existing file is never
    // overwritten. Returns false when a folder could not be made.
    static bool prepare(const Folders& folders);

    static Layout layout();
    static QString config_dir();
    static QString state_dir();
    static QString log_dir();
    static QString data_dir();
    static QString records_dir();
    // Root of language/, qss/ and Resources/.
    static QString resource_dir();
    // The label printer libraries loaded at run time.
    static QString library_dir();
    static QString config_file(const QString& name);
    static QString resource_file(const QString& relative);
    static QString error_file();

    static QString executableDir();

    // Points fontconfig at the configuration shipped with the tool, which maps the
    // Windows family names it asks for ("Microsoft YaHei", "SimHei") to an
    // installed CJK font. Must run before the first font is used; a value the
    // user already set in FONTCONFIG_FILE is left alone.
    static void useBundledFontConfig();
    // The same from the folder holding Resources/ (the source tree, in tests).
    static void useBundledFontConfig(const QString& resourceDir);
};

#pragma once

#include "apppaths.h"

#include <QList>
#include <QString>

#include <array>

// The tool's own settings in ./config/config.ini: the full-screen PTZ panel,
// the items of the automatic run and the restore confirmation, plus the
// language choice kept in ./config/language.ini. Paths are relative to the
// working folder, which the tool makes its executable's folder at start-up.
class StationSettings
{
public:
    // Missing keys take the defaults of whoever reads them. The window treats a
    // missing ShowPtzMenu as off while the settings dialog shows it ticked, so
    // saving that dialog unchanged switches the panel on.
    enum class Defaults
    {
        Window,
        Dialog,
    };

    // One flag and the key it is stored under.
    struct Flag
    {
        const char* key;
        bool StationSettings::*member;
    };

    // One entry of the language list: display name and code (the base name of
    // its catalogue file).
    struct Language
    {
        QString name;
        QString code;
    };

    bool showPtzMenu = false; // FullScreen/ShowPtzMenu
    // AutoTest/...: the items of the automatic run.
    bool irLightTest = false;    // IrLightTest: fill light
    bool warmLightTest = false;  // WarmLightTest: alarm light
    bool irCutNightTest = false; // IRCutNightTest
    bool irCutDayTest = false;   // IRCutDayTest
    bool hornTest = false;       // HornTest: loudspeaker
    bool micTest = false;        // MicTest
    bool wifiTest = false;       // WifiTest
    bool fourGTest = false;      // 4GTest: 4G/5G modem
    bool ptzTest = false;        // PTZTest
    bool printTest = false;      // PrintTest: label print
    bool restoreTest = false;    // RestoreTest
    bool restoreConfirm = true;  // AutoTestOther/RestoreConfirm: ask before restoring
    // Records/Database: where results are kept. Empty: the station's own
    // SQLite file (records_path()); a file path; or a line's PostgreSQL
    // database as postgresql://user:password@host:port/name.
    QString recordsDatabase;
    // Records/Station: the station's name in its records; empty: the host name.
    QString recordsStation;

    static QString default_path() { return AppPaths::config_file(QStringLiteral("config.ini")); }
    static QString language_path() { return AppPaths::config_file(QStringLiteral("language.ini")); }
    // The station's own records database and the folder of what it could not write.
    static QString records_folder() { return AppPaths::records_dir(); }
    static QString records_path() { return AppPaths::records_dir() + QStringLiteral("/records.sqlite"); }

    // All thirteen flags: ShowPtzMenu, the eleven items in the order the
    // automatic run consults them, RestoreConfirm.
    static const std::array<Flag, 13>& flags();
    // The eleven AutoTest items, in run order.
    static const std::array<Flag, 11>& auto_test_flags();

    // Every flag from the file, missing keys (or a missing file) giving the
    // defaults of the reader. Only reads: a missing file is not created. A
    // value that is not a switch (parse_switch) also gives the default, and a
    // warning naming the key and the value.
    void read(const QString& path = default_path(), Defaults defaults = Defaults::Window);
    // A hand-edited switch: true/false, 1/0, yes/no, on/off in any case, blanks
    // around ignored. *ok is false for any other text (the value is then false).
    static bool parse_switch(const QString& text, bool* ok);

    // Writes all thirteen keys; false when the file could not be written.
    bool write(const QString& path = default_path()) const;
    // Writes the eleven AutoTest keys only and leaves the others as they are.
    bool write_auto_test(const QString& path = default_path()) const;
    // Writes the two Records keys only and leaves the others as they are.
    bool write_records(const QString& path = default_path()) const;

    // Language0, Language1, ... up to the first section without a name; a
    // section after a gap is not seen.
    static QList<Language> read_languages(const QString& path = language_path());
    // Language/LanguageType, "zh-cn" when missing.
    static QString read_language_type(const QString& path = language_path());
    // Takes effect at the next start: the catalogue is loaded only then.
    static bool write_language_type(const QString& code, const QString& path = language_path());
};

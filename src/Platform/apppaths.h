#pragma once

#include <QString>

// Where the running executable lives, known before any application object exists.
class AppPaths
{
public:
    static QString executableDir();

    // Points fontconfig at the configuration shipped beside the executable, which
    // maps the Windows family names the tool asks for ("Microsoft YaHei", "SimHei")
    // to an installed CJK font. Must run before the first font is used; a value the
    // user already set in FONTCONFIG_FILE is left alone.
    static void useBundledFontConfig(const QString& exeDir);
};

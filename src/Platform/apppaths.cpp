#include "apppaths.h"

#include <QFileInfo>

#include <cstdlib>

QString AppPaths::executableDir()
{
    const QFileInfo exe(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    return exe.absolutePath();
}

void AppPaths::useBundledFontConfig(const QString& exeDir)
{
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return;
    const QString conf = exeDir + QStringLiteral("/Resources/fonts/fonts.conf");
    if (QFileInfo::exists(conf))
        ::setenv("FONTCONFIG_FILE", QFileInfo(conf).absoluteFilePath().toLocal8Bit().constData(), 1);
}

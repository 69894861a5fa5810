#pragma once

#include <QStringList>

// Saving a camera's configuration from a shell, as the window's export buttons do.
class CliExport
{
public:
    // export IP (--tgz DIR | --update FILE) [login options]
    static int run(const QStringList& args);
};

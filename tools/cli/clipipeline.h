#pragma once

#include <QStringList>

// The batch upgrade pipeline from a shell: every camera that appears is
// re-addressed, upgraded and tested, as the window's pipeline button does.
class CliPipeline
{
public:
    // pipeline [--firmware F] [--config P] [--lock] [--items LIST] [--seconds N]
    //          [--devices N] [--yes] [--language CODE]
    static int run(const QStringList& args);
};

#pragma once

#include <QStringList>

// The line records from a shell: query, day report and export.
class CliRecords
{
public:
    // records query|report|export [options]; exit 0 ok, 1 database or file
    // error, 2 usage error.
    static int run(const QStringList& args);
};

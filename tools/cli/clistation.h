#pragma once

#include "autotestrun.h"

#include <QStringList>

class QCoreApplication;

// The station's commands: what the operator does in the window, from a shell.
class CliStation
{
public:
    // modifyip SERIAL NEWIP [--mask M] [--gateway G] [--seconds N]
    static int run_modifyip(const QStringList& args);
    // autotest IP [--items LIST | --config FILE] [--csv FILE] [--yes] [login options]
    static int run_autotest(const QStringList& args);

    // Items named as "FillLight,Horn,Restore" (case-blind); an unknown name sets *error.
    static AutoTestRun::Selection selection_from_items(const QString& list, QString* error);

    // The catalogue beside the executable, for the texts the commands print.
    static void load_language(const QString& code);
};

#pragma once

#include <QStringList>

class QGuiApplication;

// Start-up shared by the commands that paint (label, overlay text). They run
// before the console application object exists, because drawing needs a GUI
// application; without a display it is an offscreen one.
class CliGuiCommand
{
public:
    // True when the command line, after an optional "--verbose", names `command`.
    static bool is_command(int argc, char* argv[], const char* command);
    // Before the application object: the bundled font mapping, and the
    // offscreen platform when there is no display.
    static void prepare_platform();
    // After it: diagnostics go to standard error (debug lines only with
    // "--verbose"), and the arguments come back for a QCommandLineParser,
    // without "--verbose" and with the command joined to the program name.
    static QStringList take_arguments(const QGuiApplication& app);
};

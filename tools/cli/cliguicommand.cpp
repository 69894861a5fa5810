/*
 * Start-up steps shared by the painting commands, in call order: is_command reads raw argv before
 * any application object exists, prepare_platform adjusts the environment, and take_arguments runs
 * once the QGuiApplication exists. take_arguments installs the message handler, sets gVerbose, and
 * reshapes the argument list.
 */
#include "cliguicommand.h"

#include "apppaths.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {
bool gVerbose = false;

void message_handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Every non-debug message is printed; debug messages appear only with --verbose.
    if (gVerbose || type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}
} // namespace

bool CliGuiCommand::is_command(int argc, char* argv[], const char* command)
{
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--verbose") == 0)
        ++i;
    return i < argc && std::strcmp(argv[i], command) == 0;
}

void CliGuiCommand::prepare_platform()
{
    // The font mapping must be in place before the first font is looked up.
    AppPaths::useBundledFontConfig();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QStringList CliGuiCommand::take_arguments(const QGuiApplication& app)
{
    qInstallMessageHandler(message_handler);
    QStringList args = app.arguments();
    const QString program = args.takeFirst();
    if (args.first() == QLatin1String("--verbose")) {
        gVerbose = true;
        args.removeFirst();
    }
    // The parser treats the first element as the program name, so joining the command to it hides
    // the command from the positional check; e.g. "cli label --sn 1" becomes ["cli label", "--sn",
    // "1"].
    args.first().prepend(program + QLatin1Char(' '));
    return args;
}

/*
 * Starts the station: answers command-line options, works out the folder layout, lets one copy
 * run, builds the application with its logging, language, font and style, then shows the main
 * window until it quits. The portable and installed layouts differ only in when AppPaths::init
 * runs and in the working folder. Teardown order matters: the window is deleted while the log
 * thread still runs, and the earlier message handler is restored before the application object
 * goes.
 */
#include "apppaths.h"
#include "linestation.h"
#include "public_deviceinfo.h"
#include "public_digesthttpinfo.h"
#include "public_log.h"
#include "public_searchdeviceinfo.h"
#include "public_sessionhash.h"
#include "public_socket.h"
#include "public_translate.h"
#include "quitsignals.h"
#include "singleinstance.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QThreadPool>

#include <cstdio>
#include <cstring>

namespace {
const char* const kInstanceName = "XdbjDucpzdm_rarmqyh2m0791501";

void register_meta_types()
{
    qRegisterMetaType<SOCKET>("SOCKET");
    qRegisterMetaType<PUBLIC_DigestHttpInfo>("PUBLIC_DigestHttpInfo");
    qRegisterMetaType<PUBLIC_SessionHash>("PUBLIC_SessionHash");
    qRegisterMetaType<PUBLIC_DeviceInfo>("PUBLIC_DeviceInfo");
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
}

void load_style_sheet(QApplication& app)
{
    QFile qss(AppPaths::resource_file(QStringLiteral("qss/linestation.qss")));
    if (qss.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
        qss.close();
    }
}

// Answers --version and --help before anything else happens. Returns true when
// the process should end.
bool answer_options(int argc, char* argv[])
{
    // The first of these options found wins and any other argument is ignored, so "linestation -x
    // --help" still prints the usage.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("linestation %s\n", LS_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: linestation [--version] [--help]\n"
                        "The production line tool for IP cameras. Settings, logs and records are kept beside\n"
                        "the executable when its folder is writable and holds config/, else in\n"
                        "$XDG_CONFIG_HOME/linestation, $XDG_STATE_HOME/linestation/log and\n"
                        "$XDG_DATA_HOME/linestation. LINESTATION_LAYOUT=portable|installed forces one.\n");
            return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char* argv[])
{
    if (answer_options(argc, argv))
        return 0;

    // A second copy leaves its note in error.txt of the folder it was started
    // from (installed: the user's state folder) and ends quietly.
    const AppPaths::Folders folders = AppPaths::resolve_for_process();
    const bool portable = folders.layout == AppPaths::Layout::Portable;
    // Only the installed layout sets up its folders before the single-instance check; the portable
    // one waits until this copy holds the instance.
    if (!portable)
        AppPaths::init();
    if (!SingleInstance::acquire(QString::fromLatin1(kInstanceName))) {
        // A second copy logs this line and returns 0 without building an application.
        PUBLIC_Debug(QStringLiteral("10003: Program started!"));
        return 0;
    }
    if (portable) {
        AppPaths::init();
        // The working folder is the executable's, as it always was, so a file
        // dialog opens there; no path depends on it.
        QDir::setCurrent(AppPaths::executableDir());
    }

    // Both the font configuration and the two attributes come before the QApplication is
    // constructed, as Qt reads those attributes only at construction.
    AppPaths::useBundledFontConfig();
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    auto* app = new QApplication(argc, argv);
    QuitSignals::install(app);

    // The previous handler is kept so it can be restored once the log thread has stopped.
    gPrevMessageHandler = qInstallMessageHandler(log_message_handler);
    PUBLIC_TakeLogLines();
    PUBLIC_StartLogThread();

    QApplication::setWindowIcon(QIcon(AppPaths::resource_file(QStringLiteral("Resources/icon.png"))));
    {
        // Opening with Truncate empties any note a previous second copy left, so each run starts
        // with an empty error file.
        QFile errorFile(AppPaths::error_file());
        if (errorFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            errorFile.close();
    }
    // These names let the types travel through queued signal connections between threads.
    register_meta_types();

    PUBLIC_InitLanguageList();
    PUBLIC_SelectLanguage();
    PUBLIC_LoadLanguage();

    QFont font;
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    load_style_sheet(*app);

    // aboutToQuit is emitted before exec returns, so every pooled task has finished before the
    // window is deleted below.
    QThreadPool::globalInstance()->setMaxThreadCount(10);
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { QThreadPool::globalInstance()->waitForDone(); });

    auto* window = new LineStation;
    window->showMaximized();
    app->exec();

    // The window's destruction still logs; the log thread writes it all before
    // the process ends.
    delete window;
    // Stopped only after the window's destruction, so its last log lines are still written.
    PUBLIC_StopLogThread();
    qInstallMessageHandler(gPrevMessageHandler);
    delete app;
    return 0;
}

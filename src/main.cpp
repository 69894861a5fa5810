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

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QThreadPool>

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
    QFile qss(QStringLiteral("./qss/linestation.qss"));
    if (qss.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
        qss.close();
    }
}
} // namespace

int main(int argc, char* argv[])
{
    // A second copy leaves its note in error.txt of the folder it was started
    // from and ends quietly.
    if (!SingleInstance::acquire(QString::fromLatin1(kInstanceName))) {
        PUBLIC_Debug(QStringLiteral("10003: Program started!"));
        return 0;
    }

    const QString exeDir = AppPaths::executableDir();
    AppPaths::useBundledFontConfig(exeDir);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    auto* app = new QApplication(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QuitSignals::install(app);

    gPrevMessageHandler = qInstallMessageHandler(log_message_handler);
    PUBLIC_TakeLogLines();
    PUBLIC_StartLogThread();

    QApplication::setWindowIcon(QIcon(QStringLiteral("./Resources/icon.png")));
    {
        QFile errorFile(QStringLiteral("./error.txt"));
        if (errorFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            errorFile.close();
    }
    register_meta_types();

    PUBLIC_InitLanguageList();
    PUBLIC_SelectLanguage();
    PUBLIC_LoadLanguage();

    QFont font;
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    load_style_sheet(*app);

    QThreadPool::globalInstance()->setMaxThreadCount(10);
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { QThreadPool::globalInstance()->waitForDone(); });

    auto* window = new LineStation;
    window->showMaximized();
    app->exec();

    // The window's destruction still logs; the log thread writes it all before
    // the process ends.
    delete window;
    PUBLIC_StopLogThread();
    qInstallMessageHandler(gPrevMessageHandler);
    delete app;
    return 0;
}

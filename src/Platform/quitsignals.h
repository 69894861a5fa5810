#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a normal application quit, so a tool
// stopped from a terminal or a session manager still drains its work and writes
// its last log lines.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; `parent` (usually the application) owns the notifier.
    static void install(QObject* parent);

private:
    explicit QuitSignals(QObject* parent);
    static void handle(int signal);
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
    static int s_fds[2];
};

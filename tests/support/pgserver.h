#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

// A private PostgreSQL server for one test: Debian's initdb into a temporary
// folder, the postgres server on a free TCP port of 127.0.0.1 (and a socket
// in that folder), a role with a password and a database of its own. Run as
// nobody when the test runs as root, since initdb refuses root. Stopped by
// its PID; start() again brings it back on the same data and port.
class PgServer
{
public:
    PgServer();
    // Stops what start() started.
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // The bin folder of the newest PostgreSQL installed; empty when none is.
    static QString binDir();

    // The first call makes the cluster, the role and the database. Every wait is bounded.
    bool start(QString* error);
    // Fast shutdown (SIGINT), SIGKILL when it does not end in time.
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QString user() const { return QStringLiteral("station"); }
    QString password() const { return QStringLiteral("s3cret-Pw"); }
    QString database() const { return QStringLiteral("line"); }
    // postgresql://station:password@127.0.0.1:port/line
    QString url() const { return urlOf(user(), password(), m_port, database()); }
    static QString urlOf(const QString& user, const QString& password, quint16 port, const QString& database);

    // Statements as the superuser over the socket, in database; each row as
    // its fields joined by '|'. The first failure is returned, empty when none.
    QString exec(const QString& database, const QStringList& statements, QStringList* rows = nullptr) const;

    // A port of 127.0.0.1 that nothing listens on (just now).
    static quint16 freePort();

private:
    bool run(const QStringList& command, QString* error, int timeoutMs);
    QStringList asServerUser(const QStringList& command) const;
    QString logTail() const;

    QTemporaryDir m_dir;
    QString m_strBin;
    quint16 m_port = 0;
    bool m_bInitialised = false;
    QProcess* m_process = nullptr;
};

#include "pgserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QUrl>
#include <QVersionNumber>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
const char* const kAdmin = "admin";
// initdb and the first start of a cluster on a loaded machine.
const int kInitMs = 120000;
const int kReadyMs = 60000;
const int kStopMs = 20000;

std::atomic<int> g_nConnection{0};
} // namespace

PgServer::PgServer() : m_strBin(binDir()) {}

PgServer::~PgServer()
{
    stop();
}

QString PgServer::binDir()
{
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        if (!QFile::exists(bin + QStringLiteral("/initdb")) || !QFile::exists(bin + QStringLiteral("/postgres")))
            continue;
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (best.isEmpty() || number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    return best;
}

quint16 PgServer::freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString PgServer::urlOf(const QString& user, const QString& password, quint16 port, const QString& database)
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setPassword(password);
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

QStringList PgServer::asServerUser(const QStringList& command) const
{
    if (::geteuid() != 0)
        return command;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), QStringLiteral("--")} +
           command;
}

bool PgServer::run(const QStringList& command, QString* error, int timeoutMs)
{
    const QStringList full = asServerUser(command);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_dir.path());
    process.start(full.first(), full.mid(1));
    if (!process.waitForStarted(10000)) {
        *error = full.first() + QStringLiteral(": ") + process.errorString();
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        *error = command.first() + QStringLiteral(" did not finish in time");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = command.first() + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

QString PgServer::logTail() const
{
    QFile file(m_dir.filePath(QStringLiteral("server.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll().right(2000));
}

bool PgServer::start(QString* error)
{
    if (isRunning())
        return true;
    if (m_strBin.isEmpty()) {
        *error = QStringLiteral("PostgreSQL is not installed (/usr/lib/postgresql/*/bin)");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    if (!m_bInitialised) {
        m_port = freePort();
        const QString pwfile = m_dir.filePath(QStringLiteral("admin.pw"));
        QFile pw(pwfile);
        if (!pw.open(QIODevice::WriteOnly) || pw.write("admin-pw\n") < 0) {
            *error = QStringLiteral("cannot write ") + pwfile;
            return false;
        }
        pw.close();
        if (::geteuid() == 0 &&
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), m_dir.path()}) != 0) {
            *error = QStringLiteral("chown nobody of the temporary folder failed");
            return false;
        }
        if (!run({m_strBin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                  QLatin1String(kAdmin), QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--auth-local=trust"),
                  QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
                 error, kInitMs))
            return false;
    }
    m_process = new QProcess;
    m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_process->setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_process->setWorkingDirectory(m_dir.path());
    // Only 127.0.0.1 and the folder's socket; no fsync: a test's data need not outlive the machine.
    const QStringList command = asServerUser(
        {m_strBin + QStringLiteral("/postgres"), QStringLiteral("-D"), data, QStringLiteral("-p"),
         QString::number(m_port), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-k"), m_dir.path(),
         QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("max_connections=40"),
         QStringLiteral("-c"), QStringLiteral("shared_buffers=16MB")});
    m_process->start(command.first(), command.mid(1));
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("postgres did not start: ") + m_process->errorString();
        delete m_process;
        m_process = nullptr;
        return false;
    }
    // The postmaster writes "ready" into its PID file once it takes connections.
    QElapsedTimer timer;
    timer.start();
    bool ready = false;
    while (!ready && timer.elapsed() < kReadyMs && m_process->state() == QProcess::Running) {
        QFile pid(data + QStringLiteral("/postmaster.pid"));
        if (pid.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = pid.readAll().split('\n');
            ready = lines.size() > 7 && lines.at(7).trimmed() == "ready";
        }
        if (!ready)
            m_process->waitForFinished(50);
    }
    if (!ready) {
        *error = QStringLiteral("postgres did not become ready: ") + logTail();
        stop();
        return false;
    }
    if (!m_bInitialised) {
        const QString failure = exec(QStringLiteral("postgres"),
                                     {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(user(), password()),
                                      QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(database(), user())});
        if (!failure.isEmpty()) {
            *error = failure;
            stop();
            return false;
        }
        m_bInitialised = true;
    }
    return true;
}

bool PgServer::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void PgServer::stop()
{
    if (!m_process)
        return;
    const qint64 pid = m_process->processId();
    if (m_process->state() != QProcess::NotRunning && pid > 0) {
        ::kill(pid_t(pid), SIGINT);
        if (!m_process->waitForFinished(kStopMs)) {
            ::kill(pid_t(pid), SIGKILL);
            m_process->waitForFinished(5000);
        }
    }
    delete m_process;
    m_process = nullptr;
}

QString PgServer::exec(const QString& database, const QStringList& statements, QStringList* rows) const
{
    const QString name = QStringLiteral("pgserver_%1").arg(++g_nConnection);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(m_dir.path());
        db.setPort(m_port);
        db.setUserName(QLatin1String(kAdmin));
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString& statement : statements) {
                if (!query.exec(statement)) {
                    failure = statement + QStringLiteral(": ") + query.lastError().text();
                    break;
                }
                while (rows && query.isSelect() && query.next()) {
                    QStringList fields;
                    for (int i = 0; i < query.record().count(); ++i)
                        fields.append(query.value(i).toString());
                    rows->append(fields.join(QLatin1Char('|')));
                }
            }
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

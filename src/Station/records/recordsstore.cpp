#include "recordsstore.h"

#include "recordsschema.h"
#include "recordswriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <chrono>

namespace {
std::atomic<quint64> g_nConnection{0};

QString connection_name(const char* role)
{
    return QStringLiteral("ls_records_%1_%2").arg(QLatin1String(role)).arg(++g_nConnection);
}
} // namespace

RecordsStore::RecordsStore(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<RecordsStore::State>("RecordsStore::State");
    qRegisterMetaType<LineRecord>("LineRecord");
}

RecordsStore::~RecordsStore()
{
    close();
}

QString RecordsStore::fallback_path() const
{
    return m_strFallbackFolder.isEmpty() ? QString() : QDir(m_strFallbackFolder).filePath(kFallbackFileName);
}

void RecordsStore::open(const QString& url, const QString& fallbackFolder)
{
    close();
    m_strFallbackFolder = fallbackFolder;
    load_fallback();
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        m_strPath.clear();
        set_error(
            QStringLiteral("%1: PostgreSQL is not supported yet").arg(QUrl(url).toDisplayString(QUrl::RemovePassword)));
        return;
    }
    m_strPath = QFileInfo(url).absoluteFilePath();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = false;
        m_mode = Mode::Opening;
        m_strError.clear();
    }
    post_state();
    m_writer = std::thread([this] { run_writer(); });
}

void RecordsStore::append(const LineRecord& record)
{
    LineRecord line = record;
    // Without its own identity a record would be taken for the first one
    // stored without one, and skipped.
    if (line.uuid.isNull())
        line.uuid = QUuid::createUuid();
    line.time = line.time.isValid() ? line.time.toUTC() : QDateTime::currentDateTimeUtc();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once anything overflowed, later records queue behind it: order is kept.
        if (m_overflow.empty() && m_queue.size() < kQueueCapacity)
            m_queue.push_back(std::move(line));
        else
            m_overflow.push_back(std::move(line));
        ++m_nAppended;
    }
    m_cvWork.notify_one();
    post_state();
}

bool RecordsStore::flush(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 target = m_nAppended;
    m_cvCommitted.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_nCommitted >= target || m_mode == Mode::Error || m_mode == Mode::Closed; });
    return m_nCommitted >= target;
}

void RecordsStore::set_error(const QString& reason)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = m_mode != Mode::Error || m_strError != reason;
        m_mode = Mode::Error;
        m_strError = reason;
    }
    // Once per reason, not once per retry.
    if (changed)
        qWarning().noquote() << "records:" << reason;
    m_cvCommitted.notify_all();
    post_state();
}

void RecordsStore::run_writer()
{
    RecordsWriter writer(connection_name("write"));
    QString reason;
    const auto try_open = [&] {
        if (writer.open(m_strPath, &reason)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_mode = Mode::LocalOnly;
                m_strError.clear();
            }
            post_state();
            return true;
        }
        set_error(QStringLiteral("%1: %2").arg(m_strPath, reason));
        return false;
    };
    bool ok = try_open();
    for (;;) {
        std::vector<LineRecord> batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!ok) {
                m_cvWork.wait_for(lock, std::chrono::milliseconds(kRetryMs), [&] { return m_bStop; });
                if (m_bStop)
                    break;
                lock.unlock();
                ok = try_open();
                continue;
            }
            m_cvWork.wait(lock, [&] { return m_bStop || !m_queue.empty(); });
            if (m_queue.empty())
                break; // stopped with everything written
            // Copied (the texts are shared, not duplicated): append() may grow
            // the queue while the batch is written. The batch leaves the queue
            // only once it is committed.
            batch.assign(m_queue.begin(), m_queue.begin() + std::min(m_queue.size(), kBatchSize));
        }
        if (!writer.write(batch, &reason)) {
            writer.close();
            ok = false;
            set_error(QStringLiteral("%1: %2").arg(m_strPath, reason));
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.erase(m_queue.begin(), m_queue.begin() + batch.size());
            while (!m_overflow.empty() && m_queue.size() < kQueueCapacity) {
                m_queue.push_back(std::move(m_overflow.front()));
                m_overflow.pop_front();
            }
            m_nCommitted += batch.size();
        }
        m_cvCommitted.notify_all();
        post_state();
    }
    writer.close();
}

int RecordsStore::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    std::deque<LineRecord> unwritten;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        unwritten.swap(m_queue);
        for (LineRecord& record : m_overflow)
            unwritten.push_back(std::move(record));
        m_overflow.clear();
        // Written to the fallback file or not, they will not reach the database from here.
        m_nCommitted = m_nAppended;
        m_mode = Mode::Closed;
    }
    m_cvCommitted.notify_all();
    const int saved = write_fallback(unwritten);
    post_state();
    return saved;
}

void RecordsStore::load_fallback()
{
    QFile file(fallback_path());
    if (fallback_path().isEmpty() || !file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "records: cannot read" << file.fileName() << ":" << file.errorString();
        return;
    }
    std::deque<LineRecord> saved;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        LineRecord record;
        if (LineRecord::from_json(QJsonDocument::fromJson(line).object(), &record))
            saved.push_back(record);
        else
            m_fallbackUnreadable.append(line); // written back as it was, never dropped
    }
    m_bFallbackLoaded = true;
    const size_t fromFile = saved.size();
    qInfo().noquote() << "records:" << fromFile << "records from" << file.fileName() << "are written again";
    std::lock_guard<std::mutex> lock(m_mutex);
    // Older than anything appended since: they go first.
    for (LineRecord& record : m_queue)
        saved.push_back(std::move(record));
    for (LineRecord& record : m_overflow)
        saved.push_back(std::move(record));
    m_nAppended += fromFile;
    m_queue.clear();
    m_overflow.clear();
    for (LineRecord& record : saved) {
        if (m_queue.size() < kQueueCapacity)
            m_queue.push_back(std::move(record));
        else
            m_overflow.push_back(std::move(record));
    }
}

int RecordsStore::write_fallback(const std::deque<LineRecord>& records)
{
    const QString path = fallback_path();
    if (path.isEmpty()) {
        if (!records.empty())
            qCritical().noquote() << "records:" << records.size() << "records lost, no fallback folder given";
        return 0;
    }
    QByteArray lines;
    for (const QByteArray& line : m_fallbackUnreadable)
        lines += line + '\n';
    for (const LineRecord& record : records)
        lines += QJsonDocument(record.to_json()).toJson(QJsonDocument::Compact) + '\n';
    const bool loaded = m_bFallbackLoaded;
    m_bFallbackLoaded = false;
    m_fallbackUnreadable.clear();
    if (loaded && lines.isEmpty()) {
        // Everything it held is in the database now.
        QFile::remove(path);
        return 0;
    }
    if (lines.isEmpty())
        return 0;
    QDir().mkpath(m_strFallbackFolder);
    // The file read at open() is replaced whole: what it held is either
    // committed or among these records. Otherwise the records are added.
    bool ok = false;
    QString reason;
    if (loaded) {
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size() && file.commit();
        reason = file.errorString();
    } else {
        QFile file(path);
        ok = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(lines) == lines.size() && file.flush();
        reason = file.errorString();
    }
    if (!ok) {
        qCritical().noquote() << "records:" << records.size() << "records lost, writing" << path << "failed:" << reason;
        return 0;
    }
    if (!records.empty())
        qWarning().noquote() << "records:" << records.size() << "unwritten records saved to" << path;
    return int(records.size());
}

RecordsStore::State RecordsStore::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    State state;
    state.mode = m_mode;
    state.waiting = int(m_queue.size() + m_overflow.size());
    state.error = m_strError;
    return state;
}

QString RecordsStore::error_text() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strError;
}

int RecordsStore::waiting() const
{
    return state().waiting;
}

void RecordsStore::post_state()
{
    if (!m_bStatePosted.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { emit_state(); }, Qt::QueuedConnection);
}

void RecordsStore::emit_state()
{
    m_bStatePosted = false;
    const State current = state();
    if (current == m_lastEmitted)
        return;
    m_lastEmitted = current;
    emit sig_state(current);
}

QList<LineRecord> RecordsStore::query(const QString& where, const QVariantList& values, QString* error) const
{
    QList<LineRecord> records;
    QString reason;
    if (m_strPath.isEmpty() || !QFileInfo(m_strPath).isFile()) {
        reason = QStringLiteral("no database file");
    } else {
        // Per call: a connection may only be used by the thread that made it.
        const QString name = connection_name("read");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_strPath);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RecordsWriter::kBusyTimeoutMs));
            if (!db.open()) {
                reason = db.lastError().text();
            } else {
                QSqlQuery query(db);
                query.exec(QStringLiteral("PRAGMA query_only=ON"));
                query.setForwardOnly(true);
                if (!query.prepare(RecordsSchema::select_statement() + QStringLiteral(" WHERE ") + where +
                                   QStringLiteral(" ORDER BY time_ms, id"))) {
                    reason = RecordsSchema::error_reason(query);
                } else {
                    for (int i = 0; i < values.size(); ++i)
                        query.bindValue(i, values.at(i));
                    if (!query.exec())
                        reason = RecordsSchema::error_reason(query);
                    while (query.next())
                        records.append(RecordsSchema::record_from_query(query));
                }
                query.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (error)
        *error = reason.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(m_strPath, reason);
    return records;
}

QList<LineRecord> RecordsStore::records_of_serial(const QString& serialNumber, QString* error) const
{
    return query(QStringLiteral("serial_number = ?"), {serialNumber}, error);
}

QList<LineRecord> RecordsStore::records_between(const QDateTime& from, const QDateTime& to, QString* error) const
{
    return query(QStringLiteral("time_ms >= ? AND time_ms < ?"), {from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()},
                 error);
}

#include "recordsstore.h"

#include "recordsforwarder.h"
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

#include <algorithm>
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

void RecordsStore::open(const QString& url, const QString& dataFolder)
{
    close();
    m_strFallbackFolder = dataFolder;
    load_fallback();
    const bool line = url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"));
    m_strLineUrl.clear();
    m_strLineShown.clear();
    if (line) {
        const QUrl parsed(url);
        m_strLineShown = parsed.toDisplayString(QUrl::RemovePassword);
        m_strPath.clear();
        if (!parsed.isValid() || parsed.host().isEmpty() || parsed.path().mid(1).isEmpty()) {
            set_error(QStringLiteral("%1: not a line database (postgresql://user:password@host:port/name)")
                          .arg(m_strLineShown));
            return;
        }
        if (dataFolder.isEmpty()) {
            set_error(QStringLiteral("%1: no data folder for the station's own records").arg(m_strLineShown));
            return;
        }
        m_strLineUrl = url;
        m_strPath = QDir(dataFolder).absoluteFilePath(QLatin1String(kLocalFileName));
    } else {
        m_strPath = QFileInfo(url).absoluteFilePath();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = false;
        m_mode = Mode::Opening;
        m_strError.clear();
        m_bForwarding = line;
        m_bLocalReady = false;
        m_nForwardWaiting = 0;
        m_nCommitGeneration = 0;
        m_lineMode = LineMode::Unknown;
        m_strLineError.clear();
    }
    post_state();
    m_writer = std::thread([this] { run_writer(); });
    if (line)
        m_forwarder = std::thread([this] { run_forwarder(); });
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

void RecordsStore::set_line_mode(LineMode mode, const QString& reason)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = m_lineMode != mode || m_strLineError != reason;
        m_lineMode = mode;
        m_strLineError = reason;
    }
    if (changed && mode == LineMode::Away)
        qWarning().noquote() << "records: line database away:" << reason;
    else if (changed && mode == LineMode::Connected)
        qInfo().noquote() << "records: connected to" << m_strLineShown;
    post_state();
}

void RecordsStore::run_writer()
{
    RecordsWriter writer(connection_name("write"));
    QString reason;
    const auto try_open = [&] {
        if (writer.open(m_strPath, &reason)) {
            bool counted = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                counted = !m_bForwarding || m_bLocalReady;
            }
            // Counted once, before this store inserts anything and before the
            // forwarder starts: from then on the writer adds and the forwarder takes.
            int unforwarded = 0;
            if (!counted && (unforwarded = writer.unforwarded(&reason)) < 0) {
                writer.close();
                set_error(QStringLiteral("%1: %2").arg(m_strPath, reason));
                return false;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_mode = Mode::LocalOnly;
                m_strError.clear();
                if (!counted) {
                    m_nForwardWaiting = unforwarded;
                    m_bLocalReady = true;
                }
            }
            m_cvForward.notify_all();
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
        int inserted = 0;
        if (!writer.write(batch, &reason, &inserted)) {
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
            if (m_bForwarding && inserted > 0) {
                m_nForwardWaiting += inserted;
                ++m_nCommitGeneration;
            }
        }
        m_cvCommitted.notify_all();
        m_cvForward.notify_all();
        post_state();
    }
    writer.close();
}

bool RecordsStore::forward_pending(RecordsForwarder& forwarder, QString* reason)
{
    QString why;
    if (!forwarder.is_local_open() && !forwarder.open_local(m_strPath, &why)) {
        *reason = QStringLiteral("%1: %2").arg(m_strPath, why);
        return false;
    }
    if (!forwarder.is_line_connected()) {
        if (!forwarder.connect_line(QUrl(m_strLineUrl), &why)) {
            *reason = QStringLiteral("%1: %2").arg(m_strLineShown, why);
            return false;
        }
        set_line_mode(LineMode::Connected, QString());
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // What is not forwarded now stays in the file for the next run.
            if (m_bStop)
                return true;
        }
        std::vector<LineRecord> batch;
        qint64 lastId = 0;
        if (!forwarder.next_batch(int(kBatchSize), &batch, &lastId, &why)) {
            forwarder.close_local();
            *reason = QStringLiteral("%1: %2").arg(m_strPath, why);
            return false;
        }
        if (batch.empty())
            return true;
        if (!forwarder.send(batch, &why)) {
            forwarder.disconnect_line();
            *reason = QStringLiteral("%1: %2").arg(m_strLineShown, why);
            return false;
        }
        int marked = 0;
        const bool markOk = forwarder.mark_forwarded(lastId, &marked, &why);
        // A mark that changed nothing would send the same batch again at once, without end.
        if (markOk && marked == 0)
            why = QStringLiteral("forwarded records were not marked");
        if (!markOk || marked == 0) {
            // The line database has the batch; sent again later, it adds nothing.
            forwarder.close_local();
            *reason = QStringLiteral("%1: %2").arg(m_strPath, why);
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nForwardWaiting -= marked;
        }
        post_state();
    }
}

void RecordsStore::run_forwarder()
{
    RecordsForwarder forwarder(connection_name("forward"), connection_name("line"));
    int backoffMs = 0;
    bool first = true;
    quint64 seen = 0;
    for (;;) {
        bool idle = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (backoffMs > 0) {
                m_cvForward.wait_for(lock, std::chrono::milliseconds(backoffMs), [&] { return m_bStop; });
            } else {
                // Woken by a commit; when idle, the line database is still
                // asked now and then, so the state does not say connected
                // long after it went away.
                idle = !m_cvForward.wait_for(lock, std::chrono::milliseconds(kForwardRetryMaxMs), [&] {
                    return m_bStop || (m_bLocalReady && (first || m_nCommitGeneration != seen));
                });
            }
            if (m_bStop)
                break;
            if (!m_bLocalReady)
                continue;
            seen = m_nCommitGeneration;
            first = false;
        }
        QString reason;
        bool ok = false;
        if (idle && forwarder.is_line_connected()) {
            ok = forwarder.ping_line(&reason);
            if (!ok)
                reason = QStringLiteral("%1: %2").arg(m_strLineShown, reason);
        } else {
            ok = forward_pending(forwarder, &reason);
        }
        if (ok) {
            backoffMs = 0;
            continue;
        }
        forwarder.disconnect_line();
        backoffMs = backoffMs > 0 ? std::min(backoffMs * 2, kForwardRetryMaxMs) : kForwardRetryMinMs;
        set_line_mode(LineMode::Away, reason);
    }
}

int RecordsStore::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    m_cvForward.notify_all();
    if (m_forwarder.joinable())
        m_forwarder.join();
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
        m_bForwarding = false;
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
    state.line = m_strLineShown;
    if (!m_bForwarding)
        return state;
    state.forwardWaiting = int(std::max<qint64>(0, m_nForwardWaiting));
    // Nothing is committed in Mode::Error, so nothing is forwarded either.
    if (m_mode != Mode::LocalOnly)
        return state;
    switch (m_lineMode) {
    case LineMode::Unknown:
        state.mode = Mode::Opening;
        break;
    case LineMode::Connected:
        state.mode = Mode::LineConnected;
        break;
    case LineMode::Away:
        state.mode = Mode::LineAway;
        state.error = m_strLineError;
        break;
    }
    return state;
}

QString RecordsStore::error_text() const
{
    return state().error;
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

QList<LineRecord> RecordsStore::query(const QString& where, const QVariantList& values, QString* error,
                                      Source source) const
{
    QList<LineRecord> records;
    QString reason;
    const bool line = source == Source::Line;
    const QString shown = line ? m_strLineShown : m_strPath;
    if (line && m_strLineUrl.isEmpty()) {
        reason = QStringLiteral("no line database");
    } else if (!line && (m_strPath.isEmpty() || !QFileInfo(m_strPath).isFile())) {
        reason = QStringLiteral("no database file");
    } else {
        // Per call: a connection may only be used by the thread that made it.
        const QString name = connection_name("read");
        bool open = false;
        if (line) {
            open = RecordsForwarder::open_line(name, QUrl(m_strLineUrl), &reason);
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_strPath);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RecordsWriter::kBusyTimeoutMs));
            open = db.open();
            if (!open)
                reason = db.lastError().text();
        }
        if (open) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            {
                // Gone before the connection closes: PostgreSQL frees its prepared statement on it.
                QSqlQuery query(db);
                if (!line)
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
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (error)
        *error = reason.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(shown, reason.simplified());
    return records;
}

QList<LineRecord> RecordsStore::records_of_serial(const QString& serialNumber, QString* error, Source source) const
{
    return query(QStringLiteral("serial_number = ?"), {serialNumber}, error, source);
}

QList<LineRecord> RecordsStore::records_between(const QDateTime& from, const QDateTime& to, QString* error,
                                                Source source) const
{
    return query(QStringLiteral("time_ms >= ? AND time_ms < ?"), {from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()},
                 error, source);
}

#pragma once

#include "linerecord.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Where every result line of the station is kept. append() only queues the
// record: a writer thread of the store's own commits it in small batches, so
// the thread that shows the line never waits on a database. A record is never
// dropped: when the database cannot be written it stays in memory (the state
// names the file and the reason), and whatever is still unwritten when the
// store closes goes to a fallback file, one JSON object per line.
class RecordsStore : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Closed,
        Opening,
        LocalOnly, // committed to the station's own SQLite file
        Error,     // nothing is committed; records wait in memory
    };
    struct State
    {
        Mode mode = Mode::Closed;
        int waiting = 0; // appended, not yet committed
        QString error;   // the database and the reason, in Mode::Error
        bool operator==(const State& other) const
        {
            return mode == other.mode && waiting == other.waiting && error == other.error;
        }
        bool operator!=(const State& other) const { return !(*this == other); }
    };

    // Records handed to the writer at a time; more wait in an overflow list.
    static constexpr size_t kQueueCapacity = 4096;
    // Records per transaction: small enough that a commit takes milliseconds.
    static constexpr size_t kBatchSize = 256;
    // How often a database that failed is tried again.
    static constexpr int kRetryMs = 5000;
    static constexpr const char* kFallbackFileName = "records-unwritten.jsonl";

    explicit RecordsStore(QObject* parent = nullptr);
    // Closes the store (close()).
    ~RecordsStore() override;

    // Starts the writer on url: a file path is a SQLite file (created when
    // missing, its folder must exist); "postgresql://..." is refused for now.
    // fallbackFolder receives what could not be written by close(); records
    // a previous run left there are written first.
    void open(const QString& url, const QString& fallbackFolder);
    // Never waits on the database; may be called from any thread. A record
    // without an identity gets one, one without a time gets the current time.
    void append(const LineRecord& record);
    // Waits until every record appended before the call is committed. False
    // on timeout or when the database cannot be written.
    bool flush(int timeoutMs);
    // Writes what the database still takes, stops the writer and puts the
    // rest into the fallback file (removed once it has nothing left to hold).
    // Returns how many records went to the fallback file.
    int close();

    State state() const;
    QString error_text() const;
    int waiting() const;
    QString database_path() const { return m_strPath; }
    QString fallback_path() const;

    // Committed records, oldest first, read on a connection of the calling
    // thread's own.
    QList<LineRecord> records_of_serial(const QString& serialNumber, QString* error = nullptr) const;
    // Records from (inclusive) until to (exclusive).
    QList<LineRecord> records_between(const QDateTime& from, const QDateTime& to, QString* error = nullptr) const;

signals:
    // Coalesced: one signal per turn of the store thread's event loop at most.
    void sig_state(RecordsStore::State state);

private:
    void run_writer();
    void set_error(const QString& reason);
    void post_state();
    void emit_state();
    QList<LineRecord> query(const QString& where, const QVariantList& values, QString* error) const;
    void load_fallback();
    int write_fallback(const std::deque<LineRecord>& records);

    QString m_strPath;
    QString m_strFallbackFolder;
    // The fallback file was read into the queue by open(): close() replaces it.
    bool m_bFallbackLoaded = false;
    QList<QByteArray> m_fallbackUnreadable;
    std::thread m_writer;

    // m_mutex guards everything from here to the end of the block.
    mutable std::mutex m_mutex;
    std::condition_variable m_cvWork;      // the writer: records or a stop
    std::condition_variable m_cvCommitted; // flush(): a commit or an error
    std::deque<LineRecord> m_queue;        // at most kQueueCapacity, oldest first
    std::deque<LineRecord> m_overflow;     // behind m_queue, when it is full
    quint64 m_nAppended = 0;
    quint64 m_nCommitted = 0;
    Mode m_mode = Mode::Closed;
    QString m_strError;
    bool m_bStop = false;

    std::atomic<bool> m_bStatePosted{false};
    State m_lastEmitted; // store thread only
};
Q_DECLARE_METATYPE(RecordsStore::State)

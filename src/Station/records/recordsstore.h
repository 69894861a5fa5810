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

class RecordsForwarder;

// Where every result line of the station is kept. append() only queues the
// record: a writer thread of the store's own commits it in small batches, so
// the thread that shows the line never waits on a database. A record is never
// dropped: when the database cannot be written it stays in memory (the state
// names the file and the reason), and whatever is still unwritten when the
// store closes goes to a fallback file, one JSON object per line.
//
// With a line database (PostgreSQL, shared by the stations of a line) every
// record is still committed to the station's own file first; a forwarder
// thread of the store's own then sends the committed records to the line
// database in local commit order and marks them forwarded only once the line
// database committed them. While that database is away records pile up
// safely in the file and go when it answers again.
class RecordsStore : public QObject
{
    Q_OBJECT
public:
    // One status line: mode, then waiting / forwardWaiting / error / line as the mode says.
    enum class Mode
    {
        Closed,
        // The station's file is being opened, or (with a line database) the
        // first connect has not answered yet; records are taken meanwhile.
        Opening,
        // Committed to the station's own SQLite file; no line database.
        LocalOnly,
        // The station's file cannot be written: nothing is committed, records
        // wait in memory (waiting), error names the file and the reason. Wins
        // over the line modes.
        Error,
        // Committed to the station's file and forwarded to the line database,
        // which answers; forwardWaiting are on their way.
        LineConnected,
        // Committed to the station's file; the line database does not answer
        // or refuses (error names it, without its password, and the reason).
        // forwardWaiting wait for it in the file and are retried.
        LineAway,
    };
    struct State
    {
        Mode mode = Mode::Closed;
        int waiting = 0;        // appended, not yet committed to the station's file
        int forwardWaiting = 0; // committed to the station's file, not yet in the line database
        QString error;          // Mode::Error and Mode::LineAway: what and why
        QString line;           // the line database without its password; empty without one
        bool operator==(const State& other) const
        {
            return mode == other.mode && waiting == other.waiting && forwardWaiting == other.forwardWaiting &&
                   error == other.error && line == other.line;
        }
        bool operator!=(const State& other) const { return !(*this == other); }
    };
    // Where the read API looks.
    enum class Source
    {
        Station, // the station's own file: what this station committed
        Line,    // the line database: every station's forwarded records
    };

    // Records handed to the writer at a time; more wait in an overflow list.
    static constexpr size_t kQueueCapacity = 4096;
    // Records per transaction: small enough that a commit takes milliseconds.
    static constexpr size_t kBatchSize = 1024;
    // How often a database that failed is tried again.
    static constexpr int kRetryMs = 5000;
    static constexpr const char* kFallbackFileName = "records-unwritten.jsonl";
    // The station's own file in the data folder when the store forwards.
    static constexpr const char* kLocalFileName = "records.sqlite";
    // A line database that is away is tried again after this, doubling up to
    // kForwardRetryMaxMs, the longest it is left unasked even when idle.
    static constexpr int kForwardRetryMinMs = 500;
    static constexpr int kForwardRetryMaxMs = 5000;

    explicit RecordsStore(QObject* parent = nullptr);
    // Closes the store (close()).
    ~RecordsStore() override;

    // Starts the writer on url: a file path is a SQLite file (created when
    // missing, its folder must exist). "postgresql://user:password@host:port/name"
    // (or "postgres://") is a line database: records are committed to
    // dataFolder/records.sqlite and forwarded from there. dataFolder receives
    // what could not be written by close(); records a previous run left there
    // are written first.
    void open(const QString& url, const QString& dataFolder);
    // Never waits on the database; may be called from any thread. A record
    // without an identity gets one, one without a time gets the current time.
    void append(const LineRecord& record);
    // Waits until every record appended before the call is committed to the
    // station's file (not forwarded). False on timeout or when the file
    // cannot be written.
    bool flush(int timeoutMs);
    // Writes what the database still takes, stops the writer and puts the
    // rest into the fallback file (removed once it has nothing left to hold).
    // Returns how many records went to the fallback file.
    int close();

    State state() const;
    QString error_text() const;
    int waiting() const;
    // The station's SQLite file.
    QString database_path() const { return m_strPath; }
    // The line database without its password; empty without one.
    QString line_database() const { return m_strLineShown; }
    QString fallback_path() const;

    // Committed records, oldest first, read on a connection of the calling
    // thread's own (Source::Line: a connection per call, so a line database
    // that is away costs at most RecordsForwarder::kConnectTimeoutS).
    QList<LineRecord> records_of_serial(const QString& serialNumber, QString* error = nullptr,
                                        Source source = Source::Station) const;
    // Records from (inclusive) until to (exclusive).
    QList<LineRecord> records_between(const QDateTime& from, const QDateTime& to, QString* error = nullptr,
                                      Source source = Source::Station) const;

signals:
    // Coalesced: one signal per turn of the store thread's event loop at most.
    void sig_state(RecordsStore::State state);

private:
    enum class LineMode
    {
        Unknown,
        Connected,
        Away,
    };

    void run_writer();
    void run_forwarder();
    bool forward_pending(RecordsForwarder& forwarder, QString* reason);
    void set_error(const QString& reason);
    void set_line_mode(LineMode mode, const QString& reason);
    void post_state();
    void emit_state();
    QList<LineRecord> query(const QString& where, const QVariantList& values, QString* error, Source source) const;
    void load_fallback();
    int write_fallback(const std::deque<LineRecord>& records);

    QString m_strPath;
    QString m_strLineUrl;   // with its password: for connecting only, never shown
    QString m_strLineShown; // without the password
    QString m_strFallbackFolder;
    // The fallback file was read into the queue by open(): close() replaces it.
    bool m_bFallbackLoaded = false;
    QList<QByteArray> m_fallbackUnreadable;
    std::thread m_writer;
    std::thread m_forwarder;

    // m_mutex guards everything from here to the end of the block.
    mutable std::mutex m_mutex;
    std::condition_variable m_cvWork;      // the writer: records or a stop
    std::condition_variable m_cvCommitted; // flush(): a commit or an error
    std::deque<LineRecord> m_queue;        // at most kQueueCapacity, oldest first
    std::deque<LineRecord> m_overflow;     // behind m_queue, when it is full
    quint64 m_nAppended = 0;
    quint64 m_nCommitted = 0;
    Mode m_mode = Mode::Closed; // of the station's file: Closed, Opening, LocalOnly or Error
    QString m_strError;
    bool m_bStop = false;
    // Forwarding: set by open() before the threads start.
    bool m_bForwarding = false;
    std::condition_variable m_cvForward; // the forwarder: the file is ready, records were committed, or a stop
    bool m_bLocalReady = false;          // the writer prepared the file and counted what waits in it
    qint64 m_nForwardWaiting = 0;        // unforwarded rows in the file (the writer adds, the forwarder takes)
    quint64 m_nCommitGeneration = 0;     // grows with each commit that inserted rows
    LineMode m_lineMode = LineMode::Unknown;
    QString m_strLineError;

    std::atomic<bool> m_bStatePosted{false};
    State m_lastEmitted; // store thread only
};
Q_DECLARE_METATYPE(RecordsStore::State)

#pragma once

#include "linerecord.h"

#include <QString>
#include <vector>

// The records store's one connection that writes. Qt SQL connections belong
// to the thread that made them, so a writer is created, used and destroyed
// on the store's writer thread only.
class RecordsWriter
{
public:
    explicit RecordsWriter(const QString& connectionName);
    ~RecordsWriter();
    RecordsWriter(const RecordsWriter&) = delete;
    RecordsWriter& operator=(const RecordsWriter&) = delete;

    // Opens a SQLite file (created when missing), switches it to write-ahead
    // logging and brings its layout up to date. False with the reason.
    bool open(const QString& path, QString* error);
    bool is_open() const { return m_bOpen; }
    // One transaction: all of the batch or none of it. Records already
    // stored (same identity) are skipped; inserted counts the others.
    bool write(const std::vector<LineRecord>& batch, QString* error, int* inserted = nullptr);
    // Records not yet forwarded to the line database; -1 with the reason.
    int unforwarded(QString* error);
    void close();

    static constexpr int kBusyTimeoutMs = 5000;

private:
    QString m_strConnection;
    bool m_bOpen = false;
};

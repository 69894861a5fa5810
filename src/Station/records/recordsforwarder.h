#pragma once

#include "linerecord.h"

#include <QString>
#include <QUrl>
#include <vector>

// The records store's connections that forward: one to the station's own
// SQLite file, read for the records not yet forwarded and marked once the
// line database committed them, and one to the line database (PostgreSQL).
// Qt SQL connections belong to the thread that made them, so a forwarder is
// created, used and destroyed on the store's forwarder thread only.
class RecordsForwarder
{
public:
    RecordsForwarder(const QString& localConnection, const QString& lineConnection);
    ~RecordsForwarder();
    RecordsForwarder(const RecordsForwarder&) = delete;
    RecordsForwarder& operator=(const RecordsForwarder&) = delete;

    // The station's file, already brought up to date by the store's writer.
    bool open_local(const QString& path, QString* error);
    bool is_local_open() const { return m_bLocalOpen; }
    void close_local();

    // Connects and creates the line layout when the database is empty.
    bool connect_line(const QUrl& url, QString* error);
    bool is_line_connected() const { return m_bLineOpen; }
    void disconnect_line();
    // A round trip: false with the reason once the line database no longer answers.
    bool ping_line(QString* error);

    // The oldest records not yet forwarded, at most max, in local commit
    // order; lastId is the row id of the last one.
    bool next_batch(int max, std::vector<LineRecord>* batch, qint64* lastId, QString* error);
    // One transaction of the line database: all of the batch or none of it;
    // identities already there are skipped, so a batch sent again after a
    // crash inserts nothing twice.
    bool send(const std::vector<LineRecord>& batch, QString* error);
    // Only once send() returned: a crash before the mark sends the batch again.
    bool mark_forwarded(qint64 lastId, int* marked, QString* error);

    // Opens a connection named name to the line database at url, for the
    // calling thread. A server that does not answer fails it within
    // kConnectTimeoutS, so closing the store never waits longer on a connect.
    static bool open_line(const QString& name, const QUrl& url, QString* error);
    static constexpr int kConnectTimeoutS = 3;

private:
    static void remove(const QString& name);

    QString m_strLocal;
    QString m_strLine;
    bool m_bLocalOpen = false;
    bool m_bLineOpen = false;
};

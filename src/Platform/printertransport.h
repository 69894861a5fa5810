#pragma once

#include <QByteArray>
#include <QString>

// The byte pipe to a label printer: a USB printer node ("/dev/usb/lp0"), the raw
// port of a network printer ("HOST:9100", "[::1]:9100"), or a file
// ("file:PATH", truncated on open) that receives the command stream.
class PrinterTransport
{
public:
    PrinterTransport() = default;
    ~PrinterTransport();
    PrinterTransport(const PrinterTransport&) = delete;
    PrinterTransport& operator=(const PrinterTransport&) = delete;

    // The port printing goes to: $LINESTATION_LABEL_PORT, else LabelPrinter/Port
    // of ./config/config.ini, else the first /dev/usb/lp* present; empty if none.
    static QString configured_port();

    bool open(const QString& port);
    void close();
    bool is_open() const { return m_fd >= 0; }
    // True while every write since open() went through completely.
    bool healthy() const { return m_fd >= 0 && !m_bFailed; }
    const QString& port() const { return m_strPort; }

    bool write(const QByteArray& data);

private:
    bool open_socket(const QString& host, const QString& service);

    int m_fd = -1;
    bool m_bSocket = false;
    bool m_bFailed = false;
    QString m_strPort;
};

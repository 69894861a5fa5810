#pragma once

// Shared by the label tests: a private environment (no real printer, the
// shipped font mapping, layout files in a temporary folder) and a raw-port
// listener on the loopback address that stands in for a network label printer.

#include "public_labelconfig.h"
#include "public_labelprint.h"
#include "public_translate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace labeltest {

// Runs before the application object: libcups is pointed at a socket that does
// not exist, so no test can ever reach a real printer of this machine, and
// fontconfig gets the mapping the tool ships for "SimHei".
inline void prepare_environment()
{
    qputenv("CUPS_SERVER", "/nonexistent/linestation-label-test.sock");
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", LS_SOURCE_DIR "/Resources/fonts/fonts.conf");
    qunsetenv("LINESTATION_LABEL_PDF");
    qunsetenv("LINESTATION_LABEL_PORT");
}

inline void load_english()
{
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    if (file.open(QIODevice::ReadOnly))
        gLanguageJson = QJsonDocument::fromJson(file.readAll()).object();
}

// A label.ini written key by key, so tests control spelling and order.
inline void write_ini(const QString& path, const QList<QPair<QString, QVariant>>& values)
{
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("utf-8");
    for (const auto& v : values)
        ini.setValue(v.first, v.second);
    ini.sync();
}

inline QStringList item(int type, int x, int y, int w, int h, const QString& text = QString())
{
    return {QString::number(type), QString::number(x), QString::number(y),
            QString::number(w),    QString::number(h), text};
}

// Accepts one connection and collects what arrives until the peer closes.
class RawPrinterListener
{
public:
    // 9100 is the raw port of network label printers; another free port is
    // taken when something else already listens there.
    bool listen()
    {
        if (m_server.listen(QHostAddress::LocalHost, 9100))
            return true;
        return m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString port_setting() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    // Waits at most timeoutMs for a connection and its end.
    QByteArray take_stream(int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_peer && clock.elapsed() < timeoutMs) {
            if (m_server.hasPendingConnections() || m_server.waitForNewConnection(50))
                m_peer.reset(m_server.nextPendingConnection());
        }
        QByteArray data;
        while (m_peer && clock.elapsed() < timeoutMs) {
            m_peer->waitForReadyRead(50);
            data += m_peer->readAll();
            if (m_peer->state() == QAbstractSocket::UnconnectedState) {
                data += m_peer->readAll();
                break;
            }
        }
        m_peer.reset();
        return data;
    }

    bool has_connection(int waitMs = 200)
    {
        return m_server.hasPendingConnections() || m_server.waitForNewConnection(waitMs);
    }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
};

// A printer command stream cut into commands. Graphics (TSPL BITMAP, PPLB GW)
// carry binary rows whose length their header gives; they are returned as the
// header text and their rows separately.
struct Command
{
    QByteArray text;
    QByteArray rows;
};

inline QList<Command> split_commands(const QByteArray& stream, bool* ok)
{
    QList<Command> out;
    *ok = true;
    int pos = 0;
    while (pos < stream.size()) {
        Command command;
        const bool bitmap = stream.mid(pos, 7) == "BITMAP ";
        const bool gw = stream.mid(pos, 2) == "GW";
        if (bitmap || gw) {
            // Header: 4 numbers (GW) or 5 (BITMAP) followed by a comma each.
            const int fields = bitmap ? 5 : 4;
            int end = pos;
            for (int i = 0; i < fields && end >= 0; ++i)
                end = stream.indexOf(',', end + 1);
            if (end < 0) {
                *ok = false;
                return out;
            }
            command.text = stream.mid(pos, end + 1 - pos);
            const QList<QByteArray> numbers = command.text.mid(bitmap ? 7 : 2).split(',');
            const int size = numbers.value(2).toInt() * numbers.value(3).toInt();
            command.rows = stream.mid(end + 1, size);
            pos = end + 1 + size;
            if (command.rows.size() != size || stream.mid(pos, 2) != "\r\n") {
                *ok = false;
                return out;
            }
        } else {
            const int end = stream.indexOf("\r\n", pos);
            if (end < 0) {
                *ok = false;
                return out;
            }
            command.text = stream.mid(pos, end - pos);
            pos = end;
        }
        pos += 2;
        out.append(command);
    }
    return out;
}

inline QByteArrayList texts(const QList<Command>& commands)
{
    QByteArrayList out;
    for (const Command& c : commands)
        out.append(c.text);
    return out;
}

// Number of black dots in packed rows (black is a clear bit).
inline int black_dots(const QByteArray& rows)
{
    int n = 0;
    for (const char byte : rows)
        n += 8 - qPopulationCount(quint8(byte));
    return n;
}

// Packed graphic rows as the printer reads them back: widthBytes bytes a row,
// rows from the top, the first dot of a row in bit 7 of its first byte, a clear
// bit black. Black ink on white paper; null when the rows are short.
inline QImage decode_rows(const QByteArray& rows, int widthBytes, int height)
{
    if (widthBytes < 1 || height < 1 || rows.size() != widthBytes * height)
        return QImage();
    QImage image(widthBytes * 8, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int byte = 0; byte < widthBytes; ++byte) {
            const quint8 value = quint8(rows.at(y * widthBytes + byte));
            for (int bit = 0; bit < 8; ++bit)
                line[byte * 8 + bit] = (value & (0x80 >> bit)) ? 255 : 0;
        }
    }
    return image;
}

// The text painted on its own in whole dots, top-left at the origin of a page
// larger than the text, so ink that a graphic leaves out or puts elsewhere shows.
inline QImage painted_text(const QString& text, const QString& family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    QImage page(metrics.horizontalAdvance(text) + 2 * pixelSize, 3 * metrics.height(), QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter painter(&page);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), page.size()), Qt::AlignLeft | Qt::AlignTop, text);
    }
    for (int y = 0; y < page.height(); ++y) {
        uchar* line = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x)
            line[x] = line[x] < 128 ? 0 : 255;
    }
    return page;
}

struct Ink
{
    int dots = 0;
    QRect box;
};

inline Ink ink_of(const QImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] < 128) {
                ++ink.dots;
                ink.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// Share of a's black dots that are black in b at the same place.
inline double ink_overlap(const QImage& a, const QImage& b)
{
    int inA = 0;
    int inBoth = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.constScanLine(y)[x] >= 128)
                continue;
            ++inA;
            if (y < b.height() && x < b.width() && b.constScanLine(y)[x] < 128)
                ++inBoth;
        }
    }
    return inA ? double(inBoth) / inA : 0;
}

} // namespace labeltest

#define LABEL_TEST_MAIN(TestObject)                                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        labeltest::prepare_environment();                                                                              \
        QGuiApplication app(argc, argv);                                                                               \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

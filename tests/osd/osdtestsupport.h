#pragma once

// Shared by the overlay tests: the shipped font mapping, and a reference
// matrix painted here with the documented rules (family, point size at 96 DPI,
// white on opaque black, any pixel not exactly black is lit, rows rounded up to
// whole bytes, one font height + 1 per line, leftmost pixel in bit 7).

#include "apppaths.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>

namespace osdtest {

const QString kFamily = QStringLiteral("Microsoft YaHei");
const QString kMappedFamily = QStringLiteral("WenQuanYi Micro Hei");

// 96 dots per inch in QImage's unit.
constexpr int kDotsPerMetre = 3780;

inline QImage image96(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

inline QFont font(int pointSize)
{
    QFont f(kFamily);
    f.setPointSize(pointSize);
    return f;
}

inline QFontMetrics metrics(int pointSize)
{
    const QImage probe = image96(1, 1);
    return QFontMetrics(font(pointSize), &probe);
}

inline int roundUp8(int width)
{
    return (width + 7) & ~7;
}

struct Matrix
{
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    QByteArray bits; // width * height / 8 bytes
    QImage image;

    bool lit(int x, int y) const
    {
        const int bit = width * y + x;
        return (quint8(bits.at(bit / 8)) >> (7 - bit % 8)) & 1;
    }
};

// The text painted the documented way, independently of the code under test.
inline Matrix reference(const QString& text, int pointSize, bool multiline)
{
    const QFontMetrics fm = metrics(pointSize);
    int advance = 0;
    int lines = 1;
    if (multiline) {
        const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        lines = parts.size();
        for (const QString& part : parts)
            advance = std::max(advance, fm.horizontalAdvance(part));
    } else {
        advance = fm.horizontalAdvance(text);
    }
    Matrix m;
    m.width = roundUp8(advance);
    m.lineHeight = fm.height() + 1;
    m.height = m.lineHeight * lines;
    m.image = image96(m.width, m.height);
    m.image.fill(0xFF000000u);
    {
        QPainter p(&m.image);
        p.setFont(font(pointSize));
        p.setPen(QColor(0xFF, 0xFF, 0xFF));
        p.drawText(QRect(0, 0, m.width, m.height), 0, text);
    }
    m.bits = QByteArray(m.width * m.height / 8, '\0');
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.image.pixel(x, y) != 0xFF000000u) {
                const int bit = m.width * y + x;
                m.bits[bit / 8] = char(quint8(m.bits.at(bit / 8)) | (1u << (7 - bit % 8)));
            }
        }
    }
    return m;
}

inline int popcount(const QByteArray& bytes)
{
    int n = 0;
    for (const char byte : bytes)
        n += qPopulationCount(quint8(byte));
    return n;
}

} // namespace osdtest

// The font mapping is read when fontconfig starts, so it is set before the
// application object exists.
#define OSD_TEST_MAIN(TestObject)                                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        AppPaths::useBundledFontConfig(QStringLiteral(LS_SOURCE_DIR));                                                 \
        QGuiApplication app(argc, argv);                                                                               \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

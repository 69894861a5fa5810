#pragma once

#include "public_labelconfig.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

class QLabel;

// One placed item of the label designer. x and y are only current while the
// item is rebuilt or saved: the widget's position is the truth in between.
struct LabelPreviewItem
{
    int type = 0;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    QString text;
    QLabel* widget = nullptr; // owned by the preview area
};

// How the designer shows an item: object names, demo texts, the widget's look
// and where a dragged item may go.
class LabelPreview
{
public:
    static constexpr int kTypeQrCode = 0;
    static constexpr int kTypeText = 1;
    static constexpr int kTypeLine = 2;
    static constexpr int kTypeImage = 3;
    static constexpr int kTypeSn = 4;
    static constexpr int kTypeBarCode = 5;
    static constexpr int kTypeCcid = 6;
    static constexpr int kTypeMac = 7;

    // Every item widget's object name starts with this.
    static QString item_name_marker() { return QStringLiteral("PLabel"); }
    // "PLabel_<kind>_", or empty for a type the label does not know.
    static QString object_name_prefix(int type);

    static QString demo_serial() { return QStringLiteral("03001234567890123456"); }
    static QString demo_ccid() { return QStringLiteral("ICCID:89861122219041470996"); }
    static QString demo_mac() { return QStringLiteral("MAC:C4:98:94:D0:00:C8"); }
    // Prefix, ":" and the demo serial, as the serial number item shows it.
    static QString serial_text(bool english);

    // Makes widget show item at item's position, as the printed label will.
    static void show_item(QLabel* widget, const LabelPreviewItem& item, const LabelPrintConfig& config);

    // Top-left corner for an item of itemSize wanted at wanted inside an area of
    // areaSize: it never leaves the area on the right or bottom, and a position
    // below 1 snaps to 0.
    static QPoint clamp_to_area(const QPoint& wanted, const QSize& itemSize, const QSize& areaSize);

    // The row the label file stores for item i: [type, x, y, width, height, text, i].
    static QStringList file_row(const LabelPreviewItem& item, int index);
};

/*
 * Turns one designer item into what the preview area shows and into the row the label file stores.
 * show_item chooses a look by type: the four text-like types become black text whose pixel size is
 * the item's width, lines become black-filled rectangles, and every other type shows a scaled
 * picture. That picture is a fixed sample for QR and bar codes, the file named by the item's text
 * otherwise, or a drawn placeholder when loading fails. clamp_to_area keeps a dragged item inside
 * the area, and file_row reads the live widget position back when saving.
 */
#include "labelpreview.h"

#include "apppaths.h"
#include "public_translate.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {
// Stand-in when a picture is missing (preview pictures not installed, an
// item's image file gone), so the item stays visible and can still be dragged
// or deleted.
QPixmap placeholder_image()
{
    // A 64 by 64 square in fixed colours, with a 2-pixel frame and both diagonals drawn across it.
    QPixmap pixmap(64, 64);
    pixmap.fill(QColor(0xe5, 0xe7, 0xeb));
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(0x6b, 0x72, 0x80), 2));
    // Insetting the rectangle by 1 keeps the 2-pixel pen, which is centred on the outline, inside
    // the pixmap's edges.
    painter.drawRect(pixmap.rect().adjusted(1, 1, -1, -1));
    painter.drawLine(0, 0, pixmap.width(), pixmap.height());
    painter.drawLine(pixmap.width(), 0, 0, pixmap.height());
    return pixmap;
}

QPixmap item_picture(const LabelPreviewItem& item)
{
    // For image items the text is the file path. QR and bar codes show a fixed sample picture
    // rather than their content, so their text is not read here.
    QString path = item.text;
    if (item.type == LabelPreview::kTypeQrCode)
        path = AppPaths::resource_file(QStringLiteral("Resources/qc.png"));
    else if (item.type == LabelPreview::kTypeBarCode)
        path = AppPaths::resource_file(QStringLiteral("Resources/bc.png"));
    QPixmap pixmap(path);
    // A null pixmap means the file could not be loaded, including an empty path.
    return pixmap.isNull() ? placeholder_image() : pixmap;
}
} // namespace

QString LabelPreview::object_name_prefix(int type)
{
    switch (type) {
    case kTypeQrCode:
        return QStringLiteral("PLabel_qrcode_");
    case kTypeText:
        return QStringLiteral("PLabel_text_");
    case kTypeLine:
        return QStringLiteral("PLabel_line_");
    case kTypeImage:
        return QStringLiteral("PLabel_image_");
    case kTypeSn:
        return QStringLiteral("PLabel_sn_");
    case kTypeBarCode:
        return QStringLiteral("PLabel_ccidbarcode_");
    case kTypeCcid:
        return QStringLiteral("PLabel_ccid_");
    case kTypeMac:
        return QStringLiteral("PLabel_mac_");
    default:
        // Unknown types get an empty prefix, so a name built from it lacks the item marker.
        return QString();
    }
}

QString LabelPreview::serial_text(bool english)
{
    // With english set this gives "SN:03001234567890123456"; otherwise the translated prefix comes
    // before the colon.
    const QString prefix = english ? QStringLiteral("SN") : PUBLIC_Translate(QStringLiteral("LineStation.Serialnum"));
    return prefix + QLatin1Char(':') + demo_serial();
}

void LabelPreview::show_item(QLabel* widget, const LabelPreviewItem& item, const LabelPrintConfig& config)
{
    // Text, pixmap and scaling are reset first, so nothing from an earlier look of this widget
    // remains once the new one is applied.
    widget->clear();
    widget->setScaledContents(false);
    switch (item.type) {
    case kTypeText:
    case kTypeSn:
    case kTypeCcid:
    case kTypeMac: {
        widget->setStyleSheet(QStringLiteral("color:#000000;background:transparent;"));
        QFont font(QStringLiteral("SimHei"));
        // For text items the width field is the font's pixel size and height is unused; adjustSize
        // then fits the widget to the text. A width of 0 gives a 1-pixel font.
        font.setPixelSize(qMax(1, item.width)); // a zero size is no font at all
        widget->setFont(font);
        widget->setText(item.text);
        widget->adjustSize();
        widget->move(item.x, item.y);
        break;
    }
    case kTypeLine:
        widget->setStyleSheet(QStringLiteral("background-color:#000000"));
        widget->setGeometry(item.x, item.y, item.width, item.height);
        break;
    default: {
        widget->setStyleSheet(QString());
        widget->setScaledContents(true);
        widget->setPixmap(item_picture(item));
        // Example: a width of 2 with dpi 300 and a layoutScale of 1 gives 2 × 10 × 1 = 20 pixels,
        // and any other dpi gives 2 × 18 = 36.
        int shownWidth = item.width;
        // On a label printer the bar code's width field is the narrow bar, not
        // the symbol's width; show roughly what a serial-number-long code takes.
        if (item.type == kTypeBarCode && !config.universalPrint)
            shownWidth = item.width * (config.dpi == 300 ? 10 : 18) * config.layoutScale;
        widget->setGeometry(item.x, item.y, shownWidth, item.height);
        break;
    }
    }
    widget->show();
}

QPoint LabelPreview::clamp_to_area(const QPoint& wanted, const QSize& itemSize, const QSize& areaSize)
{
    // The limit is the area size minus the item size. With an area 400 wide and an item 100 wide,
    // a wanted x of 350 becomes 300, and 0 or -5 become 0.
    auto clamp = [](int value, int limit) {
        if (value >= limit)
            value = limit;
        // Also covers an item wider than the label: it then starts at the left edge.
        if (value < 1)
            value = 0;
        return value;
    };
    return QPoint(clamp(wanted.x(), areaSize.width() - itemSize.width()),
                  clamp(wanted.y(), areaSize.height() - itemSize.height()));
}

QStringList LabelPreview::file_row(const LabelPreviewItem& item, int index)
{
    // The widget position is preferred because dragging moves the widget without updating x and y.
    const QPoint position = item.widget ? item.widget->pos() : QPoint(item.x, item.y);
    return {QString::number(item.type),  QString::number(position.x()), QString::number(position.y()),
            QString::number(item.width), QString::number(item.height),  item.text,
            QString::number(index)};
}

/*
 * Prints the row through Qt on the system's default printer, or into a PDF file when
 * LINESTATION_LABEL_PDF names one. print_label_normal sizes a single page to the whole row, sets
 * the last resolution the printer lists, and calls draw_column once per label, each shifted right
 * by one label width plus the paper spacing. draw_column walks gLabelItems, scales each position
 * from tenths of a millimetre with to_dots and draws the item by its type. Items that cannot be
 * drawn are counted through label_item_failed instead of stopping the print.
 */
#include "public_labelbarcode.h"
#include "public_labelprint.h"
#include "public_labelprintlibs.h"

#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStaticText>

#include <cmath>
#include <memory>

namespace {
// Bar code content limit of the system printer's labels, the terminating NUL included.
constexpr int kBarcodeLimit = 36;
// Pages drawn here for a target that cannot print copies itself.
constexpr int kMaxCopyPages = 999;

// Scales a layout value (tenths of a millimetre) to printer dots; single
// precision and truncation keep positions where the designer put them.
int to_dots(int value, float dotsPerMm)
{
    // At 300 dpi (11.811 dots/mm) a value of 125, i.e. 12.5 mm, gives 147.6, truncated to 147.
    return static_cast<int>(static_cast<float>(value) / 10.0f * dotsPerMm);
}

void draw_symbol(QPainter& painter, const QRect& target, LabelBarcode::Symbology symbology, const QByteArray& content,
                 int index, const LabelItem& item)
{
    QString error;
    const QImage image = LabelBarcode::render(symbology, content, &error);
    // A null image means the library refused the content; the item's area stays blank.
    if (image.isNull()) {
        qDebug() << "symbol not encoded:" << error;
        label_item_failed(index, item, "symbol not encoded");
        return;
    }
    painter.drawPixmap(target, QPixmap::fromImage(image));
}

void draw_text(QPainter& painter, int pixelSize, const QPoint& at, const QString& text)
{
    QFont font = painter.font();
    // The item's width serves as the pixel size; qMax keeps a zero or negative width from
    // producing an invalid font size.
    font.setPixelSize(qMax(1, pixelSize));
    painter.setFont(font);
    painter.drawStaticText(at, QStaticText(text));
}

void draw_column(QPainter& painter, int left, float dotsPerMm, const QString& sn, const QString& qrText,
                 const QString& iccid, const QString& mac)
{
    const LabelPrintConfig& cfg = gLabelPrintConfig;
    for (int i = 0; i < gLabelItems.size(); ++i) {
        const LabelItem& item = gLabelItems.at(i);
        // Only x is shifted by the column's left edge; every column shares the same y.
        const QPoint at(left + to_dots(item.x, dotsPerMm), to_dots(item.y, dotsPerMm));
        const int w = to_dots(item.width, dotsPerMm);
        const int h = to_dots(item.height, dotsPerMm);
        switch (item.type) {
        case 0: {
            const QByteArray content = label_bytes(label_qr_content(sn, qrText));
            // Empty content draws nothing and counts no failure; the QR square takes the item's
            // width for both sides, so its height is unused.
            if (!content.isEmpty())
                draw_symbol(painter, QRect(at, QSize(w, w)), LabelBarcode::QrCode, content, i, item);
            break;
        }
        case 1:
            draw_text(painter, w, at, item.text);
            break;
        case 2:
            // A line is a black rectangle filled to the item's width and height.
            painter.fillRect(QRect(at, QSize(w, h)), Qt::black);
            break;
        case 3: {
            // item.text holds the path of the picture file.
            const QPixmap picture(item.text);
            if (picture.isNull())
                label_item_failed(i, item, "picture cannot be read");
            else
                painter.drawPixmap(QRect(at, QSize(w, h)), picture);
            break;
        }
        case 4:
            // Tested here as well as in print_label: with SN/Show off, sn items in the layout
            // print nothing.
            if (cfg.snShow)
                draw_text(painter, w, at, label_sn_text(sn));
            break;
        case 5: {
            const QByteArray content = label_bytes(label_barcode_content(item, sn, iccid));
            if (content.isEmpty())
                break;
            // The limit counts a terminating NUL, so 35 UTF-8 bytes pass and 36 fail; non-ASCII
            // characters take more than one byte each.
            if (content.size() + 1 > kBarcodeLimit)
                label_item_failed(i, item, "bar code content too long");
            else
                draw_symbol(painter, QRect(at, QSize(w, h)), LabelBarcode::Code128, content, i, item);
            break;
        }
        case 6:
            if (!iccid.isEmpty())
                draw_text(painter, w, at, QStringLiteral("ICCID:") + iccid);
            break;
        case 7:
            if (!mac.isEmpty())
                draw_text(painter, w, at, QStringLiteral("MAC:") + mac);
            break;
        default:
            // Counted, not drawn, so a layout from a newer designer still prints its known items.
            label_item_failed(i, item, "unknown type");
            break;
        }
    }
}
} // namespace

int print_label_normal(QString sn, QString qrText, QString iccid, QString mac)
{
    // QPrinter and fonts need the GUI application; a console caller has no printer.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qDebug() << "printer is inValid!";
        return kLabelPrintPrinterInvalid;
    }
    const LabelPrintConfig& cfg = gLabelPrintConfig;
    // When set, output goes to that PDF file and the default-printer check below is skipped.
    const QString pdf = qEnvironmentVariable("LINESTATION_LABEL_PDF");

    QPrinter printer(QPrinter::ScreenResolution);
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    qDebug() << "printerName:" << (pdf.isEmpty() ? printer.printerName() : pdf);
    // Without a default printer Qt falls back to an unnamed PDF target, which
    // is valid to Qt but prints nowhere.
    if (!printer.isValid() || (pdf.isEmpty() && QPrinterInfo::defaultPrinter().isNull())) {
        qDebug() << "printer is inValid!";
        return kLabelPrintPrinterInvalid;
    }

    // Width spans every column: labelWidth 40, paperSpacing 2, printMode 2 and xOffset 0 give (2 +
    // 40) * 2 + 40 = 124 mm.
    const float width = (static_cast<float>(cfg.paperSpacing) + static_cast<float>(cfg.labelWidth)) *
                            static_cast<float>(cfg.printMode) +
                        static_cast<float>(cfg.labelWidth) + static_cast<float>(cfg.xOffset);
    const float height = static_cast<float>(cfg.labelHeight) + static_cast<float>(cfg.yOffset);
    // Width is truncated to whole millimetres while height keeps its fraction; ExactMatch keeps Qt
    // from snapping to a standard paper size.
    const QPageSize page(QSizeF(std::trunc(width), height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    printer.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
    // printNum below 1 still prints one copy.
    const int copies = qMax(1, cfg.printNum);
    printer.setCopyCount(copies);

    const QList<int> resolutions = printer.supportedResolutions();
    // 203 dpi is assumed when the printer lists no resolution.
    const int resolution = resolutions.isEmpty() ? 203 : resolutions.last();
    printer.setResolution(resolution);
    qDebug() << "label resolution:" << resolution << "dpi";
    const float dotsPerMm = static_cast<float>(resolution) / 25.4f;
    // Each term is truncated on its own: at 203 dpi (7.992 dots/mm) a 40 mm label and 2 mm gap
    // give 319 + 15 = 334 dots per column.
    const int pitch = static_cast<int>(static_cast<float>(cfg.labelWidth) * dotsPerMm) +
                      static_cast<int>(static_cast<float>(cfg.paperSpacing) * dotsPerMm);

    QPainter painter;
    if (!painter.begin(&printer)) {
        qDebug() << "printer is inValid!";
        return kLabelPrintPrinterInvalid;
    }
    // Set once here; draw_text changes only its pixel size.
    painter.setFont(QFont(QStringLiteral("SimHei")));
    // A target that cannot print copies itself (a PDF file) gets one page per copy.
    const int pages = printer.supportsMultipleCopies() ? 1 : qMin(copies, kMaxCopyPages);
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            printer.newPage();
        // Later pages draw the same items again, so their failures are rolled back to this
        // snapshot after drawing.
        const int failuresBefore = gLabelItemFailures;
        // printMode, clamped to 0..2 by print_label, gives one to three columns.
        for (int c = 0; c <= cfg.printMode; ++c)
            draw_column(painter, pitch * c, dotsPerMm, sn, qrText, iccid, mac);
        if (p > 0)
            gLabelItemFailures = failuresBefore; // count each left-out item once
    }
    painter.end();
    return kLabelPrintOk;
}

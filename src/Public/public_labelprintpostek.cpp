/*
 * Prints the configured label layout on a Postek printer through the loaded library. The setup
 * calls form a chain: each step runs only while the previous one returned 0, so the first non-zero
 * code skips the rest, including drawing and printing, and becomes the result. Every layout item
 * is drawn once per column, with printMode + 1 columns spaced pitch dots apart. An item that
 * cannot be drawn is reported through label_item_failed and does not stop the others. Once the
 * library is ready, the port is closed whatever the outcome.
 */
#include "public_labelprint.h"
#include "public_labelprintlibs.h"

#include <QDebug>

namespace {
// Field limits of the Postek library's callers, the terminating NUL included.
constexpr int kQrLimit = 511;
constexpr int kBarcodeLimit = 128;

// True when the field and its terminating NUL fit the limit. With kBarcodeLimit 128, 127 bytes
// pass and 128 bytes fail.
bool fits(const QByteArray& field, int limit)
{
    return field.size() + 1 <= limit;
}

// The library takes unsigned dots; a negative position would wrap round to the
// far end of the printer's coordinate range.
bool placeable(int x, const LabelItem& item)
{
    // Width and height are checked too, because lines, pictures and bar codes pass them to the
    // library as unsigned values.
    return x >= 0 && item.y >= 0 && item.width >= 0 && item.height >= 0;
}

// A non-zero return from the library counts as failure here. The name is the library object name
// that the caller chooses per item type.
void draw_text(int index, const LabelItem& item, int x, const QByteArray& name, const QString& text)
{
    const QByteArray bytes = label_bytes(text);
    if (gLabelPrinterLibs.PTK_DrawTextTrueTypeW(x, item.y, item.width, 0, kLabelFaceName, 1, 400, 0, 0, 0,
                                                name.constData(), bytes.constData()) != 0)
        label_item_failed(index, item, "text not drawn");
}

void draw_item(int index, const LabelItem& item, int x, const QString& sn, const QString& qrText, const QString& iccid,
               const QString& mac)
{
    const LabelPrinterLibs& lib = gLabelPrinterLibs;
    const LabelPrintConfig& cfg = gLabelPrintConfig;
    if (!placeable(x, item)) {
        label_item_failed(index, item, "negative position or size");
        return;
    }
    // After the placeable check these casts cannot wrap.
    const unsigned int ux = static_cast<unsigned int>(x);
    const unsigned int uy = static_cast<unsigned int>(item.y);
    switch (item.type) {
    case 0: {
        const QByteArray content = label_bytes(label_qr_content(sn, qrText));
        // Empty content draws nothing and reports no failure.
        if (content.isEmpty())
            break;
        // Content of 511 bytes needs 512 with its NUL, so it is refused before it reaches the
        // library.
        if (!fits(content, kQrLimit))
            label_item_failed(index, item, "QR content too long");
        else if (lib.PTK_DrawBar2D_QREx(ux, uy, 0, static_cast<unsigned int>(cfg.qrSize), 0, 3, 8, "QR1",
                                        content.constData()) != 0)
            label_item_failed(index, item, "QR code refused");
        break;
    }
    case 1:
        // Item 3 is named "Text3", so each text item within a column gets its own name.
        draw_text(index, item, x, QByteArray("Text") + QByteArray::number(index), item.text);
        break;
    case 2:
        if (lib.PTK_DrawLineOr(ux, uy, static_cast<unsigned int>(item.width), static_cast<unsigned int>(item.height)) !=
            0)
            label_item_failed(index, item, "line refused");
        break;
    case 3: {
        const QByteArray name = QByteArray("Image") + QByteArray::number(index);
        const QByteArray path = label_bytes(item.text);
        // Here item.text holds the picture's file path, and width and height go to the library as
        // given.
        if (lib.PTK_AnyGraphicsPrint(ux, uy, name.constData(), path.constData(), 0,
                                     static_cast<unsigned int>(item.width), static_cast<unsigned int>(item.height),
                                     0) != 0)
            label_item_failed(index, item, "picture not printed");
        break;
    }
    case 4:
        // Drawn whether or not the serial number is switched on: the layout
        // only holds this item while it is.
        draw_text(index, item, x, "SN", label_sn_text(sn));
        break;
    case 5: {
        const QByteArray content = label_bytes(label_barcode_content(item, sn, iccid));
        if (content.isEmpty())
            break;
        // Content of 128 bytes is the shortest length refused here.
        if (!fits(content, kBarcodeLimit))
            label_item_failed(index, item, "bar code content too long");
        else if (lib.PTK_DrawBarcode(ux, uy, 0, "1", static_cast<unsigned int>(item.width), 0,
                                     static_cast<unsigned int>(item.height), 'N', content.constData()) != 0)
            label_item_failed(index, item, "bar code refused");
        break;
    }
    case 6:
        // A device without a SIM card gets no bare "ICCID:" line.
        if (!iccid.isEmpty())
            draw_text(index, item, x, "CTEI", QStringLiteral("ICCID:") + iccid);
        break;
    case 7:
        if (!mac.isEmpty())
            draw_text(index, item, x, "MAC", QStringLiteral("MAC:") + mac);
        break;
    // An unknown type is reported and skipped; the remaining items are still drawn.
    default:
        label_item_failed(index, item, "unknown type");
        break;
    }
}
} // namespace

// Returns kLabelPrintPostekMissing when the library is not loaded; otherwise returns 0 or the
// first non-zero library code.
int print_label_postek(QString sn, QString qrText, QString iccid, QString mac)
{
    const LabelPrinterLibs& lib = gLabelPrinterLibs;
    if (!lib.postekReady) {
        qDebug() << "Postek printer library not loaded";
        return kLabelPrintPostekMissing;
    }
    const LabelPrintConfig& cfg = gLabelPrintConfig;
    const unsigned int dots = static_cast<unsigned int>(cfg.dotsPerMm);
    // Dots from one label's left edge to the next. With 8 dots per mm, a 2 mm gap and 40 mm
    // labels, this is 16 + 320 = 336.
    const int pitch = cfg.paperSpacing * cfg.dotsPerMm + cfg.labelWidth * cfg.dotsPerMm;

    // OpenPort's result starts the chain, and a non-zero code skips every later call except
    // ClosePort.
    int rc = lib.OpenPort(255);
    if (rc == 0)
        rc = lib.PTK_FeedBack();
    if (rc == 0)
        rc = lib.PTK_ClearBuffer();
    if (rc == 0)
        rc = lib.PTK_SetLabelHeight(static_cast<unsigned int>(cfg.labelHeight) * dots,
                                    static_cast<unsigned int>(cfg.paperSpacing) * dots, 0, 0);
    // The print width spans every column. With printMode 1 and the numbers above it is 336 * 1 +
    // 320 = 656 dots: two labels and the gap between them.
    if (rc == 0)
        rc = lib.PTK_SetLabelWidth(static_cast<unsigned int>(pitch * cfg.printMode + cfg.labelWidth * cfg.dotsPerMm));
    if (rc == 0)
        rc = lib.PTK_SetDarkness(static_cast<unsigned int>(cfg.printDarkness));
    if (rc == 0)
        rc = lib.PTK_SetCoordinateOrigin(0, 0);
    if (rc == 0)
        rc = lib.PTK_SetFontGap(0);
    if (rc == 0) {
        // c runs up to printMode inclusive, so printMode 0 prints a single column.
        for (int c = 0; c <= cfg.printMode; ++c) {
            for (int i = 0; i < gLabelItems.size(); ++i)
                draw_item(i, gLabelItems.at(i), pitch * c + gLabelItems.at(i).x, sn, qrText, iccid, mac);
        }
        // With printNum below 1 nothing is printed and rc stays 0, so the call still reports
        // success after the final feed.
        if (cfg.printNum >= 1)
            rc = lib.PTK_PrintLabel(1, static_cast<unsigned int>(cfg.printNum));
        if (rc == 0)
            rc = lib.PTK_FeedBack();
    }
    // Reached on every path past the library check, including when OpenPort itself failed.
    lib.ClosePort();
    if (rc != 0)
        qDebug() << "Postek printer failed:" << rc;
    return rc;
}

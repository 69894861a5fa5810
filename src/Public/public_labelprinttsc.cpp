/*
 * Prints the same label layout on a TSC printer, building most items as TSPL command text and
 * sending it through the library. Setup commands and items are sent without checking the library's
 * replies. Only printlabel's result decides the outcome, so kLabelPrintOk comes back only when
 * that call returns non-zero. Unlike the Postek path, pictures are skipped and the serial number
 * is drawn only when cfg.snShow is set. QR and bar code contents holding control characters are
 * refused before sending. Label sizes go to the printer in millimetres, while item positions stay
 * in dots.
 */
#include "public_labelprint.h"
#include "public_labelprintlibs.h"

#include <QDebug>

namespace {
// Command buffers of the TSC library's callers: a command and its NUL must fit.
constexpr int kSetupLimit = 32;
// Applies to BAR commands only; the setup commands use kSetupLimit.
constexpr int kBarLimit = 31;
constexpr int kCommandLimit = 255;

// TSPL has no backslash escape for a quote inside a quoted field, only \["].
QByteArray tspl_quoted(const QByteArray& text)
{
    QByteArray out = text;
    // Each quote grows the text by four bytes, for example ab"c becomes ab\["]c, and this growth
    // counts against the command limit.
    out.replace('"', "\\[\"]");
    return out;
}

// Sends a command that fits its buffer; a longer one would be cut inside its
// quoted field and swallow the commands after it, so it is left out.
bool send(const QByteArray& command, int limit)
{
    // With kSetupLimit 32, a 31-character command is sent and a 32-character one is dropped.
    if (command.size() + 1 > limit)
        return false;
    gLabelPrinterLibs.sendcommand(command.constData());
    return true;
}

void draw_text(int index, const LabelItem& item, int x, const QString& text)
{
    const QByteArray bytes = label_bytes(text);
    // Here a return of 0 counts as failure, the opposite of the Postek calls.
    if (gLabelPrinterLibs.windowsfont(x, item.y, item.width, 0, 0, 0, kLabelFaceName, bytes.constData()) == 0)
        label_item_failed(index, item, "text not drawn");
}
} // namespace

int print_label_tsc(QString sn, QString qrText, QString iccid, QString mac)
{
    const LabelPrinterLibs& lib = gLabelPrinterLibs;
    // Unlike the Postek path, no log line is written for a missing library.
    if (!lib.tscReady)
        return kLabelPrintTscFailed;
    const LabelPrintConfig& cfg = gLabelPrintConfig;

    lib.openport("USB");
    // The width covers all columns plus one gap. With printMode 1, 40 mm labels and a 2 mm gap
    // this gives SIZE 82 mm, matching the Postek path's 656 dots at 8 dots per mm.
    send(QStringLiteral("SIZE %1 mm,%2 mm")
             .arg((cfg.printMode + 1) * cfg.labelWidth + cfg.paperSpacing)
             .arg(cfg.labelHeight)
             .toLatin1(),
         kSetupLimit);
    send(QStringLiteral("GAP %1 mm,0 mm").arg(cfg.paperSpacing).toLatin1(), kSetupLimit);
    // Placed after SIZE and GAP and before the speed and density settings.
    lib.clearbuffer();
    send("SPEED 3", kSetupLimit);
    send(QStringLiteral("DENSITY %1").arg(cfg.printDarkness).toLatin1(), kSetupLimit);

    // The same column pitch in dots as the Postek path, added to each item's x below.
    const int pitch = cfg.dotsPerMm * cfg.paperSpacing + cfg.dotsPerMm * cfg.labelWidth;
    for (int c = 0; c <= cfg.printMode; ++c) {
        for (int i = 0; i < gLabelItems.size(); ++i) {
            const LabelItem& item = gLabelItems.at(i);
            const int x = pitch * c + item.x;
            const int y = item.y;
            switch (item.type) {
            case 0: {
                const QByteArray content = label_bytes(label_qr_content(sn, qrText));
                if (content.isEmpty())
                    break;
                // The content is appended last and escaped, so a quote inside it cannot end the
                // field early: a"b is sent as "a\["]b".
                const QByteArray command = QStringLiteral("QRCODE %1,%2,L,%3,A,0,M2,S3,X%4,\"")
                                               .arg(x)
                                               .arg(y)
                                               .arg(cfg.qrSize)
                                               .arg(cfg.qrSize * cfg.qrAreaFactor)
                                               .toLatin1() +
                                           tspl_quoted(content) + '"';
                // The control check runs first, so refused content is never sent even when it is
                // short enough.
                if (label_has_control(content))
                    label_item_failed(i, item, "line break in the QR content");
                else if (!send(command, kCommandLimit))
                    label_item_failed(i, item, "QR content too long for the command");
                break;
            }
            case 1:
                draw_text(i, item, x, item.text);
                break;
            case 2:
                // Only the length of the command is checked. With pitch 336, column 1 and item.x
                // 10, x is 346.
                if (!send(QStringLiteral("BAR %1,%2,%3,%4").arg(x).arg(y).arg(item.width).arg(item.height).toLatin1(),
                          kBarLimit))
                    label_item_failed(i, item, "bar out of range");
                break;
            case 3:
                break; // pictures are not sent to TSC printers
            case 4:
                // Unlike the Postek path, the serial number item depends on this switch as well as
                // on the layout.
                if (cfg.snShow)
                    draw_text(i, item, x, label_sn_text(sn));
                break;
            case 5: {
                const QByteArray content = label_bytes(label_barcode_content(item, sn, iccid));
                if (content.isEmpty())
                    break;
                const QByteArray command = QStringLiteral("BARCODE %1,%2,\"128\",%3,0,0,%4,1,\"")
                                               .arg(x)
                                               .arg(y)
                                               .arg(item.height)
                                               .arg(item.width)
                                               .toLatin1() +
                                           tspl_quoted(content) + '"';
                if (label_has_control(content))
                    label_item_failed(i, item, "line break in the bar code content");
                else if (!send(command, kCommandLimit))
                    label_item_failed(i, item, "bar code content too long for the command");
                break;
            }
            case 6:
                if (!iccid.isEmpty())
                    draw_text(i, item, x, QStringLiteral("ICCID:") + iccid);
                break;
            case 7:
                if (!mac.isEmpty())
                    draw_text(i, item, x, QStringLiteral("MAC:") + mac);
                break;
            default:
                label_item_failed(i, item, "unknown type");
                break;
            }
        }
    }

    int printed = 0;
    // A printNum of 0 leaves printed at 0, so the call reports kLabelPrintTscFailed.
    if (cfg.printNum > 0)
        printed = lib.printlabel("1", QByteArray::number(cfg.printNum).constData());
    // The port is closed whether or not anything printed.
    lib.closeport();
    if (printed == 0)
        qDebug() << "TSC printer took no label";
    return printed != 0 ? kLabelPrintOk : kLabelPrintTscFailed;
}

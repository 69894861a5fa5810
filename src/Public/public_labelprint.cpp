/*
 * Loads the two printer libraries at run time, keeps their entry points in gLabelPrinterLibs and
 * runs the steps of printing one label row that come before any route. init_print_dll first
 * releases anything loaded earlier, then resolves every Postek and TSC entry point; a route's
 * ready flag is set only when all of its names resolved. print_label reloads the layout, clamps
 * the row count, rejects missing device strings, seeds gLabelItemFailures from the layout's
 * skipped entries and dispatches to one route by universalPrint and brand. The small helpers below
 * decide which content each item type carries.
 */
#include "public_labelprint.h"

#include "apppaths.h"
#include "public_labelprintlibs.h"
#include "public_translate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibrary>

#include <memory>

LabelPrinterLibs gLabelPrinterLibs;
int gLabelItemFailures = 0;
const char kLabelFaceName[] = "\xBA\xDA\xCC\xE5";

namespace {
// Held here so the libraries stay loaded while gLabelPrinterLibs holds addresses inside them.
std::unique_ptr<QLibrary> gTscLibrary;
std::unique_ptr<QLibrary> gPostekLibrary;
QString gLibraryDir;

// Stores the resolved address even when it is null, so a name that is absent leaves its pointer
// null rather than stale.
template <typename Fn> bool resolve(QLibrary& library, const char* name, Fn* target)
{
    *target = reinterpret_cast<Fn>(library.resolve(name));
    if (!*target)
        qDebug() << "entry point missing:" << name << "in" << library.fileName();
    return *target != nullptr;
}

std::unique_ptr<QLibrary> load(const QString& fileName)
{
    // The path is built at each load, so a folder set with PUBLIC_SetPrinterLibraryDir applies
    // from the next init_print_dll on.
    auto library = std::make_unique<QLibrary>(PUBLIC_PrinterLibraryDir() + QLatin1Char('/') + fileName);
    if (library->load())
        return library;
    qDebug() << library->errorString();
    return nullptr;
}
} // namespace

QString PUBLIC_PrinterLibraryDir()
{
    if (!gLibraryDir.isEmpty())
        return gLibraryDir;
    return AppPaths::library_dir();
}

void PUBLIC_SetPrinterLibraryDir(const QString& dir)
{
    gLibraryDir = dir;
}

int init_print_dll()
{
    // Releasing first means a second call starts from no pointers and no loaded library.
    free_print_dll();
    LabelPrinterLibs& l = gLabelPrinterLibs;

    gPostekLibrary = load(QStringLiteral("libcdfpsk.so"));
    if (!gPostekLibrary) {
        qDebug() << "load CDFPSK.dll failed!";
    } else {
        QLibrary& p = *gPostekLibrary;
        // Every name is tried, so the log lists all that are missing.
        bool ok = resolve(p, "OpenPort", &l.OpenPort);
        // The call stands left of && ok: written the other way round, the first false would skip
        // every later lookup.
        ok = resolve(p, "ClosePort", &l.ClosePort) && ok;
        ok = resolve(p, "PTK_FeedBack", &l.PTK_FeedBack) && ok;
        ok = resolve(p, "PTK_ClearBuffer", &l.PTK_ClearBuffer) && ok;
        ok = resolve(p, "PTK_SetLabelHeight", &l.PTK_SetLabelHeight) && ok;
        ok = resolve(p, "PTK_SetLabelWidth", &l.PTK_SetLabelWidth) && ok;
        ok = resolve(p, "PTK_SetDarkness", &l.PTK_SetDarkness) && ok;
        ok = resolve(p, "PTK_SetCoordinateOrigin", &l.PTK_SetCoordinateOrigin) && ok;
        ok = resolve(p, "PTK_SetFontGap", &l.PTK_SetFontGap) && ok;
        ok = resolve(p, "PTK_DrawBar2D_QREx", &l.PTK_DrawBar2D_QREx) && ok;
        ok = resolve(p, "PTK_DrawTextTrueTypeW", &l.PTK_DrawTextTrueTypeW) && ok;
        ok = resolve(p, "PTK_DrawLineOr", &l.PTK_DrawLineOr) && ok;
        ok = resolve(p, "PTK_AnyGraphicsPrint", &l.PTK_AnyGraphicsPrint) && ok;
        ok = resolve(p, "PTK_DrawBarcode", &l.PTK_DrawBarcode) && ok;
        ok = resolve(p, "PTK_PrintLabel", &l.PTK_PrintLabel) && ok;
        // One missing entry point marks the whole Postek route unusable; the TSC library is still
        // loaded below.
        l.postekReady = ok;
    }

    gTscLibrary = load(QStringLiteral("libtsclib.so"));
    if (!gTscLibrary) {
        qDebug() << "load TSCLIB.dll failed!";
    } else {
        QLibrary& t = *gTscLibrary;
        bool ok = resolve(t, "openport", &l.openport);
        ok = resolve(t, "closeport", &l.closeport) && ok;
        ok = resolve(t, "sendcommand", &l.sendcommand) && ok;
        ok = resolve(t, "windowsfont", &l.windowsfont) && ok;
        ok = resolve(t, "printlabel", &l.printlabel) && ok;
        ok = resolve(t, "clearbuffer", &l.clearbuffer) && ok;
        // Same rule for TSC: tscReady needs all six names.
        l.tscReady = ok;
    }
    return 0;
}

int free_print_dll()
{
    // Pointers are cleared before the libraries unload, so none of them is left pointing into an
    // unloaded library.
    gLabelPrinterLibs = LabelPrinterLibs();
    if (gPostekLibrary) {
        gPostekLibrary->unload();
        gPostekLibrary.reset();
    }
    if (gTscLibrary) {
        gTscLibrary->unload();
        gTscLibrary.reset();
    }
    return 0;
}

void label_item_failed(int index, const LabelItem& item, const char* reason)
{
    // Only counts and logs; the caller leaves the item out, and print_label turns a non-zero count
    // into kLabelPrintItemFailed.
    ++gLabelItemFailures;
    qDebug() << "label item" << index << "type" << item.type << "left out:" << reason;
}

QString label_qr_content(const QString& sn, const QString& qrText)
{
    // With qrUseSN set the QR code carries the serial number and qrText is ignored.
    return gLabelPrintConfig.qrUseSN ? sn : qrText;
}

QString label_barcode_content(const LabelItem& item, const QString& sn, const QString& iccid)
{
    // An item whose text contains "SN" encodes the serial number; any other text, empty included,
    // encodes the ICCID.
    return item.text.contains(QLatin1String("SN")) ? sn : iccid;
}

QString label_sn_text(const QString& sn)
{
    const QString prefix = gLabelPrintConfig.snShowEnglish ? QStringLiteral("SN")
                                                           : PUBLIC_Translate(QStringLiteral("LineStation.Serialnum"));
    // With snShowEnglish and serial "A1" this gives "SN:A1".
    return prefix + QLatin1Char(':') + sn;
}

QByteArray label_bytes(const QString& text)
{
    return text.toUtf8();
}

bool label_has_control(const QByteArray& bytes)
{
    for (const char c : bytes) {
        // Bytes below 0x20 and DEL count; every byte of a multi-byte UTF-8 sequence is 0x80 or
        // above, so non-ASCII text passes.
        if (uchar(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

int print_label(QString sn, QString qrText, QString iccid, QString mac)
{
    // Read again on every print, so designer changes apply without a restart and
    // gLabelSkippedEntries is current for the failure count below.
    load_label_config();
    // A row holds one to three labels; a damaged value must not turn into
    // thousands of columns of commands.
    if (gLabelPrintConfig.printMode < 0 || gLabelPrintConfig.printMode > 2) {
        qDebug() << "Basic/PrintMode" << gLabelPrintConfig.printMode << "out of range, limited to 0..2";
        // Clamped in the global itself, so the routes, which read gLabelPrintConfig, see the
        // bounded value: 5 becomes 2, -1 becomes 0.
        gLabelPrintConfig.printMode = qBound(0, gLabelPrintConfig.printMode, 2);
    }
    const LabelPrintConfig& config = gLabelPrintConfig;
    // Strings are required only for what the layout shows: with qrShow off an empty qrText is
    // accepted.
    if (config.qrShow) {
        if (config.qrUseSN && sn.isEmpty())
            return kLabelPrintNoSerial;
        if (!config.qrUseSN && qrText.isEmpty())
            return kLabelPrintNoQrText;
    }
    if (config.snShow && sn.isEmpty())
        return kLabelPrintNoSerial;

    // Entries dropped at load count as failures from the start, so a row with an unreadable entry
    // still reports kLabelPrintItemFailed.
    gLabelItemFailures = gLabelSkippedEntries;
    int result = kLabelPrintOk;
    // universalPrint takes precedence over brand; brands match by substring and TSC is tested
    // first, so a brand containing both names takes the TSC route.
    if (config.universalPrint)
        result = print_label_normal(sn, qrText, iccid, mac);
    else if (config.brand.contains(QLatin1String("TSC")))
        result = print_label_tsc(sn, qrText, iccid, mac);
    else if (config.brand.contains(QLatin1String("Postek")))
        result = print_label_postek(sn, qrText, iccid, mac);
    else
        return kLabelPrintOk; // no printer of that brand: nothing to print

    // A label that lacks an item is not the label the operator laid out.
    if (result == kLabelPrintOk && gLabelItemFailures > 0) {
        qDebug() << "label printed without" << gLabelItemFailures << "item(s)";
        return kLabelPrintItemFailed;
    }
    // A route's own error code is returned as it is, even when items also failed, since the check
    // above needs kLabelPrintOk.
    return result;
}

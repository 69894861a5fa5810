#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The label layout file ./config/label.ini, shared by the label designer (which
// writes it) and the printing code (which reads it again before every print).

// Label settings. Members are named after the INI keys; the defaults are those of
// a file that lacks the key.
struct LabelPrintConfig
{
    bool universalPrint = false;              // Printer/UniversalPrint
    QString brand = QStringLiteral("Postek"); // Printer/Brand
    int dpi = 300;                            // Printer/DPI
    double xOffset = 0;                       // OriginCorrect/XOffset, mm
    double yOffset = 0;                       // OriginCorrect/YOffset, mm
    int labelWidth = 40;                      // Basic/LabelWidth, mm
    int labelHeight = 20;                     // Basic/LabelHeight, mm
    int printMode = 0;                        // Basic/PrintMode: labels per row minus one
    int paperSpacing = 2;                     // Basic/PaperSpacing, mm
    int printNum = 1;                         // Basic/PrintNum: copies
    int printDarkness = 8;                    // Basic/PrintDarkness
    bool qrShow = true;                       // QrCode/Show
    int qrSize = 6;                           // Qrcode/Size
    bool qrUseSN = false;                     // Qrcode/UseSN
    bool snShow = true;                       // SN/Show
    bool snShowEnglish = false;               // SN/ShowEnglish
    int snFontSize = 20;                      // SN/FontSize

    // Derived by compute_derived(). Designer: pixels per millimetre of the
    // preview and the QR item's side per unit of qrSize.
    int layoutScale = 12;
    int qrFactor = 29;
    // Printing: printer dots per millimetre and the QR area factor.
    int dotsPerMm = 12;
    int qrAreaFactor = 29;

    void compute_derived();
};

// One placed element of the label, in layout units (printer dots, or tenths of a
// millimetre for universal printing).
struct LabelItem
{
    int type = 0; // 0 qrcode, 1 text, 2 line, 3 image, 4 sn, 5 ccidbarcode, 6 ccid, 7 mac
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QString text;
};

// A key of the Labels group with its value as the INI store splits it.
using PUBLIC_LabelEntry = QPair<QString, QStringList>;

// Reads any label file. Keys are matched without regard to case ("Qrcode/Show"
// and "QrCode/Show" are one setting); a missing key takes its default, a value
// that is not a number reads as 0. *labels receives the Labels group in the
// order the INI store lists its keys ("0", "1", "10", "2"). Either pointer may
// be null. Returns false when the file does not exist or cannot be parsed; the
// outputs then hold the defaults and no entries.
bool PUBLIC_ReadLabelFile(const QString& path, LabelPrintConfig* config, QList<PUBLIC_LabelEntry>* labels);

// Parses fields 1 to 6 of a Labels entry (integers in base 10, a non-number
// reads as 0). Returns false, leaving *item alone, when fewer than six fields
// are present.
bool PUBLIC_LabelItemFromFields(const QStringList& fields, LabelItem* item);

// Rewrites path from scratch: every key in it is removed first, then the
// settings are written in a fixed order and rows[i] as "Labels/i" with the
// fields [type, x, y, width, height, text, i] (a row's own seventh field is
// replaced by i). Returns true when the file was written.
bool PUBLIC_WriteLabelFile(const QString& path, const LabelPrintConfig& config, const QList<QStringList>& rows);

// The file the printing code reads: label.ini in the settings folder unless another path
// was set (the command line prints from a layout of its own this way).
QString PUBLIC_LabelFilePath();
void PUBLIC_SetLabelFilePath(const QString& path);

// Process-wide layout state of the printing code, rebuilt by load_label_config.
extern LabelPrintConfig gLabelPrintConfig;
extern QList<LabelItem> gLabelItems;
// Entries of the last load left out for having fewer than six fields.
extern int gLabelSkippedEntries;

// Reads PUBLIC_LabelFilePath() into gLabelPrintConfig and gLabelItems, replacing
// the previous items. Entries with fewer than six fields are left out. Returns 0.
int load_label_config();

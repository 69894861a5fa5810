#pragma once

#include <QString>

// One label row for one device: serial number, QR text, ICCID and MAC placed
// as ./config/label.ini lays them out, on the system's default printer or on a
// TSC or Postek label printer through their libraries.

enum PUBLIC_LabelPrintResult : int
{
    kLabelPrintOk = 0,
    kLabelPrintNoSerial = -1,        // the layout shows or encodes the serial number, and there is none
    kLabelPrintNoQrText = -2,        // the QR code carries the device's QR text, and there is none
    kLabelPrintItemFailed = -3,      // printed, but an item was left out (see the log)
    kLabelPrintPrinterInvalid = -10, // system printer route: no usable default printer
    kLabelPrintTscFailed = 1,        // TSC route: library missing, no copies, or the printer took no job
    kLabelPrintPostekMissing = -20,  // Postek route: library or one of its entry points missing
};

// Loads the printer libraries (libtsclib.so, libcdfpsk.so) from the library
// folder and resolves their entry points; a missing one is logged and only its
// route fails. Returns 0.
int init_print_dll();
// Releases both libraries. Returns 0.
int free_print_dll();

// Reloads the layout file, checks the device's strings against it and prints
// through the route it names. Returns a PUBLIC_LabelPrintResult, or on the Postek
// route the library's first failure code.
int print_label(QString sn, QString qrText, QString iccid, QString mac);

// The routes, called by print_label after the checks.
int print_label_normal(QString sn, QString qrText, QString iccid, QString mac);
int print_label_tsc(QString sn, QString qrText, QString iccid, QString mac);
int print_label_postek(QString sn, QString qrText, QString iccid, QString mac);

// Folder the printer libraries are loaded from: the executable's unless set.
QString PUBLIC_PrinterLibraryDir();
void PUBLIC_SetPrinterLibraryDir(const QString& dir);

#pragma once

#include <QByteArray>
#include <QImage>

// QR Code and Code 128 symbols for the labels of the system printer, drawn by
// the zint library.
class LabelBarcode
{
public:
    enum Symbology
    {
        QrCode = 58,
        Code128 = 20
    };

    // The symbol as an RGB image, one or more pixels per module. Null when the
    // library refuses the content (empty, too long for the symbol, characters
    // the symbology cannot carry); *error then says why.
    static QImage render(Symbology symbology, const QByteArray& content, QString* error = nullptr);
};

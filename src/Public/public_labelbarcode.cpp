#include "public_labelbarcode.h"

#include <QString>

#include <zint.h>

#include <memory>

namespace {
struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
} // namespace

QImage LabelBarcode::render(Symbology symbology, const QByteArray& content, QString* error)
{
    if (content.isEmpty()) {
        if (error)
            *error = QStringLiteral("no content");
        return QImage();
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        if (error)
            *error = QStringLiteral("out of memory");
        return QImage();
    }
    symbol->symbology = symbology;
    // The label printers print Code 128 without the text line under the bars;
    // the system printer's labels match them.
    if (symbology == Code128)
        symbol->show_hrt = 0;
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char*>(content.constData()),
                                              content.size(), 0);
    // Warnings still leave a usable symbol; errors leave no bitmap at all.
    if (rc >= ZINT_ERROR || !symbol->bitmap || symbol->bitmap_width < 1 || symbol->bitmap_height < 1) {
        if (error)
            *error = QString::fromLatin1(symbol->errtxt);
        return QImage();
    }
    const QImage view(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height, symbol->bitmap_width * 3,
                      QImage::Format_RGB888);
    return view.copy();
}

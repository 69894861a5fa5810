#!/bin/sh
# Draws the label designer's preview pictures with zint (Debian's libzint-dev):
# Resources/qc.png, a QR code, and Resources/bc.png, a Code 128 bar code without
# a human-readable line, as the label printers print them. The designer scales
# them to each item's size, so their contents only have to look right.
#
#   scripts/make-label-pictures.sh [OUTPUT-FOLDER]   (default: Resources)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$here/Resources"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/pictures.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <zint.h>

static int draw(int symbology, const char *content, float scale, float height, const char *path)
{
    struct zint_symbol *symbol = ZBarcode_Create();
    int rc;
    if (!symbol)
        return 1;
    symbol->symbology = symbology;
    symbol->scale = scale;
    if (height > 0)
        symbol->height = height;
    symbol->show_hrt = 0;
    strncpy(symbol->outfile, path, sizeof symbol->outfile - 1);
    rc = ZBarcode_Encode_and_Print(symbol, (const unsigned char *)content, 0, 0);
    if (rc >= ZINT_ERROR)
        fprintf(stderr, "%s: %s\n", path, symbol->errtxt);
    ZBarcode_Delete(symbol);
    return rc >= ZINT_ERROR;
}

int main(int argc, char **argv)
{
    char qr[1024];
    char bar[1024];
    if (argc != 2)
        return 2;
    snprintf(qr, sizeof qr, "%s/qc.png", argv[1]);
    snprintf(bar, sizeof bar, "%s/bc.png", argv[1]);
    /* A short text keeps the QR code at its smallest version, 21 modules. */
    return draw(BARCODE_QRCODE, "LineStation", 2.0f, 0.0f, qr) |
           draw(BARCODE_CODE128, "03001234567890123456", 1.0f, 40.0f, bar);
}
EOF

${CC:-cc} -O1 -o "$work/pictures" "$work/pictures.c" -lzint
mkdir -p "$out"
"$work/pictures" "$out"
ls -l "$out/qc.png" "$out/bc.png"

// label.ini is written by the designer but edited by hand as well, and the
// printing code reads it again before every label.
#include "public_labelconfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> gDir;

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_label_config: %s\n", what);
    abort();
}

void check_derived(const LabelPrintConfig& c)
{
    if (c.dotsPerMm != 8 && c.dotsPerMm != 12)
        fail("dots per millimetre neither 8 nor 12");
    if (c.qrAreaFactor != 24 && c.qrAreaFactor != 29)
        fail("QR area factor neither 24 nor 29");
    if (c.layoutScale <= 0 || c.qrFactor <= 0)
        fail("a layout factor that is not positive");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(silent);
    gDir.reset(new QTemporaryDir);
    return gDir->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return -1;
    // A new name each time: the settings store caches a file by name and
    // re-reads it only when its size or time changed, which a rewrite within
    // the same second may not show.
    static quint64 serial = 0;
    const QString path = gDir->filePath(QStringLiteral("label-%1.ini").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write the temporary label.ini");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    LabelPrintConfig config;
    QList<PUBLIC_LabelEntry> entries;
    PUBLIC_ReadLabelFile(path, &config, &entries);
    check_derived(config);
    PUBLIC_ReadLabelFile(path, nullptr, nullptr);

    // The printing code's own load: every entry is either an item or counted.
    PUBLIC_SetLabelFilePath(path);
    load_label_config();
    check_derived(gLabelPrintConfig);
    if (gLabelItems.size() + gLabelSkippedEntries != entries.size())
        fail("entries neither loaded nor counted as skipped");
    for (const PUBLIC_LabelEntry& entry : entries) {
        LabelItem item;
        item.text = QStringLiteral("untouched");
        if (!PUBLIC_LabelItemFromFields(entry.second, &item) && item.text != QLatin1String("untouched"))
            fail("a rejected entry changed the item");
    }
    QFile::remove(path);
    return 0;
}

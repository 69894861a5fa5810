// label.ini is written by the designer but edited by hand as well, and the
// printing code reads it again before every label.
#include "fuzzinifile.h"
#include "public_labelconfig.h"

#include <QtGlobal>

#include <cstdint>

namespace {
[[noreturn]] void fail(const char* what)
{
    fuzzini::fail("fuzz_label_config", what);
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
    return fuzzini::initialize();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return -1;
    const QString path = fuzzini::write_input("fuzz_label_config", "label", data, size);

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

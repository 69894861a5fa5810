/*
 * Reads and writes the label layout INI file and keeps the process-wide copy of it that printing
 * uses. PUBLIC_ReadLabelFile checks the file in two ways: the store's own status, and a parse of a
 * private copy. It then reads every setting through FoldedIni, so keys match without regard to
 * case, and collects the raw entries of the Labels group. load_label_config turns those entries
 * into gLabelItems through PUBLIC_LabelItemFromFields and counts the rejected ones in
 * gLabelSkippedEntries, which print_label uses as the starting failure count. compute_derived runs
 * on every read, so the scale factors always follow the dpi and universalPrint just read.
 */
#include "public_labelconfig.h"

#include "apppaths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

LabelPrintConfig gLabelPrintConfig;
QList<LabelItem> gLabelItems;
// Reset to 0 by every load_label_config, so it always describes the last load only.
int gLabelSkippedEntries = 0;

namespace {
const QString kLabelsGroup = QStringLiteral("labels");

QString gLabelFilePath; // empty: label.ini in the settings folder

// Whether the INI store finds the file malformed. It says so only when it
// parses the file: a second store on the same file is served from its cache,
// without the error, and with whatever it half read. A copy under a name of
// its own is always parsed, so the file reads the same for every label.
bool malformed_ini(const QString& path)
{
    // The temporary folder and its copy are removed when dir goes out of scope, so each check
    // leaves no file behind.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("label.ini"));
    if (!dir.isValid() || !QFile::copy(path, copy))
        return true; // unchecked is not sound: read as defaults
    QSettings ini(copy, QSettings::IniFormat);
    // Same codec as the reader in PUBLIC_ReadLabelFile, so both parse the file's bytes the same
    // way.
    ini.setIniCodec("utf-8");
    return ini.status() != QSettings::NoError;
}

// Qt's INI store matches keys with their case on Linux, while the designer and
// the printing code spell some keys differently ("Qrcode/Show", "QrCode/Show").
// Every key is therefore looked up through its lower-case form; a key written
// with the exact spelling asked for wins over another spelling of it.
class FoldedIni
{
public:
    // The index is built once from the keys present now; keys added to the store later are not in
    // it.
    explicit FoldedIni(QSettings& ini) : m_ini(ini)
    {
        const QStringList keys = ini.allKeys();
        for (const QString& key : keys) {
            const QString folded = key.toLower();
            // Of two spellings that fold alike, the first in allKeys() order is kept;
            // "QrCode/Show" sorts before "Qrcode/Show" because 'C' precedes 'c', so it is the one
            // indexed.
            if (!m_keys.contains(folded))
                m_keys.insert(folded, key);
        }
    }

    QVariant value(const QString& key) const
    {
        // An exact match is tried first: asking for "Qrcode/Size" when both "Qrcode/Size" and
        // "QrCode/Size" are stored returns the former.
        if (m_ini.contains(key))
            return m_ini.value(key);
        const auto it = m_keys.constFind(key.toLower());
        // An absent key gives an invalid QVariant, which each to_* helper below turns into its
        // fallback.
        return it == m_keys.constEnd() ? QVariant() : m_ini.value(it.value());
    }

    int to_int(const QString& key, int fallback) const
    {
        const QVariant v = value(key);
        // A key that is present but not numeric converts to 0, not to the fallback: "abc" gives 0.
        return v.isValid() ? v.toInt() : fallback;
    }

    double to_double(const QString& key, double fallback) const
    {
        const QVariant v = value(key);
        return v.isValid() ? v.toDouble() : fallback;
    }

    bool to_bool(const QString& key, bool fallback) const
    {
        const QVariant v = value(key);
        // A present string value is false only for "0" or "false" in any case; "yes" reads as
        // true.
        return v.isValid() ? v.toBool() : fallback;
    }

    QString to_string(const QString& key, const QString& fallback) const
    {
        const QVariant v = value(key);
        return v.isValid() ? v.toString() : fallback;
    }

private:
    QSettings& m_ini;
    QHash<QString, QString> m_keys; // lower-case key -> key as stored
};

int field_to_int(const QString& field)
{
    bool ok = false;
    // Base 10 after trimming: " 12 " gives 12, while "0x1A" and "1.5" fail and give 0.
    const int n = field.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}
} // namespace

void LabelPrintConfig::compute_derived()
{
    // Universal printing uses the fixed factors 10 and 1; otherwise any dpi other than 300 takes
    // the 8-dot values, so 203 and 600 both give layoutScale 8 and qrFactor 24.
    layoutScale = universalPrint ? 10 : (dpi == 300 ? 12 : 8);
    qrFactor = universalPrint ? 1 : (dpi == 300 ? 29 : 24);
    // These two follow dpi alone, e.g. dpi 300 gives 12 and 29 even with universalPrint set.
    dotsPerMm = dpi == 300 ? 12 : 8;
    qrAreaFactor = dpi == 300 ? 29 : 24;
}

bool PUBLIC_ReadLabelFile(const QString& path, LabelPrintConfig* config, QList<PUBLIC_LabelEntry>* labels)
{
    // Outputs are built in locals and copied at the end, so a failed read leaves defaults, never a
    // partly read configuration.
    LabelPrintConfig cfg;
    QList<PUBLIC_LabelEntry> entries;
    bool ok = false;
    if (QFileInfo(path).isFile()) {
        QSettings ini(path, QSettings::IniFormat);
        ini.setIniCodec("utf-8");
        // The store's status covers this handle; malformed_ini additionally parses a fresh copy,
        // catching a file this handle may have been served half read from the cache.
        ok = ini.status() == QSettings::NoError && !malformed_ini(path);
        if (ok) {
            const FoldedIni f(ini);
            // Each setting falls back to the member's default when the key is absent.
            cfg.universalPrint = f.to_bool(QStringLiteral("Printer/UniversalPrint"), cfg.universalPrint);
            cfg.brand = f.to_string(QStringLiteral("Printer/Brand"), cfg.brand);
            cfg.dpi = f.to_int(QStringLiteral("Printer/DPI"), cfg.dpi);
            cfg.xOffset = f.to_double(QStringLiteral("OriginCorrect/XOffset"), cfg.xOffset);
            cfg.yOffset = f.to_double(QStringLiteral("OriginCorrect/YOffset"), cfg.yOffset);
            cfg.labelWidth = f.to_int(QStringLiteral("Basic/LabelWidth"), cfg.labelWidth);
            cfg.labelHeight = f.to_int(QStringLiteral("Basic/LabelHeight"), cfg.labelHeight);
            cfg.printMode = f.to_int(QStringLiteral("Basic/PrintMode"), cfg.printMode);
            cfg.paperSpacing = f.to_int(QStringLiteral("Basic/PaperSpacing"), cfg.paperSpacing);
            cfg.printNum = f.to_int(QStringLiteral("Basic/PrintNum"), cfg.printNum);
            cfg.printDarkness = f.to_int(QStringLiteral("Basic/PrintDarkness"), cfg.printDarkness);
            cfg.qrShow = f.to_bool(QStringLiteral("QrCode/Show"), cfg.qrShow);
            cfg.qrSize = f.to_int(QStringLiteral("Qrcode/Size"), cfg.qrSize);
            cfg.qrUseSN = f.to_bool(QStringLiteral("Qrcode/UseSN"), cfg.qrUseSN);
            cfg.snShow = f.to_bool(QStringLiteral("SN/Show"), cfg.snShow);
            cfg.snShowEnglish = f.to_bool(QStringLiteral("SN/ShowEnglish"), cfg.snShowEnglish);
            cfg.snFontSize = f.to_int(QStringLiteral("SN/FontSize"), cfg.snFontSize);

            // allKeys() is sorted, so the items come in the store's order.
            const QStringList keys = ini.allKeys();
            for (const QString& key : keys) {
                const int slash = key.indexOf(QLatin1Char('/'));
                // Only keys of the form group/name are taken; a key with a second slash belongs to
                // a subgroup and is skipped.
                if (slash < 0 || key.indexOf(QLatin1Char('/'), slash + 1) >= 0)
                    continue;
                // The group is matched without case, so "Labels/3" and "labels/3" both count; the
                // entry keeps the name after the slash as stored.
                if (key.leftRef(slash).compare(kLabelsGroup, Qt::CaseInsensitive) != 0)
                    continue;
                // toStringList() yields the comma-separated fields; a single value becomes a
                // one-element list, which PUBLIC_LabelItemFromFields later rejects.
                entries.append({key.mid(slash + 1), ini.value(key).toStringList()});
            }
        }
    }
    // Run on failure too, so callers get factors matching the default dpi.
    cfg.compute_derived();
    if (config)
        *config = cfg;
    if (labels)
        *labels = entries;
    return ok;
}

bool PUBLIC_LabelItemFromFields(const QStringList& fields, LabelItem* item)
{
    // Checked before any field is written, so a rejected row leaves *item untouched; fields past
    // the sixth, such as the index PUBLIC_WriteLabelFile appends, are ignored.
    if (fields.size() < 6 || !item)
        return false;
    item->type = field_to_int(fields.at(0));
    item->x = field_to_int(fields.at(1));
    item->y = field_to_int(fields.at(2));
    item->width = field_to_int(fields.at(3));
    item->height = field_to_int(fields.at(4));
    item->text = fields.at(5);
    return true;
}

bool PUBLIC_WriteLabelFile(const QString& path, const LabelPrintConfig& config, const QList<QStringList>& rows)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("utf-8");
    // Dropping every key first keeps settings and label rows that config and rows no longer hold
    // from surviving from an older file.
    ini.clear();
    ini.setValue(QStringLiteral("Printer/UniversalPrint"), config.universalPrint);
    ini.setValue(QStringLiteral("Printer/Brand"), config.brand);
    ini.setValue(QStringLiteral("Printer/DPI"), config.dpi);
    ini.setValue(QStringLiteral("Basic/LabelWidth"), config.labelWidth);
    ini.setValue(QStringLiteral("Basic/LabelHeight"), config.labelHeight);
    ini.setValue(QStringLiteral("Basic/PrintMode"), config.printMode);
    ini.setValue(QStringLiteral("Basic/PaperSpacing"), config.paperSpacing);
    ini.setValue(QStringLiteral("Basic/PrintNum"), config.printNum);
    ini.setValue(QStringLiteral("Basic/PrintDarkness"), config.printDarkness);
    ini.setValue(QStringLiteral("OriginCorrect/XOffset"), config.xOffset);
    ini.setValue(QStringLiteral("OriginCorrect/YOffset"), config.yOffset);
    ini.setValue(QStringLiteral("Qrcode/Show"), config.qrShow);
    ini.setValue(QStringLiteral("Qrcode/Size"), config.qrSize);
    ini.setValue(QStringLiteral("Qrcode/UseSN"), config.qrUseSN);
    ini.setValue(QStringLiteral("SN/Show"), config.snShow);
    ini.setValue(QStringLiteral("SN/ShowEnglish"), config.snShowEnglish);
    ini.setValue(QStringLiteral("SN/FontSize"), config.snFontSize);
    for (int i = 0; i < rows.size(); ++i) {
        // Rows are cut to six fields and padded with empty ones, so every written entry has
        // exactly seven.
        QStringList fields = rows.at(i).mid(0, 6);
        while (fields.size() < 6)
            fields.append(QString());
        fields.append(QString::number(i));
        ini.setValue(QStringLiteral("Labels/%1").arg(i), fields);
    }
    // sync() writes to disk now so status() reflects the write; a file that cannot be written
    // gives a non-NoError status and false.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString PUBLIC_LabelFilePath()
{
    return gLabelFilePath.isEmpty() ? AppPaths::config_file(QStringLiteral("label.ini")) : gLabelFilePath;
}

void PUBLIC_SetLabelFilePath(const QString& path)
{
    gLabelFilePath = path;
}

int load_label_config()
{
    QList<PUBLIC_LabelEntry> entries;
    // The return value is not used: a missing or unreadable file leaves the defaults in
    // gLabelPrintConfig and no items.
    PUBLIC_ReadLabelFile(PUBLIC_LabelFilePath(), &gLabelPrintConfig, &entries);
    gLabelItems.clear();
    gLabelSkippedEntries = 0;
    for (const PUBLIC_LabelEntry& entry : entries) {
        LabelItem item;
        if (PUBLIC_LabelItemFromFields(entry.second, &item))
            gLabelItems.append(item);
        else {
            ++gLabelSkippedEntries;
            // entry.first is the name after "Labels/", which identifies the row in the log.
            qDebug() << "label item" << entry.first << "has" << entry.second.size() << "fields, left out";
        }
    }
    return 0;
}

/*
 * Turns test records into CSV text. Each record becomes one CRLF-terminated row of seven fields in
 * the header's order, and a field is quoted only when it needs to be. The path form writes through
 * QSaveFile, so a failed export leaves the target file as it was.
 */
#include "testrecord.h"

#include <QFile>
#include <QSaveFile>

QString TestRecord::time_text() const
{
    // Converting to a fixed offset equal to the record's own keeps both the moment and the clock
    // time, while its ISO text ends in the offset, e.g. +08:00.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray TestRecordLog::csv_header()
{
    return "time,serial_number,mac,item,verdict,value,text\r\n";
}

QByteArray TestRecordLog::csv_field(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    // e.g. the field a"b,c comes out as "a""b,c" with the outer quotes added.
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray TestRecordLog::csv_row(const TestRecord& record)
{
    const QStringList fields{record.time_text(), record.serialNumber, record.mac, record.item,
                             record.verdict,     record.value,        record.text};
    QByteArray row;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += csv_field(fields.at(i));
    }
    return row + "\r\n";
}

bool TestRecordLog::write_csv(QIODevice* device) const
{
    // Stops at the first failed write; the device then holds a partial export, which the path
    // overload discards.
    if (device->write(csv_header()) < 0)
        return false;
    for (const TestRecord& record : m_records) {
        if (device->write(csv_row(record)) < 0)
            return false;
    }
    return true;
}

bool TestRecordLog::write_csv(const QString& path) const
{
    // Written whole or not at all: a half-written export would be read as complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!write_csv(&file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

/*
 * Converts between a station's TestRecord and the stored LineRecord, and between a LineRecord and
 * its JSON object. from_test_record adds an identity, the context's station, run, model and
 * firmware, and a UTC time. to_test_record keeps only what a TestRecord holds, in local time.
 * to_json and from_json carry the same twelve keys, and from_json refuses an object whose uuid or
 * time does not parse.
 */
#include "linerecord.h"

LineRecord LineRecord::from_test_record(const TestRecord& record, const Context& context)
{
    LineRecord line;
    // A fresh UUID on each call, so converting the same TestRecord twice gives two records that
    // operator== tells apart.
    line.uuid = QUuid::createUuid();
    line.time = record.time.toUTC();
    line.station = context.station;
    line.runId = context.runId;
    line.serialNumber = record.serialNumber;
    line.mac = record.mac;
    line.model = context.model;
    line.firmware = context.firmware;
    line.item = record.item;
    line.verdict = record.verdict;
    line.value = record.value;
    line.text = record.text;
    return line;
}

TestRecord LineRecord::to_test_record() const
{
    TestRecord record;
    // Only the fields a TestRecord has; uuid, station, runId, model and firmware are lost here.
    record.time = time.toLocalTime();
    record.serialNumber = serialNumber;
    record.mac = mac;
    record.item = item;
    record.verdict = verdict;
    record.value = value;
    record.text = text;
    return record;
}

QString LineRecord::new_run_id()
{
    // Without braces, the same form to_json writes the uuid in.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString LineRecord::time_text(const QDateTime& time)
{
    // Converted to UTC first, so a local time and the same instant in UTC give the same text.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject LineRecord::to_json() const
{
    return QJsonObject{{"uuid", uuid.toString(QUuid::WithoutBraces)},
                       {"time", time_text(time)},
                       {"station", station},
                       {"runId", runId},
                       {"serialNumber", serialNumber},
                       {"mac", mac},
                       {"model", model},
                       {"firmware", firmware},
                       {"item", item},
                       {"verdict", verdict},
                       {"value", value},
                       {"text", text}};
}

bool LineRecord::from_json(const QJsonObject& object, LineRecord* record)
{
    // Filled in a local copy so that *record stays untouched when the object is refused.
    LineRecord line;
    // A missing or unparsable uuid gives the null UUID, and a bad time gives an invalid QDateTime;
    // either one refuses the object.
    line.uuid = QUuid::fromString(object.value("uuid").toString());
    line.time = QDateTime::fromString(object.value("time").toString(), Qt::ISODateWithMs).toUTC();
    if (line.uuid.isNull() || !line.time.isValid())
        return false;
    // The other keys are optional: a missing key, or one that is not a string, becomes an empty
    // string.
    line.station = object.value("station").toString();
    line.runId = object.value("runId").toString();
    line.serialNumber = object.value("serialNumber").toString();
    line.mac = object.value("mac").toString();
    line.model = object.value("model").toString();
    line.firmware = object.value("firmware").toString();
    line.item = object.value("item").toString();
    line.verdict = object.value("verdict").toString();
    line.value = object.value("value").toString();
    line.text = object.value("text").toString();
    *record = line;
    return true;
}

bool LineRecord::operator==(const LineRecord& other) const
{
    // QDateTime equality compares instants, so the same moment in another time spec still matches.
    return uuid == other.uuid && time == other.time && station == other.station && runId == other.runId &&
           serialNumber == other.serialNumber && mac == other.mac && model == other.model &&
           firmware == other.firmware && item == other.item && verdict == other.verdict && value == other.value &&
           text == other.text;
}

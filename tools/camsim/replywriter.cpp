/*
 * Builds the discovery reply datagram for one simulated camera. build calls writeXml, which
 * serialises a MESSAGE document of header, result code and the camera's parameters, and frame,
 * which prefixes the XML with four fixed bytes and its length. The version block's shape and which
 * network blocks appear both follow fields of SimCamera. When a padded size is asked for, build
 * serialises twice, so the padding element's length can be sized to hit the requested byte count.
 */
#include "replywriter.h"

#include "simcamera.h"

#include <QXmlStreamWriter>

namespace {

// Every block written here carries the same camera address fields, so Eth0 and WIFI are identical
// apart from the element name.
void writeNetBlock(QXmlStreamWriter& xml, const QString& name, const SimCamera& camera)
{
    xml.writeStartElement(name);
    xml.writeTextElement(QStringLiteral("MacAddress"), camera.mac);
    xml.writeTextElement(QStringLiteral("LocalIp"), camera.ip);
    xml.writeTextElement(QStringLiteral("NetMask"), camera.netMask);
    // With gatewayTrailingLf set, the gateway text gets a line feed appended, so a reader that
    // does not trim whitespace sees it.
    xml.writeTextElement(QStringLiteral("GateWay"),
                         camera.gatewayTrailingLf ? camera.gateWay + QLatin1Char('\n') : camera.gateWay);
    xml.writeTextElement(QStringLiteral("Dns1"), camera.dns1);
    xml.writeTextElement(QStringLiteral("Dns2"), camera.dns2);
    xml.writeEndElement();
}

// Chooses the version markup from the effective form: Brel writes BrelVersion plus a Version
// element holding only Date, BrelOnly writes BrelVersion alone, Numeric writes packed version and
// date, Text writes major, minor and an ISO date. Any other form writes no version element.
void writeVersion(QXmlStreamWriter& xml, const SimCamera& camera)
{
    using Form = SimCamera::VersionForm;
    const Form form = camera.effectiveVersionForm();
    if (form == Form::Brel || form == Form::BrelOnly) {
        xml.writeEmptyElement(QStringLiteral("BrelVersion"));
        xml.writeAttribute(QStringLiteral("swVersion"), camera.swVersion);
        xml.writeAttribute(QStringLiteral("hwVersion"), camera.hwVersion);
        if (form == Form::Brel) {
            xml.writeEmptyElement(QStringLiteral("Version"));
            xml.writeAttribute(QStringLiteral("Date"), QString::number(camera.packedDate()));
        }
    } else if (form == Form::Numeric) {
        xml.writeEmptyElement(QStringLiteral("Version"));
        xml.writeAttribute(QStringLiteral("Version"), QString::number(camera.packedVersion()));
        xml.writeAttribute(QStringLiteral("Date"), QString::number(camera.packedDate()));
    } else if (form == Form::Text) {
        xml.writeEmptyElement(QStringLiteral("Version"));
        xml.writeAttribute(QStringLiteral("MainVersion"), QString::number(camera.effectiveMajor()));
        xml.writeAttribute(QStringLiteral("SubVersion"), QString::number(camera.minor));
        xml.writeAttribute(QStringLiteral("DateTime"), camera.date.toString(QStringLiteral("yyyy-MM-dd")));
    }
}

} // namespace

QByteArray ReplyWriter::build(const SimCamera& camera, int messageType, int resultCode, int paddedSize)
{
    // The unpadded document is kept when no padding is asked for or when the reply is already at
    // least paddedSize bytes.
    QByteArray xml = writeXml(camera, messageType, resultCode, 0);
    if (paddedSize > 0) {
        // Measure once with a one-character pad, then size the pad exactly.
        const int withOne = frame(writeXml(camera, messageType, resultCode, 1)).size();
        // Each extra '0' adds exactly one byte, so the pad is 1 + (target - measured). Example:
        // paddedSize 1000 and withOne 700 give 301 characters, 300 more than measured, for a
        // 1000-byte datagram.
        if (withOne < paddedSize)
            xml = writeXml(camera, messageType, resultCode, 1 + paddedSize - withOne);
    }
    return frame(xml);
}

// The datagram is four fixed bytes, the XML length as four little-endian bytes, then the XML.
// Example: 300 bytes of XML give the length bytes 2C 01 00 00.
QByteArray ReplyWriter::frame(const QByteArray& xml)
{
    QByteArray datagram;
    datagram.reserve(8 + xml.size());
    datagram.append('\x00').append('\x00').append('\x01').append('\xCA');
    const uint32_t length = static_cast<uint32_t>(xml.size());
    // The low byte is written first because the shift starts at zero.
    for (int shift = 0; shift < 32; shift += 8)
        datagram.append(static_cast<char>((length >> shift) & 0xff));
    datagram.append(xml);
    return datagram;
}

// The element order written here is the order a reader will see. paddingChars of zero leaves out
// the Reserved element entirely.
QByteArray ReplyWriter::writeXml(const SimCamera& camera, int messageType, int resultCode, int paddingChars)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    // An indent of one space keeps the layout of the replies compact.
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);

    // No XML declaration: the datagrams never carry one.
    xml.writeStartElement(QStringLiteral("MESSAGE"));
    xml.writeAttribute(QStringLiteral("VERSION"), QStringLiteral("1"));
    xml.writeEmptyElement(QStringLiteral("HEADER"));
    xml.writeAttribute(QStringLiteral("TYPE"), QString::number(messageType));
    xml.writeEmptyElement(QStringLiteral("Result"));
    xml.writeAttribute(QStringLiteral("CODE"), QString::number(resultCode));

    xml.writeStartElement(QStringLiteral("PARAMETERS"));
    xml.writeTextElement(QStringLiteral("SerialNo"), camera.serialNo);
    xml.writeTextElement(QStringLiteral("DeviceType"), camera.deviceType);
    xml.writeTextElement(QStringLiteral("SubType"), camera.subType);
    xml.writeTextElement(QStringLiteral("DeviceName"), camera.deviceName);
    xml.writeTextElement(QStringLiteral("HttpPort"), QString::number(camera.httpPort));
    xml.writeTextElement(QStringLiteral("User"), camera.user);
    xml.writeTextElement(QStringLiteral("Password"), camera.password);
    writeVersion(xml, camera);

    using Block = SimCamera::NetBlock;
    // A camera with NetBlock Both writes Eth0 before WIFI. A value matching neither test writes no
    // network block.
    if (camera.netBlock == Block::Eth0 || camera.netBlock == Block::Both)
        writeNetBlock(xml, QStringLiteral("Eth0"), camera);
    if (camera.netBlock == Block::Wifi || camera.netBlock == Block::Both)
        writeNetBlock(xml, QStringLiteral("WIFI"), camera);

    // Real firmware sends more than the station reads; the station must skip it.
    xml.writeTextElement(QStringLiteral("RtspPort"), QStringLiteral("554"));
    xml.writeTextElement(QStringLiteral("ChannelNum"), QStringLiteral("1"));
    if (paddingChars > 0)
        xml.writeTextElement(QStringLiteral("Reserved"), QString(paddingChars, QLatin1Char('0')));
    xml.writeEndElement(); // PARAMETERS

    xml.writeEndElement(); // MESSAGE
    // Auto-formatting starts the text with a line feed when there is no declaration.
    if (out.startsWith('\n'))
        out.remove(0, 1);
    return out;
}

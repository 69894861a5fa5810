/*
 * Parses one discovery datagram: an 8-byte header of four fixed bytes and a little-endian 32-bit
 * length, then that many bytes of XML. readXml walks the MESSAGE root, taking the first HEADER's
 * TYPE, noting any Result element, and reading four PARAMETERS fields; each failure sets a short
 * reason, and an empty reason means accepted. For an accepted request canonicalXml rebuilds the
 * exact text a well-behaved station sends, and parse compares it with the received bytes.
 */
#include "discoveryrequest.h"

#include <QXmlStreamReader>

namespace {

constexpr int kHeaderSize = 8;

// Ampersand goes first so the entities added after it are not escaped again.
QByteArray escapeText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped.toUtf8();
}

} // namespace

DiscoveryRequest DiscoveryRequest::parse(const QByteArray& datagram)
{
    DiscoveryRequest request;
    // Exactly 8 bytes leaves no room for XML, so that is short as well.
    if (datagram.size() <= kHeaderSize) {
        request.m_reason = QStringLiteral("short");
        return request;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram.constData());
    if (bytes[0] != 0x00 || bytes[1] != 0x00 || bytes[2] != 0x01 || bytes[3] != 0xCA) {
        request.m_reason = QStringLiteral("bad-magic");
        return request;
    }
    // Bytes 10 00 00 00 give 16; a top bit set in the last byte makes the value negative, which is
    // refused as bad-length.
    const int32_t length =
        int32_t(uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24);
    // Bytes beyond length are allowed here but make the request non-canonical.
    if (length <= 0 || length > datagram.size() - kHeaderSize) {
        request.m_reason = QStringLiteral("bad-length");
        return request;
    }
    const QByteArray xml = datagram.mid(kHeaderSize, length);
    request.readXml(xml);
    if (request.isAccepted())
        request.m_canonical = datagram.size() == kHeaderSize + length && xml == request.canonicalXml();
    return request;
}

void DiscoveryRequest::readXml(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement()) {
        m_reason = QStringLiteral("bad-xml");
        return;
    }
    if (reader.name() != QLatin1String("MESSAGE")) {
        m_reason = QStringLiteral("bad-root");
        return;
    }
    bool haveHeader = false;
    bool haveResult = false;
    // A request has a handful of children; the bound keeps hostile input cheap.
    for (int child = 0; child < 64 && reader.readNextStartElement(); ++child) {
        const auto name = reader.name();
        // Only the first HEADER counts; a later one falls to the last branch and is skipped.
        if (name == QLatin1String("HEADER") && !haveHeader) {
            haveHeader = true;
            // A missing or non-numeric TYPE reads as 0, which ends as bad-type.
            m_type = reader.attributes().value(QLatin1String("TYPE")).toInt();
            reader.skipCurrentElement();
        } else if (name == QLatin1String("Result")) {
            haveResult = true;
            reader.skipCurrentElement();
        } else if (name == QLatin1String("PARAMETERS")) {
            for (int field = 0; field < 64 && reader.readNextStartElement(); ++field) {
                const auto fieldName = reader.name().toString();
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
                // Unknown fields are ignored and a repeated field keeps its last text.
                if (fieldName == QLatin1String("LocalIp"))
                    m_localIp = text;
                else if (fieldName == QLatin1String("NetMask"))
                    m_netMask = text;
                else if (fieldName == QLatin1String("GateWay"))
                    m_gateWay = text;
                else if (fieldName == QLatin1String("MacAddress"))
                    m_macAddress = text;
            }
            // After a normal end the reader sits on the PARAMETERS end tag; if the 64-field bound
            // stopped the loop, the rest of the element is skipped here.
            if (!reader.isEndElement() || reader.name() != QLatin1String("PARAMETERS"))
                reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    // Read to the end so that truncated or malformed text is caught.
    for (int token = 0; token < 4096 && !reader.atEnd(); ++token)
        reader.readNext();
    // If the 4096-token cap is reached before the end, atEnd stays false and the datagram counts
    // as bad-xml.
    if (reader.hasError() || !reader.atEnd()) {
        m_reason = QStringLiteral("bad-xml");
        return;
    }
    // Checked in this order, so a message with a Result is refused as a reply even when its TYPE
    // is valid.
    if (!haveHeader)
        m_reason = QStringLiteral("no-header");
    else if (haveResult)
        m_reason = QStringLiteral("reply");
    else if (m_type != 4117 && m_type != 4118)
        m_reason = QStringLiteral("bad-type");
}

QByteArray DiscoveryRequest::canonicalXml() const
{
    // readXml never checks VERSION, yet the canonical text must carry it.
    QByteArray xml = "<MESSAGE VERSION=\"1\">\n";
    // Called only for accepted requests, so any other type here is 4118; each field is written
    // with open and close tags even when empty.
    if (m_type == 4117) {
        xml += " <HEADER TYPE=\"4117\"/>\n <DeviceID/>\n <Sensor/>\n";
    } else {
        xml += " <HEADER TYPE=\"4118\"/>\n <PARAMETERS>\n";
        xml += "  <LocalIp>" + escapeText(m_localIp) + "</LocalIp>\n";
        xml += "  <NetMask>" + escapeText(m_netMask) + "</NetMask>\n";
        xml += "  <GateWay>" + escapeText(m_gateWay) + "</GateWay>\n";
        xml += "  <MacAddress>" + escapeText(m_macAddress) + "</MacAddress>\n";
        xml += " </PARAMETERS>\n";
    }
    xml += "</MESSAGE>\n";
    return xml;
}

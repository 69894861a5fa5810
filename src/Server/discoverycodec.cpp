/*
 * Builds and parses the discovery datagrams: each outgoing request is an XML document under a
 * MESSAGE root whose HEADER carries the message type, framed by frame() behind an 8-byte header.
 * read_reply() goes the other way: it strips the header, parses the XML, and accepts only
 * successful 4117/4118 replies that carry a serial number. It then copies the device fields into a
 * PUBLIC_SearchDeviceInfo, builds a version text from one of two version layouts, and takes the
 * network fields from Eth0 or, failing that, WIFI.
 */
#include "discoverycodec.h"

#include <QDebug>
#include <QDomDocument>
#include <QtEndian>

namespace {
constexpr char kMagic[4] = {'\x00', '\x00', '\x01', '\xCA'};
constexpr int kHeaderSize = 8;

// The header is the four fixed marker bytes, then the XML byte count as a little-endian 32-bit
// value; for example, a 300-byte XML yields a 308-byte datagram.
QByteArray frame(const QDomDocument& doc)
{
    // Indent 1: one space per level, self-closing empty elements, a line feed
    // after every line. Devices expect exactly this layout.
    const QByteArray xml = doc.toByteArray(1);
    QByteArray datagram(kHeaderSize, '\0');
    memcpy(datagram.data(), kMagic, sizeof kMagic);
    qToLittleEndian<qint32>(qint32(xml.size()), datagram.data() + 4);
    datagram.append(xml);
    return datagram;
}

// QDomNode is a shared handle, so appending through the by-value parent changes the document
// itself; the new element is returned so callers can nest into it or set attributes on it.
QDomElement addElement(QDomDocument& doc, QDomNode parent, const QString& name)
{
    QDomElement element = doc.createElement(name);
    parent.appendChild(element);
    return element;
}

QDomElement addTextElement(QDomDocument& doc, QDomNode parent, const QString& name, const QString& text)
{
    QDomElement element = addElement(doc, parent, name);
    element.appendChild(doc.createTextNode(text));
    return element;
}

// Every message starts as MESSAGE VERSION="1" holding a HEADER whose TYPE attribute is the given
// number; the caller appends the body elements after HEADER.
QDomElement messageRoot(QDomDocument& doc, int type)
{
    QDomElement root = doc.createElement(QStringLiteral("MESSAGE"));
    doc.appendChild(root);
    root.setAttribute(QStringLiteral("VERSION"), 1);
    addElement(doc, root, QStringLiteral("HEADER")).setAttribute(QStringLiteral("TYPE"), type);
    return root;
}

// A missing child is a null element, whose text is empty, so absent fields come back as an empty
// string.
QString childText(const QDomElement& parent, const char* name)
{
    return parent.firstChildElement(QLatin1String(name)).text();
}

int toInt(const QString& text)
{
    return text.toInt(); // 0 when empty or not a number
}

// Parsed as 64-bit and then cut to 32 bits; any text that does not parse gives 0.
quint32 toWord(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? quint32(value) : 0;
}

// For example, a value whose upper 16 bits are 2021, next byte 3 and low byte 5 gives "20210305".
QString packedDate(quint32 d)
{
    return QString::asprintf("%04d%02d%02d", int(d >> 16), int((d >> 8) & 0xFF), int(d & 0xFF));
}
} // namespace

// DeviceID and Sensor are sent empty; frame() serialises them as self-closing elements.
QByteArray DiscoveryCodec::build_search_request()
{
    QDomDocument doc;
    QDomElement root = messageRoot(doc, kSearchType);
    addElement(doc, root, QStringLiteral("DeviceID"));
    addElement(doc, root, QStringLiteral("Sensor"));
    return frame(doc);
}

QByteArray DiscoveryCodec::build_modify_request(const QString& localIp, const QString& netMask, const QString& gateWay,
                                                const QString& macAddress)
{
    QDomDocument doc;
    QDomElement root = messageRoot(doc, kModifyType);
    QDomElement parameters = addElement(doc, root, QStringLiteral("PARAMETERS"));
    addTextElement(doc, parameters, QStringLiteral("LocalIp"), localIp);
    addTextElement(doc, parameters, QStringLiteral("NetMask"), netMask);
    addTextElement(doc, parameters, QStringLiteral("GateWay"), gateWay);
    addTextElement(doc, parameters, QStringLiteral("MacAddress"), macAddress);
    return frame(doc);
}

bool DiscoveryCodec::read_reply(const QByteArray& datagram, PUBLIC_SearchDeviceInfo* info)
{
    // A datagram no longer than the header carries no XML at all.
    if (datagram.size() <= kHeaderSize)
        return false;
    // The length is read as signed, so a negative value can arrive and is handled below.
    const qint64 declared = qFromLittleEndian<qint32>(datagram.constData() + 4);
    const qint64 available = datagram.size() - kHeaderSize;
    // A negative or oversized length is cut to what was received.
    const int length = int((declared < 0 || declared > available) ? available : declared);
    const QString xml = QString::fromUtf8(datagram.constData() + kHeaderSize, length);

    QDomDocument doc;
    QString errorMsg;
    int errorLine = 0;
    int errorColumn = 0;
    if (!doc.setContent(xml, &errorMsg, &errorLine, &errorColumn)) {
        qDebug() << "=====" << errorMsg << errorLine << errorColumn;
        qDebug() << xml;
        return false;
    }

    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("MESSAGE"))
        return false;
    const QDomElement header = root.firstChildElement(QStringLiteral("HEADER"));
    const QString type = header.attribute(QStringLiteral("TYPE"));
    // A missing HEADER gives an empty TYPE, so only 4117 and 4118 messages pass this check.
    if (header.isNull() || (type != QLatin1String("4117") && type != QLatin1String("4118")))
        return false;
    const QDomElement result = root.firstChildElement(QStringLiteral("Result"));
    if (result.isNull() || result.attribute(QStringLiteral("CODE")) != QLatin1String("0"))
        return false;
    const QDomElement parameters = root.firstChildElement(QStringLiteral("PARAMETERS"));
    // A reply without a serial number is dropped; the serial is lowercased when stored.
    if (parameters.isNull() || childText(parameters, "SerialNo").isEmpty())
        return false;

    PUBLIC_SearchDeviceInfo record;
    record.msgType = type.toInt();
    record.serialNo = childText(parameters, "SerialNo").toLower();
    record.protocol = QStringLiteral("V7I");
    record.deviceType = childText(parameters, "DeviceType");
    record.subType = childText(parameters, "SubType");
    record.deviceName = childText(parameters, "DeviceName");
    record.httpPort = toInt(childText(parameters, "HttpPort"));
    record.user = childText(parameters, "User");
    record.password = childText(parameters, "Password");

    const QDomElement brel = parameters.firstChildElement(QStringLiteral("BrelVersion"));
    const QDomElement version = parameters.firstChildElement(QStringLiteral("Version"));
    // With BrelVersion present, the text is swVersion, a dot and the packed date, and only when a
    // Version element also exists; otherwise the version stays empty.
    if (!brel.isNull()) {
        const QString sw = brel.attribute(QStringLiteral("swVersion"));
        if (!version.isNull()) {
            quint32 d = toWord(version.attribute(QStringLiteral("Date")));
            // When the Date attribute is missing or unreadable, the Version attribute is unpacked
            // as the date instead.
            if (d == 0)
                d = toWord(version.attribute(QStringLiteral("Version")));
            record.version = sw + QLatin1Char('.') + packedDate(d);
        }
    } else if (!version.isNull()) {
        const QString main = version.attribute(QStringLiteral("MainVersion"));
        const QString sub = version.attribute(QStringLiteral("SubVersion"));
        const QString dateTime = version.attribute(QStringLiteral("DateTime"));
        // For example, MainVersion 2, SubVersion 3 and DateTime 2020-01-02 give "V2.3.20200102",
        // because every hyphen is removed.
        if (!main.isEmpty() && !sub.isEmpty())
            record.version = QString(QLatin1Char('V') + main + QLatin1Char('.') + sub + QLatin1Char('.') + dateTime)
                                 .remove(QLatin1Char('-'));

        const QString versionText = version.attribute(QStringLiteral("Version"));
        const QString dateText = version.attribute(QStringLiteral("Date"));
        // When Version and Date are both present, this form replaces the text built above; for
        // example, v = (4 << 16) | 7 gives "V4.7." followed by the packed date.
        if (!versionText.isEmpty() && !dateText.isEmpty()) {
            const quint32 v = toWord(versionText);
            const quint32 d = toWord(dateText);
            const quint32 major = v >> 16;
            record.version = QStringLiteral("V%1.%2.%3").arg(major).arg(v & 0xFFFF).arg(packedDate(d));
            // Firmware older than major 4 speaks an incompatible command set.
            if (record.deviceType.startsWith(QLatin1String("IPC")) && major < 4 &&
                !record.deviceType.contains(QLatin1String("TRAFFIC")))
                return false;
        }
    }

    // Eth0 wins over WIFI; when neither is present, the address fields stay empty and netType
    // stays 0.
    QDomElement network = parameters.firstChildElement(QStringLiteral("Eth0"));
    record.netType = 0;
    if (network.isNull()) {
        network = parameters.firstChildElement(QStringLiteral("WIFI"));
        if (!network.isNull())
            record.netType = 1;
    }
    if (!network.isNull()) {
        record.macAddress = childText(network, "MacAddress");
        record.localIp = childText(network, "LocalIp");
        record.netMask = childText(network, "NetMask");
        record.gateWay = childText(network, "GateWay");
        record.dns1 = childText(network, "Dns1");
        record.dns2 = childText(network, "Dns2");
    }
    // Only one trailing line feed is removed.
    if (record.gateWay.endsWith(QLatin1Char('\n')))
        record.gateWay.chop(1);

    *info = record;
    return true;
}

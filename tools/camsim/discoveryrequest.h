#pragma once

#include <QByteArray>
#include <QString>

// One datagram received on the discovery port, read as a station request.
// Replies (anything with a Result element, camsim's own broadcasts included)
// are recognised and refused here.
class DiscoveryRequest
{
public:
    static DiscoveryRequest parse(const QByteArray& datagram);

    bool isAccepted() const { return m_reason.isEmpty(); }
    // Short machine-readable reason for a refusal, empty when accepted.
    const QString& reason() const { return m_reason; }
    // HEADER TYPE as read, 0 when the datagram had none.
    int type() const { return m_type; }
    // True when the bytes are exactly what a well-behaved station writes (framing
    // length, one-space indentation, line feeds, element order).
    bool isCanonical() const { return m_canonical; }

    const QString& localIp() const { return m_localIp; }
    const QString& netMask() const { return m_netMask; }
    const QString& gateWay() const { return m_gateWay; }
    const QString& macAddress() const { return m_macAddress; }

private:
    void readXml(const QByteArray& xml);
    QByteArray canonicalXml() const;

    QString m_reason;
    int m_type = 0;
    bool m_canonical = false;
    QString m_localIp;
    QString m_netMask;
    QString m_gateWay;
    QString m_macAddress;
};

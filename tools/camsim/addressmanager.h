#pragma once

#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>

// Puts camera addresses on one interface of the camera namespace and takes them
// off again, through the "ip" tool. It removes only what it added itself, and
// does so when destroyed, so addresses never outlive camsim. Cameras may share
// an address: it stays on the interface while any camera still holds it.
class AddressManager
{
public:
    explicit AddressManager(const QString& iface);
    ~AddressManager();

    AddressManager(const AddressManager&) = delete;
    AddressManager& operator=(const AddressManager&) = delete;

    bool isValid() const { return m_ifindex > 0; }
    const QString& iface() const { return m_iface; }
    int ifindex() const { return m_ifindex; }

    // One (address, prefix length) per camera: each address is added once, in one
    // "ip -batch" run, and held by every camera that named it.
    bool assign(const QVector<QPair<uint32_t, int>>& cameraAddresses, QString* error);
    // One camera leaves oldAddress for newAddress, as after a modify-IP request:
    // the new address is added unless present, the old one goes once no camera holds it.
    bool move(uint32_t oldAddress, uint32_t newAddress, int newPrefix, QString* error);
    void releaseAll();

private:
    bool runIp(const QStringList& arguments, const QByteArray& input, QString* error) const;
    void release(uint32_t address);

    QString m_iface;
    int m_ifindex = 0;
    QMap<uint32_t, int> m_owned;    // address -> prefix, added by us
    QHash<uint32_t, int> m_holders; // address -> cameras on it
};

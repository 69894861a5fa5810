#pragma once

#include <QMap>
#include <QString>

#include <cstdint>

// Puts camera addresses on one interface of the camera namespace and takes them
// off again, through the "ip" tool. It removes only what it added itself, and
// does so when destroyed, so addresses never outlive camsim.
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

    // Adds every address of the map (address -> prefix length) in one "ip -batch" run.
    bool assign(const QMap<uint32_t, int>& addresses, QString* error);
    // Replaces one camera address by another, as a camera does after a modify-IP request.
    bool move(uint32_t oldAddress, int oldPrefix, uint32_t newAddress, int newPrefix, QString* error);
    void releaseAll();

private:
    bool runIp(const QStringList& arguments, const QByteArray& input, QString* error) const;

    QString m_iface;
    int m_ifindex = 0;
    QMap<uint32_t, int> m_owned; // address -> prefix, added by us
};

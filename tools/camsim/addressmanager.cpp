/*
 * Puts IPv4 addresses on one interface and takes them off through the ip tool, keeping two maps in
 * step: m_holders counts the cameras on each address and m_owned keeps the prefix of each address
 * this object added. assign() counts holders and adds every missing address in one batch, and
 * move() adds the new address before releasing the old one. release() deletes an address only when
 * its last holder leaves and the address is owned. releaseAll(), also run by the destructor,
 * deletes every owned address in one batch, and runIp() runs the tool with a bounded wait.
 */
#include "addressmanager.h"

#include "ipv4util.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Applies to starting and to finishing separately, so one run can take about 21 s including the
// kill.
constexpr int kIpTimeoutMs = 10000;

QString ipProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (!found.isEmpty())
        return found;
    // root's PATH usually has sbin, a plain user's may not.
    return QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// The address in Ipv4Util's text form followed by /prefix, the form ip expects; with prefix 24 it
// ends in "/24".
QString cidr(uint32_t address, int prefix)
{
    return Ipv4Util::toString(address) + QLatin1Char('/') + QString::number(prefix);
}

} // namespace

AddressManager::AddressManager(const QString& iface) : m_iface(iface), m_ifindex(Ipv4Util::interfaceIndex(iface)) {}

AddressManager::~AddressManager()
{
    releaseAll();
}

bool AddressManager::assign(const QVector<QPair<uint32_t, int>>& cameraAddresses, QString* error)
{
    // The first prefix named for an address wins, but every mention counts a holder: two cameras
    // on one address with /24 and /16 give one "addr add" with /24 and a holder count of 2.
    QMap<uint32_t, int> addresses;
    for (const auto& camera : cameraAddresses) {
        if (!addresses.contains(camera.first))
            addresses.insert(camera.first, camera.second);
        ++m_holders[camera.first];
    }
    const QSet<uint32_t> before = Ipv4Util::addressesOnInterface(m_ifindex);
    QByteArray batch;
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        if (!before.contains(it.key()))
            batch += "addr add " + cidr(it.key(), it.value()).toLatin1() + " dev " + m_iface.toLocal8Bit() + '\n';
    }
    // Every address was already present, so none becomes owned and none will be deleted later.
    if (batch.isEmpty())
        return true;
    QString runError;
    // -force keeps the batch going past a failing line, and "-" reads the lines from standard
    // input.
    const bool ok = runIp({QStringLiteral("-force"), QStringLiteral("-batch"), QStringLiteral("-")}, batch, &runError);
    // Own exactly what is new on the interface, whatever the batch reported.
    const QSet<uint32_t> after = Ipv4Util::addressesOnInterface(m_ifindex);
    int missing = 0;
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        // An address counts as owned only if it appeared now, and one absent afterwards counts as
        // missing; holder counts stay as set above even on failure.
        if (after.contains(it.key()) && !before.contains(it.key()))
            m_owned.insert(it.key(), it.value());
        else if (!after.contains(it.key()))
            ++missing;
    }
    if (!ok || missing > 0) {
        *error = QStringLiteral("%1 address(es) could not be added to %2: %3").arg(missing).arg(m_iface, runError);
        return false;
    }
    return true;
}

bool AddressManager::move(uint32_t oldAddress, uint32_t newAddress, int newPrefix, QString* error)
{
    // Same address: holder counts stay as they are.
    if (oldAddress == newAddress)
        return true;
    // The new address first: when it cannot be added the camera stays where it was.
    if (!Ipv4Util::addressesOnInterface(m_ifindex).contains(newAddress)) {
        QString runError;
        if (!runIp({QStringLiteral("addr"), QStringLiteral("add"), cidr(newAddress, newPrefix), QStringLiteral("dev"),
                    m_iface},
                   QByteArray(), &runError)) {
            *error = QStringLiteral("adding %1 failed: %2").arg(cidr(newAddress, newPrefix), runError);
            return false;
        }
        m_owned.insert(newAddress, newPrefix);
    }
    // Counted even when the address was already there and is not owned, so a later release of it
    // only lowers the count.
    ++m_holders[newAddress];
    release(oldAddress);
    return true;
}

void AddressManager::release(uint32_t address)
{
    auto holders = m_holders.find(address);
    // With three holders, two releases only lower the count; the third, or a release of an address
    // never counted, goes on to deletion.
    if (holders != m_holders.end() && --holders.value() > 0)
        return;
    m_holders.remove(address);
    // Only an address we added may go: never strip the interface's own address.
    if (!m_owned.contains(address))
        return;
    QString error;
    if (!runIp({QStringLiteral("addr"), QStringLiteral("del"), cidr(address, m_owned.value(address)),
                QStringLiteral("dev"), m_iface},
               QByteArray(), &error)) {
        // Still owned, so the exit removes it; the camera has moved all the same.
        qWarning("camsim: removing %s from %s: %s", qPrintable(Ipv4Util::toString(address)), qPrintable(m_iface),
                 qPrintable(error));
        return;
    }
    // Dropped only after a successful delete; on failure the address stays owned.
    m_owned.remove(address);
}

void AddressManager::releaseAll()
{
    if (m_owned.isEmpty())
        return;
    QByteArray batch;
    for (auto it = m_owned.cbegin(); it != m_owned.cend(); ++it)
        batch += "addr del " + cidr(it.key(), it.value()).toLatin1() + " dev " + m_iface.toLocal8Bit() + '\n';
    QString error;
    if (!runIp({QStringLiteral("-force"), QStringLiteral("-batch"), QStringLiteral("-")}, batch, &error))
        qWarning("camsim: removing addresses from %s: %s", qPrintable(m_iface), qPrintable(error));
    // Cleared even when the batch failed, so no second attempt is made.
    m_owned.clear();
    m_holders.clear();
}

bool AddressManager::runIp(const QStringList& arguments, const QByteArray& input, QString* error) const
{
    const QString program = ipProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("the ip tool was not found");
        return false;
    }
    QProcess process;
    // Error messages that ip writes to stderr end up in the output used as the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kIpTimeoutMs)) {
        *error = process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing stdin gives "ip -batch -" its end of input; without it the run would wait until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kIpTimeoutMs)) {
        // A hung run is killed and given one second to exit.
        process.kill();
        process.waitForFinished(1000);
        *error = QStringLiteral("ip %1 timed out").arg(arguments.join(QLatin1Char(' ')));
        return false;
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crash or a nonzero exit fails; the tool's own output is the error, unless it printed
    // nothing.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = output.isEmpty() ? QStringLiteral("ip exited with code %1").arg(process.exitCode()) : output;
        return false;
    }
    return true;
}

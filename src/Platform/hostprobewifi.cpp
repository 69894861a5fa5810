/*
 * Asks NetworkManager through nmcli for the radio state and then for the cached network list, and
 * turns both answers into one HostWifiScan. scan runs the radio query first and hands from_output
 * an empty list result, so the list is requested only when that yields ListFailed. from_output and
 * parse_network_list work only on the outputs they are given, so they can be fed recorded text.
 */
#include "hostprobewifi.h"

#include "hostprobeadapters.h"

namespace {
// nmcli answers from NetworkManager's cache in well under a second; the limit
// only bounds a daemon that does not answer.
constexpr int kNmcliLimitMs = 4000;

bool has_wireless_interface()
{
    // Enumerates all adapters just to test for a wireless one; the first match ends the search.
    for (const HostProbeAdapter& adapter : HostProbeAdapters::list()) {
        if (adapter.type == HostProbeAdapters::Wireless)
            return true;
    }
    return false;
}

QList<QByteArray> split_terse_fields(const QByteArray& line)
{
    QList<QByteArray> fields;
    QByteArray field;
    for (int i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        // A backslash takes the next character literally, so an escaped colon stays in the field,
        // and a lone trailing backslash is kept as an ordinary character. Example: a\:b:70 splits
        // into a:b and 70.
        if (c == '\\' && i + 1 < line.size()) {
            field.append(line.at(++i));
        } else if (c == ':') {
            fields.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    // The last field is appended after the loop, so a line without a colon yields exactly one
    // field.
    fields.append(field);
    return fields;
}
} // namespace

HostWifiScan HostProbeWifi::scan()
{
    if (!has_wireless_interface())
        return HostWifiScan();
    const QString nmcli = QStringLiteral("nmcli");
    const HostProcessResult radio =
        HostProcess::run(nmcli, {QStringLiteral("radio"), QStringLiteral("wifi")}, kNmcliLimitMs);
    // A list not asked for counts as failed: any other answer (nmcli unusable,
    // radio off) needs no list.
    const HostWifiScan withoutList = from_output(radio, HostProcessResult());
    // An empty HostProcessResult is not finished, so a working, enabled radio always yields
    // ListFailed here, which is the signal to fetch the list.
    if (withoutList.status != HostWifiScan::ListFailed)
        return withoutList;
    const HostProcessResult list = HostProcess::run(
        nmcli,
        {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("SSID,SIGNAL"), QStringLiteral("dev"),
         QStringLiteral("wifi"), QStringLiteral("list"), QStringLiteral("--rescan"), QStringLiteral("no")},
        kNmcliLimitMs);
    return from_output(radio, list);
}

HostWifiScan HostProbeWifi::from_output(const HostProcessResult& radio, const HostProcessResult& list)
{
    HostWifiScan scan;
    if (!radio.finished || radio.exitCode != 0) {
        scan.status = HostWifiScan::InterfacesFailed;
        // When nmcli did not run or was stopped, its exitCode is -1 and that becomes the reported
        // error.
        scan.error = radio.exitCode;
        return scan;
    }
    // Only the exact word disabled counts as off; any other radio output goes on to the list.
    if (radio.output.trimmed() == "disabled") {
        scan.status = HostWifiScan::RadioOff;
        return scan;
    }
    if (!list.finished || list.exitCode != 0) {
        scan.status = HostWifiScan::ListFailed;
        scan.error = list.exitCode;
        return scan;
    }
    scan.status = HostWifiScan::Listed;
    scan.networks = parse_network_list(list.output);
    return scan;
}

QVector<HostWifiNetwork> HostProbeWifi::parse_network_list(const QByteArray& terse)
{
    QVector<HostWifiNetwork> networks;
    for (QByteArray line : terse.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = split_terse_fields(line);
        // An extra field, such as one from an unescaped colon, gives more than two fields and the
        // line is dropped.
        if (fields.size() != 2)
            continue;
        bool ok = false;
        const int signal = fields.at(1).trimmed().toInt(&ok);
        // Example: Home:82 gives signal 82, while Home:abc or Home:120 is skipped.
        if (!ok || signal < 0 || signal > 100)
            continue;
        networks.append(HostWifiNetwork{fields.at(0), signal});
    }
    return networks;
}

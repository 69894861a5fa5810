/*
 * Turns camsim's command line into settings, and those settings into one SimCamera record for each
 * camera. parse() declares every option, checks each value against its range and stores the result
 * in members. Options that take "@CAMERAS" are kept as PerCamera entries, each holding a value and
 * a set of indices. buildCameras() needs a successful parse() first. It builds cameras 0..count-1
 * from the members, applies the PerCamera entries, and then lays the --cameras JSON file over the
 * result through applyOverrides() and applyOverride(). servesRtsp(), rtspAddress() and rtspPort()
 * combine the global switches with the fields of one camera.
 */
#include "simconfig.h"

#include "ipv4util.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>

namespace {

// This caps --count and --ip-pool. It also lowers the ceiling for --serial-base, so that base plus
// index still fits in 12 digits.
constexpr int kMaxCameras = 1000;

// Accepts only base-10 text that fits a qint64 and lies within [low, high], bounds included. On
// failure *value is left untouched, so callers can reuse one variable across calls.
bool parseInt(const QString& text, qint64 low, qint64 high, qint64* value)
{
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    if (!ok || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// "3", "1,4,7", "10-20" or a mix of these.
bool parseIndexList(const QString& text, int count, QSet<int>* indices)
{
    // Empty items between commas are skipped, so "1,,3" behaves like "1,3". Indices go into a set,
    // which means overlaps such as "1-3,2" simply merge.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // "4-6" splits into ["4","6"], and a plain "4" splits into ["4"], whose first and last are
        // both "4". Input like "-3" or "3-" leaves an empty side that parseInt rejects. "1-2-3" is
        // rejected by the size check, and "6-4" by last < first.
        const QStringList range = part.trimmed().split(QLatin1Char('-'));
        qint64 first = 0;
        qint64 last = 0;
        if (range.size() > 2 || !parseInt(range.first(), 0, count - 1, &first) ||
            !parseInt(range.last(), 0, count - 1, &last) || last < first)
            return false;
        for (qint64 i = first; i <= last; ++i)
            indices->insert(int(i));
    }
    // Text with no items at all, such as "" or ",", counts as an error rather than an empty set.
    // Indices from earlier items may already have been inserted when a later one fails.
    return !parts.isEmpty();
}

// Only the low 24 bits of the number reach the last three octets; number 1 gives
// 02:4c:53:00:00:01.
QString macFor(qint64 number)
{
    return QStringLiteral("02:4c:53:%1:%2:%3")
        .arg((number >> 16) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((number >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(number & 0xff, 2, 16, QLatin1Char('0'));
}

// The text must be a dotted IPv4 address that Ipv4Util::prefixFromMask maps to a non-negative
// prefix length.
bool isMask(const QString& text)
{
    uint32_t mask = 0;
    return Ipv4Util::parse(text, &mask) && Ipv4Util::prefixFromMask(mask) >= 0;
}

// "VALUE@CAMERAS" -> VALUE and the camera set; a text without "@" is for every camera.
bool splitCameras(const QString& text, int count, QString* value, QSet<int>* cameras)
{
    // The last '@' marks the split, so the value itself may contain '@'. For example
    // "delay:500@2-4" yields "delay:500" and cameras {2,3,4}. A trailing "@" with nothing after it
    // fails in parseIndexList.
    const int at = text.lastIndexOf(QLatin1Char('@'));
    *value = at < 0 ? text : text.left(at);
    return at < 0 || parseIndexList(text.mid(at + 1), count, cameras);
}

QStringList splitNames(const QString& text)
{
    // Each name is trimmed and empty items are dropped, so "ChanNum, RTSPPort" gives
    // ["ChanNum","RTSPPort"].
    QStringList names;
    for (const QString& name : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.append(name.trimmed());
    return names;
}

} // namespace

// Returns Help, or Error with *error set, before any later check runs. Members set before an error
// keep their values. The ranges checked here also protect buildCameras, which does not validate
// again.
SimConfig::ParseResult SimConfig::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates N IP cameras answering discovery (4117) and modify-IP (4118) requests on UDP, and\n"
                       "each serving the digest-authenticated JSON command interface on HTTP and live video\n"
                       "and talk-back on RTSP (Digest, the same credentials).\n"
                       "Camera indices count from 0. Run it only inside a private network namespace, or with\n"
                       "--no-discovery --http-bind-loopback BASEPORT [--rtsp-bind-loopback BASEPORT] on loopback."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    // Every valued option is built through this helper, so that its default value also appears in
    // the help text.
    auto value = [](const QString& name, const QString& description, const QString& valueName,
                    const QString& defaultValue = QString()) {
        // QCommandLineParser does not show defaults by itself.
        const QString text =
            defaultValue.isEmpty() ? description : description + QStringLiteral(" Default: %1.").arg(defaultValue);
        return QCommandLineOption(QStringList{name}, text, valueName, defaultValue);
    };
    const auto flag = [](const QString& name, const QString& description) {
        return QCommandLineOption(QStringList{name}, description);
    };

    const auto port = value(QStringLiteral("port"), QStringLiteral("UDP port to listen on."), QStringLiteral("PORT"),
                            QStringLiteral("10000"));
    const auto count = value(QStringLiteral("count"), QStringLiteral("Number of cameras (1-1000)."),
                             QStringLiteral("N"), QStringLiteral("8"));
    const auto firstIp =
        value(QStringLiteral("first-ip"), QStringLiteral("Address of camera 0; the others follow (see --ip-pool)."),
              QStringLiteral("ADDR"), QStringLiteral("192.168.77.10"));
    // This option has no default. m_ipPool keeps its own initial value unless the option is given.
    const auto ipPool =
        value(QStringLiteral("ip-pool"),
              QStringLiteral("Camera i takes first-ip + (i mod N) instead of first-ip + i, so cameras share "
                             "addresses as cameras fresh from the factory do (1: all on first-ip). Discovery "
                             "answers for each of them; on HTTP and RTSP the lowest index of those sharing an "
                             "address listens, the others stay dormant until a modify-IP gives them an address of "
                             "their own (or the listening one leaves)."),
              QStringLiteral("N"));
    const auto netmask = value(QStringLiteral("netmask"), QStringLiteral("Network mask of every camera."),
                               QStringLiteral("MASK"), QStringLiteral("255.255.0.0"));
    const auto gateway = value(QStringLiteral("gateway"), QStringLiteral("Gateway reported by every camera."),
                               QStringLiteral("ADDR"), QStringLiteral("192.168.77.1"));
    const auto dns1 = value(QStringLiteral("dns1"), QStringLiteral("First DNS server reported (default: the gateway)."),
                            QStringLiteral("ADDR"));
    const auto dns2 = value(QStringLiteral("dns2"), QStringLiteral("Second DNS server reported."),
                            QStringLiteral("ADDR"), QStringLiteral("0.0.0.0"));
    const auto serialPrefix = value(QStringLiteral("serial-prefix"),
                                    QStringLiteral("Serial number = prefix + 12 digits of (serial-base + index)."),
                                    QStringLiteral("TEXT"), QStringLiteral("ABCD"));
    const auto serialBase = value(QStringLiteral("serial-base"),
                                  QStringLiteral("Number of camera 0; also seeds the MAC 02:4c:53:xx:xx:xx."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const auto deviceType = value(QStringLiteral("device-type"), QStringLiteral("Device type of every camera."),
                                  QStringLiteral("TEXT"), QStringLiteral("IPC"));
    const auto subType = value(QStringLiteral("sub-type"), QStringLiteral("Sub-type of every camera."),
                               QStringLiteral("TEXT"), QStringLiteral("normal"));
    const auto namePrefix = value(QStringLiteral("name-prefix"), QStringLiteral("Device name = prefix + index."),
                                  QStringLiteral("TEXT"), QStringLiteral("Camera-"));
    const auto httpPort = value(QStringLiteral("http-port"), QStringLiteral("HTTP port reported."),
                                QStringLiteral("PORT"), QStringLiteral("80"));
    const auto user = value(QStringLiteral("user"), QStringLiteral("User name reported."), QStringLiteral("TEXT"),
                            QStringLiteral("admin"));
    const auto password = value(QStringLiteral("password"), QStringLiteral("Password reported."),
                                QStringLiteral("TEXT"), QStringLiteral("admin123"));
    const auto versionForm =
        value(QStringLiteral("version-form"),
              QStringLiteral("Version element: brel, brel-only, numeric, text, none, or mixed (brel/numeric/text by "
                             "index modulo 3)."),
              QStringLiteral("FORM"), QStringLiteral("numeric"));
    const auto fwMajor = value(QStringLiteral("fw-major"), QStringLiteral("Firmware major number."),
                               QStringLiteral("N"), QStringLiteral("4"));
    const auto fwMinor = value(QStringLiteral("fw-minor"), QStringLiteral("Firmware minor number."),
                               QStringLiteral("N"), QStringLiteral("2"));
    const auto fwDate = value(QStringLiteral("fw-date"), QStringLiteral("Firmware date."), QStringLiteral("YYYY-MM-DD"),
                              QStringLiteral("2024-01-10"));
    const auto netBlock = value(QStringLiteral("net-block"), QStringLiteral("Network block: Eth0, WIFI, both, none."),
                                QStringLiteral("BLOCK"), QStringLiteral("Eth0"));
    const auto oldFirmware = value(QStringLiteral("old-firmware"),
                                   QStringLiteral("Cameras (e.g. 0,3,5-7) reporting numeric firmware with major 3."),
                                   QStringLiteral("LIST"));
    const auto silent = value(QStringLiteral("silent"), QStringLiteral("Cameras (e.g. 0,3,5-7) that never answer."),
                              QStringLiteral("LIST"));
    const auto modifyResult = value(QStringLiteral("modify-result"),
                                    QStringLiteral("Camera INDEX answers modify-IP with CODE and changes nothing. "
                                                   "Repeatable."),
                                    QStringLiteral("INDEX:CODE"));
    const auto modifyKeep =
        value(QStringLiteral("modify-keep"),
              QStringLiteral("Cameras (e.g. 0,3,5-7) that answer modify-IP with CODE 0 and the new values, yet keep "
                             "their address (\"modifyKeep\" in --cameras)."),
              QStringLiteral("LIST"));
    const auto rebootOldAddress =
        value(QStringLiteral("reboot-old-address"),
              QStringLiteral("Cameras (e.g. 0,3,5-7) that, on the first reboot after a modify-IP, come back at the "
                             "address they had before it: discovery, HTTP and RTSP (\"rebootOldAddress\" in "
                             "--cameras)."),
              QStringLiteral("LIST"));
    const auto cameras =
        value(QStringLiteral("cameras"),
              QStringLiteral(
                  "JSON array of per-camera overrides: objects with \"index\" and the fields to change, "
                  "e.g. \"ip\" (may repeat another camera's), \"serialNo\", \"user\", "
                  "\"modifyKeep\", \"rebootOldAddress\", \"rebootSeconds\", \"rebootLingerMs\", \"upgradeSeconds\", "
                  "\"endpointData\" ({\"ENDPOINT[/SELECTOR]\": {reply keys}}; for frmExportConfig a null "
                  "key is left out of the reply, e.g. {\"FileName\": null}), \"calibrationBusyPolls\" "
                  "(state queries answered \"in progress\" after a lens calibration start and its "
                  "reboot, default 2), \"calibrationEndState\" (the AdjustState then, default 3)."),
              QStringLiteral("FILE"));
    const auto iface = value(QStringLiteral("iface"), QStringLiteral("Interface that carries the camera addresses."),
                             QStringLiteral("IFNAME"));
    const auto assign = flag(QStringLiteral("assign-addresses"),
                             QStringLiteral("Add every camera address to --iface at start, remove them at exit."));
    const auto move = flag(QStringLiteral("move-addresses"),
                           QStringLiteral("On modify-IP, really move the camera's address on --iface."));
    const auto reply = value(QStringLiteral("reply"),
                             QStringLiteral("broadcast: to 255.255.255.255 out of the arrival interface; unicast: to "
                                            "the requester's address."),
                             QStringLiteral("MODE"), QStringLiteral("broadcast"));
    const auto replySize = value(QStringLiteral("reply-size"),
                                 QStringLiteral("Pad each reply datagram to this many bytes (0: no padding)."),
                                 QStringLiteral("BYTES"), QStringLiteral("1024"));
    const auto log = value(QStringLiteral("log"),
                           QStringLiteral("Write one JSON line per received datagram, HTTP request and RTSP event."),
                           QStringLiteral("FILE"));
    const auto ready = value(QStringLiteral("ready-file"), QStringLiteral("Write \"READY <count>\" here once bound."),
                             QStringLiteral("FILE"));
    const auto seconds = value(QStringLiteral("seconds"), QStringLiteral("Exit 0 after this many seconds (1-86400)."),
                               QStringLiteral("S"), QStringLiteral("600"));
    const auto rcvbuf = value(QStringLiteral("rcvbuf"), QStringLiteral("Receive buffer size requested."),
                              QStringLiteral("BYTES"), QStringLiteral("4194304"));
    const auto allowRoute =
        flag(QStringLiteral("allow-default-route"),
             QStringLiteral("Run even where a default route exists (not inside a test namespace)."));

    const auto noDiscovery =
        flag(QStringLiteral("no-discovery"), QStringLiteral("Do not answer UDP discovery at all (HTTP only)."));
    const auto noHttp = flag(QStringLiteral("no-http"), QStringLiteral("Cameras serve no HTTP."));
    const auto httpLoopback =
        value(QStringLiteral("http-bind-loopback"),
              QStringLiteral("Camera i serves HTTP on 127.0.0.1:BASEPORT+i instead of its own address and HTTP port. "
                             "With --no-discovery camsim then runs on any host."),
              QStringLiteral("BASEPORT"));
    const auto httpLog =
        value(QStringLiteral("http-log"), QStringLiteral("Write the HTTP request lines here instead of into --log."),
              QStringLiteral("FILE"));
    const auto rotateXHash = flag(QStringLiteral("rotate-xhash"),
                                  QStringLiteral("Every successful reply carries a new X-HASH, which the next "
                                                 "request must send."));
    const auto laxTokens = flag(QStringLiteral("lax-tokens"), QStringLiteral("Accept any session tokens."));
    const auto tokenExempt =
        value(QStringLiteral("token-exempt"),
              QStringLiteral("Endpoints that accept requests carrying no token at all (the "
                             "station's default-credentials route); \"none\" for none."),
              QStringLiteral("LIST"), QStringLiteral("frmSysUpdateFree,GetProgress,frmDeviceReboot"));
    const auto fault =
        value(QStringLiteral("fault"),
              QStringLiteral("HTTP fault: KIND is result:CODE, status:HTTPSTATUS, hold[:SECONDS], delay:MS, "
                             "nojson or drop-tokens; ENDPOINT may be * and may carry /SELECTOR (e.g. "
                             "frmProductTest/Horn); #COUNT limits it to the first COUNT hits. "
                             "Repeatable."),
              QStringLiteral("ENDPOINT[/SELECTOR]:KIND[:VALUE][#COUNT][@CAMERAS]"));
    const auto offlineAfter =
        value(QStringLiteral("offline-after"),
              QStringLiteral("HTTP stops (connections refused) SECONDS after the camera's first successful login. "
                             "Repeatable."),
              QStringLiteral("SECONDS[@CAMERAS]"));
    const auto offlineAt =
        value(QStringLiteral("offline-at"), QStringLiteral("HTTP stops SECONDS after camsim started. Repeatable."),
              QStringLiteral("SECONDS[@CAMERAS]"));
    const auto rebootSeconds =
        value(QStringLiteral("reboot-seconds"),
              QStringLiteral("A rebooting camera refuses connections and answers no discovery this long "
                             "(\"rebootSeconds\" in --cameras sets it per camera)."),
              QStringLiteral("S"), QStringLiteral("5"));
    const auto rebootLinger =
        value(QStringLiteral("reboot-linger-ms"),
              QStringLiteral("A camera asked to reboot (or restore) goes on answering discovery and HTTP this long "
                             "before it goes down, as real cameras do (\"rebootLingerMs\" in --cameras sets it "
                             "per camera)."),
              QStringLiteral("MS"), QStringLiteral("0"));
    const auto upgradeSeconds =
        value(QStringLiteral("upgrade-seconds"),
              QStringLiteral("Upgrade progress climbs from 0 to 100 over this long after an upload "
                             "(\"upgradeSeconds\" in --cameras sets it per camera)."),
              QStringLiteral("S"), QStringLiteral("3"));
    const auto loginOmit = value(QStringLiteral("login-omit"),
                                 QStringLiteral("Leave these keys (e.g. ChanNum,RTSPPort) out of the login reply. "
                                                "Repeatable."),
                                 QStringLiteral("KEYS[@CAMERAS]"));
    const auto endpointTable = value(QStringLiteral("endpoint-table"),
                                     QStringLiteral("JSON object of endpoint entries replacing the built-in ones of "
                                                    "the same name."),
                                     QStringLiteral("FILE"));
    // The options are registered in four batches. The help text lists them in registration order,
    // with the RTSP options last.
    parser.addOptions({help,     port,        count,        firstIp,      ipPool,     netmask,         gateway,
                       dns1,     dns2,        serialPrefix, serialBase,   deviceType, subType,         namePrefix,
                       httpPort, user,        password,     versionForm,  fwMajor,    fwMinor,         fwDate,
                       netBlock, oldFirmware, silent,       modifyResult, modifyKeep, rebootOldAddress});
    parser.addOptions({cameras, iface, assign, move, reply, replySize, log, ready, seconds, rcvbuf, allowRoute});
    const auto noRtsp = flag(QStringLiteral("no-rtsp"), QStringLiteral("Cameras serve no RTSP."));
    const auto rtspPort = value(QStringLiteral("rtsp-port"),
                                QStringLiteral("RTSP port each camera serves on its own address and reports at login."),
                                QStringLiteral("PORT"), QStringLiteral("554"));
    const auto rtspLoopback =
        value(QStringLiteral("rtsp-bind-loopback"),
              QStringLiteral("Camera i serves RTSP on 127.0.0.1:BASEPORT+i and reports that port. With "
                             "--http-bind-loopback and without this option cameras serve no RTSP."),
              QStringLiteral("BASEPORT"));
    const auto rtspVideo = value(QStringLiteral("rtsp-video"),
                                 QStringLiteral("Live video size and frame rate (H.264, one key frame a second)."),
                                 QStringLiteral("WxH@FPS"), QStringLiteral("640x360@25"));
    const auto rtspFault =
        value(QStringLiteral("rtsp-fault"),
              QStringLiteral("RTSP fault: no-stream (connections refused), stall[:SECONDS] (media stops after "
                             "SECONDS, default 3, the connection stays open), wrong-password (RTSP takes only the "
                             "HTTP password with \"-rtsp\" appended), garbage (random bytes as H.264 slices), cut "
                             "(a bare responder without authentication sends half an interleaved packet after PLAY "
                             "and closes), none. Later ones win. Repeatable."),
              QStringLiteral("KIND[:SECONDS][@CAMERAS]"));
    parser.addOptions({noDiscovery, noHttp, httpLoopback, httpLog, rotateXHash, laxTokens, tokenExempt, fault,
                       offlineAfter, offlineAt, rebootSeconds, rebootLinger, upgradeSeconds, loginOmit, endpointTable});
    parser.addOptions({noRtsp, rtspPort, rtspLoopback, rtspVideo, rtspFault});
    // The help text is captured before parsing, so it is available even when parsing later fails.
    m_helpText = parser.helpText();

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet(help))
        return ParseResult::Help;
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
        return ParseResult::Error;
    }

    // The message quotes the option's last name, which is its only name for every option built
    // here except help.
    const auto badValue = [error](const QCommandLineOption& option, const QString& text) {
        *error = QStringLiteral("bad value for --%1: '%2'").arg(option.names().last(), text);
        return ParseResult::Error;
    };
    const auto number = [&parser](const QCommandLineOption& option, qint64 low, qint64 high, qint64* out) {
        return parseInt(parser.value(option), low, high, out);
    };

    // n is reused as scratch space for every numeric option and then narrowed into its member.
    qint64 n = 0;
    if (!number(port, 1, 65535, &n))
        return badValue(port, parser.value(port));
    m_port = quint16(n);
    if (!number(count, 1, kMaxCameras, &n))
        return badValue(count, parser.value(count));
    m_count = int(n);
    if (parser.isSet(ipPool)) {
        if (!number(ipPool, 1, kMaxCameras, &n))
            return badValue(ipPool, parser.value(ipPool));
        m_ipPool = int(n);
    }
    if (!Ipv4Util::parse(parser.value(firstIp), &m_firstIp))
        return badValue(firstIp, parser.value(firstIp));
    const int addressCount = m_ipPool > 0 ? std::min(m_ipPool, m_count) : m_count;
    if (uint64_t(m_firstIp) + uint64_t(addressCount) - 1 > 0xfffffffeu)
        return badValue(firstIp, parser.value(firstIp));
    m_netMask = parser.value(netmask);
    if (!isMask(m_netMask))
        return badValue(netmask, m_netMask);
    m_gateWay = parser.value(gateway);
    // Without --dns1 the first DNS server copies the gateway text. --dns1 itself is not checked as
    // an address, and neither is the gateway.
    m_dns1 = parser.isSet(dns1) ? parser.value(dns1) : m_gateWay;
    m_dns2 = parser.value(dns2);
    m_serialPrefix = parser.value(serialPrefix);
    // The top bound is 999999999999 minus 1000. Even the last of 1000 cameras then stays within
    // the 12 digits of its serial number, at most 999999999998.
    if (!number(serialBase, 0, 999999999999LL - kMaxCameras, &m_serialBase))
        return badValue(serialBase, parser.value(serialBase));
    m_deviceType = parser.value(deviceType);
    m_subType = parser.value(subType);
    m_namePrefix = parser.value(namePrefix);
    if (!number(httpPort, 0, 65535, &n))
        return badValue(httpPort, parser.value(httpPort));
    m_httpPort = int(n);
    m_user = parser.value(user);
    m_password = parser.value(password);

    // The lower-cased text is stored rather than an enum, because "mixed" has no VersionForm. form
    // exists only so the other names can be validated here, and buildCameras parses the text again
    // for each camera.
    m_versionForm = parser.value(versionForm).toLower();
    SimCamera::VersionForm form;
    if (m_versionForm != QLatin1String("mixed") && !SimCamera::parseVersionForm(m_versionForm, &form))
        return badValue(versionForm, m_versionForm);
    if (!number(fwMajor, 0, 65535, &n))
        return badValue(fwMajor, parser.value(fwMajor));
    m_major = int(n);
    if (!number(fwMinor, 0, 65535, &n))
        return badValue(fwMinor, parser.value(fwMinor));
    m_minor = int(n);
    // The date must match yyyy-MM-dd exactly, with zero-padded month and day. "2024-1-10" produces
    // an invalid date and is rejected.
    m_date = QDate::fromString(parser.value(fwDate), QStringLiteral("yyyy-MM-dd"));
    if (!m_date.isValid())
        return badValue(fwDate, parser.value(fwDate));
    if (!SimCamera::parseNetBlock(parser.value(netBlock), &m_netBlock))
        return badValue(netBlock, parser.value(netBlock));
    if (parser.isSet(oldFirmware) && !parseIndexList(parser.value(oldFirmware), m_count, &m_oldFirmware))
        return badValue(oldFirmware, parser.value(oldFirmware));
    if (parser.isSet(silent) && !parseIndexList(parser.value(silent), m_count, &m_silent))
        return badValue(silent, parser.value(silent));
    // Each repetition is one "INDEX:CODE" pair. "2:-1" sets code -1 for camera 2. "2:-1:x" and an
    // index at or above count are rejected. The code may be any 32-bit signed value.
    for (const QString& item : parser.values(modifyResult)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        qint64 index = 0;
        qint64 code = 0;
        if (parts.size() != 2 || !parseInt(parts.at(0), 0, m_count - 1, &index) ||
            !parseInt(parts.at(1), INT32_MIN, INT32_MAX, &code))
            return badValue(modifyResult, item);
        m_modifyResults.insert(int(index), int(code));
    }
    if (parser.isSet(modifyKeep) && !parseIndexList(parser.value(modifyKeep), m_count, &m_modifyKeep))
        return badValue(modifyKeep, parser.value(modifyKeep));
    if (parser.isSet(rebootOldAddress) && !parseIndexList(parser.value(rebootOldAddress), m_count, &m_rebootOldAddress))
        return badValue(rebootOldAddress, parser.value(rebootOldAddress));
    m_camerasFile = parser.value(cameras);

    m_iface = parser.value(iface);
    m_assignAddresses = parser.isSet(assign);
    m_moveAddresses = parser.isSet(move);
    // Address assignment or movement needs an interface to act on, so this combination is refused
    // up front and not at run time.
    if ((m_assignAddresses || m_moveAddresses) && m_iface.isEmpty()) {
        *error = QStringLiteral("--assign-addresses and --move-addresses need --iface");
        return ParseResult::Error;
    }
    // The reply mode is matched case-insensitively. The lower-cased text is what appears in the
    // error message.
    const QString mode = parser.value(reply).toLower();
    if (mode == QLatin1String("broadcast"))
        m_replyMode = ReplyMode::Broadcast;
    else if (mode == QLatin1String("unicast"))
        m_replyMode = ReplyMode::Unicast;
    else
        return badValue(reply, mode);
    if (!number(replySize, 0, 60000, &n))
        return badValue(replySize, parser.value(replySize));
    m_replySize = int(n);
    m_logFile = parser.value(log);
    m_readyFile = parser.value(ready);
    if (!number(seconds, 1, 86400, &n))
        return badValue(seconds, parser.value(seconds));
    m_seconds = int(n);
    if (!number(rcvbuf, 0, 256 * 1024 * 1024, &n))
        return badValue(rcvbuf, parser.value(rcvbuf));
    m_receiveBuffer = int(n);
    m_allowDefaultRoute = parser.isSet(allowRoute);
    m_discovery = !parser.isSet(noDiscovery);

    m_http = !parser.isSet(noHttp);
    if (parser.isSet(httpLoopback)) {
        // The upper bound keeps the last camera's port within range. With 8 cameras the base may
        // be at most 65528, which puts camera 7 on port 65535.
        if (!number(httpLoopback, 1, 65535 - m_count + 1, &n))
            return badValue(httpLoopback, parser.value(httpLoopback));
        m_httpLoopbackBase = int(n);
    }
    m_httpLogFile = parser.value(httpLog);
    m_rotateXHash = parser.isSet(rotateXHash);
    m_laxTokens = parser.isSet(laxTokens);
    // Only the exact lower-case "none" empties the list. Any other text is split on commas, and
    // the default exempts three endpoints.
    m_tokenExempt =
        parser.value(tokenExempt) == QLatin1String("none") ? QStringList() : splitNames(parser.value(tokenExempt));
    if (!number(rebootSeconds, 0, 3600, &n))
        return badValue(rebootSeconds, parser.value(rebootSeconds));
    m_rebootSeconds = int(n);
    if (!number(rebootLinger, 0, 60000, &n))
        return badValue(rebootLinger, parser.value(rebootLinger));
    m_rebootLingerMs = int(n);
    if (!number(upgradeSeconds, 0, 3600, &n))
        return badValue(upgradeSeconds, parser.value(upgradeSeconds));
    m_upgradeSeconds = int(n);
    m_endpointTableFile = parser.value(endpointTable);

    // Every repetition of --fault becomes its own entry. Because buildCameras appends all matching
    // entries, a camera can carry several HTTP faults at once. The KIND text is validated by
    // HttpFault::parse, and its message is passed on.
    for (const QString& item : parser.values(fault)) {
        PerCamera<HttpFault> entry;
        QString text;
        QString faultError;
        if (!splitCameras(item, m_count, &text, &entry.cameras))
            return badValue(fault, item);
        if (!HttpFault::parse(text, &entry.value, &faultError)) {
            *error = QStringLiteral("--fault: %1").arg(faultError);
            return ParseResult::Error;
        }
        m_faults.append(entry);
    }
    // Used for both offline options. The lambda reports failure without saying which item failed,
    // so the callers quote every value given for the option, joined by spaces. Entries before the
    // bad one have already been appended to *out.
    const auto perCameraSeconds = [&](const QCommandLineOption& option, QVector<PerCamera<int>>* out) {
        for (const QString& item : parser.values(option)) {
            PerCamera<int> entry;
            QString text;
            qint64 s = 0;
            if (!splitCameras(item, m_count, &text, &entry.cameras) || !parseInt(text, 0, 86400, &s))
                return false;
            entry.value = int(s);
            out->append(entry);
        }
        return true;
    };
    if (!perCameraSeconds(offlineAfter, &m_offlineAfter))
        return badValue(offlineAfter, parser.values(offlineAfter).join(QLatin1Char(' ')));
    if (!perCameraSeconds(offlineAt, &m_offlineAt))
        return badValue(offlineAt, parser.values(offlineAt).join(QLatin1Char(' ')));
    // The key list must be non-empty after trimming. "@0" or "," alone is rejected.
    for (const QString& item : parser.values(loginOmit)) {
        PerCamera<QStringList> entry;
        QString text;
        if (!splitCameras(item, m_count, &text, &entry.cameras) || splitNames(text).isEmpty())
            return badValue(loginOmit, item);
        entry.value = splitNames(text);
        m_loginOmit.append(entry);
    }

    m_rtsp = !parser.isSet(noRtsp);
    // Unlike --http-port, RTSP port 0 is rejected here.
    if (!number(rtspPort, 1, 65535, &n))
        return badValue(rtspPort, parser.value(rtspPort));
    m_rtspPort = int(n);
    // This uses the same per-camera port arithmetic as --http-bind-loopback, with its own base.
    if (parser.isSet(rtspLoopback)) {
        if (!number(rtspLoopback, 1, 65535 - m_count + 1, &n))
            return badValue(rtspLoopback, parser.value(rtspLoopback));
        m_rtspLoopbackBase = int(n);
    }
    if (!VideoFormat::parse(parser.value(rtspVideo), &m_video))
        return badValue(rtspVideo, parser.value(rtspVideo));
    // An RTSP fault is a single value per camera. buildCameras keeps only the last entry that
    // applies to a camera, so that later repetitions win.
    for (const QString& item : parser.values(rtspFault)) {
        PerCamera<RtspFault> entry;
        QString text;
        QString faultError;
        if (!splitCameras(item, m_count, &text, &entry.cameras))
            return badValue(rtspFault, item);
        if (!RtspFault::parse(text, &entry.value, &faultError)) {
            *error = QStringLiteral("--rtsp-fault: %1").arg(faultError);
            return ParseResult::Error;
        }
        m_rtspFaults.append(entry);
    }
    return ParseResult::Ok;
}

bool SimConfig::servesRtsp(const SimCamera& camera) const
{
    // All four conditions must hold. The global switch, the per-camera "rtsp" override, the silent
    // flag and a no-stream fault each turn RTSP off for a camera.
    return rtspEnabled() && camera.rtspEnabled && !camera.silent && camera.rtspFault.kind != RtspFault::Kind::NoStream;
}

QString SimConfig::rtspAddress(const SimCamera& camera) const
{
    return m_rtspLoopbackBase > 0 ? QStringLiteral("127.0.0.1") : camera.ip;
}

int SimConfig::rtspPort(const SimCamera& camera) const
{
    // In loopback mode the port comes from the index alone and ignores any per-camera rtspPort.
    // Example: base 20000 and index 3 give port 20003.
    return m_rtspLoopbackBase > 0 ? m_rtspLoopbackBase + camera.index : camera.rtspPort;
}

// *cameras is cleared first, so a failed call leaves only the cameras built so far, possibly with
// part of the overrides applied.
bool SimConfig::buildCameras(QVector<SimCamera>* cameras, QString* error) const
{
    // Values that no option sets, such as swVersion, hwVersion, gatewayTrailingLf and flapping,
    // keep the SimCamera defaults until the --cameras file changes them.
    cameras->clear();
    cameras->reserve(m_count);
    static const SimCamera::VersionForm kMixed[] = {SimCamera::VersionForm::Brel, SimCamera::VersionForm::Numeric,
                                                    SimCamera::VersionForm::Text};
    for (int i = 0; i < m_count; ++i) {
        SimCamera camera;
        // Example: prefix "ABCD", base 1 and camera 4 give number 5. The serial is
        // "ABCD000000000005", and the MAC ends in 00:00:05.
        const qint64 number = m_serialBase + i;
        camera.index = i;
        camera.serialNo = m_serialPrefix + QStringLiteral("%1").arg(number, 12, 10, QLatin1Char('0'));
        camera.mac = macFor(number);
        camera.ip = Ipv4Util::toString(m_firstIp + uint32_t(m_ipPool > 0 ? i % m_ipPool : i));
        camera.netMask = m_netMask;
        camera.gateWay = m_gateWay;
        camera.dns1 = m_dns1;
        camera.dns2 = m_dns2;
        camera.deviceType = m_deviceType;
        camera.subType = m_subType;
        camera.deviceName = m_namePrefix + QString::number(i);
        camera.httpPort = m_httpPort;
        camera.user = m_user;
        camera.password = m_password;
        // In mixed mode index 0 gets Brel, 1 gets Numeric, 2 gets Text, and 3 starts the cycle
        // again. The return value of parseVersionForm is not checked, because parse() already
        // rejected every other text.
        if (m_versionForm == QLatin1String("mixed"))
            camera.versionForm = kMixed[i % 3];
        else
            SimCamera::parseVersionForm(m_versionForm, &camera.versionForm);
        camera.major = m_major;
        camera.minor = m_minor;
        camera.date = m_date;
        camera.netBlock = m_netBlock;
        camera.oldFirmware = m_oldFirmware.contains(i);
        camera.silent = m_silent.contains(i);
        // A camera without a --modify-result entry gets code 0.
        camera.modifyResult = m_modifyResults.value(i, 0);
        camera.modifyKeep = m_modifyKeep.contains(i);
        camera.rebootOldAddress = m_rebootOldAddress.contains(i);
        camera.rebootSeconds = m_rebootSeconds;
        camera.rebootLingerMs = m_rebootLingerMs;
        camera.upgradeSeconds = m_upgradeSeconds;
        camera.rotateXHash = m_rotateXHash;
        camera.laxTokens = m_laxTokens;
        // HTTP faults add up. Every --fault entry that covers this camera is appended, in
        // command-line order.
        for (const auto& fault : m_faults) {
            if (fault.appliesTo(i))
                camera.httpFaults.append(fault.value);
        }
        // Later options win, as with repeated command-line options anywhere.
        for (const auto& offline : m_offlineAfter) {
            if (offline.appliesTo(i))
                camera.offlineAfter = offline.value;
        }
        for (const auto& offline : m_offlineAt) {
            if (offline.appliesTo(i))
                camera.offlineAt = offline.value;
        }
        // Login omissions add up as well. The key lists of all matching entries are concatenated.
        for (const auto& omit : m_loginOmit) {
            if (omit.appliesTo(i))
                camera.loginOmit += omit.value;
        }
        camera.rtspPort = m_rtspPort;
        for (const auto& fault : m_rtspFaults) {
            if (fault.appliesTo(i))
                camera.rtspFault = fault.value;
        }
        cameras->append(camera);
    }
    // The file is applied last, so its values replace anything the command line gave the same
    // camera.
    return m_camerasFile.isEmpty() || applyOverrides(cameras, error);
}

bool SimConfig::applyOverrides(QVector<SimCamera>* cameras, QString* error) const
{
    QFile file(m_camerasFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_camerasFile, file.errorString());
        return false;
    }
    // A null document marks a parse failure. The error reports the byte offset that
    // QJsonParseError supplies.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (document.isNull()) {
        *error =
            QStringLiteral("%1: %2 at offset %3").arg(m_camerasFile, parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isArray()) {
        *error = QStringLiteral("%1: expected a JSON array of objects").arg(m_camerasFile);
        return false;
    }
    const QJsonArray array = document.array();
    // Entries are applied in array order. Two entries for the same index both apply, and the later
    // one wins on any key they share. An empty array changes nothing.
    for (int i = 0; i < array.size(); ++i) {
        // The index is read before the entry is known to be an object. A non-object yields an
        // empty object and an undefined index, which the next check rejects in any case.
        const QJsonValue index = array.at(i).toObject().value(QLatin1String("index"));
        // The index must be a whole JSON number within the range of built cameras. For example
        // 2.5, "2" and -1 are all rejected.
        if (!array.at(i).isObject() || !index.isDouble() || index.toDouble() != double(index.toInt()) ||
            index.toInt() < 0 || index.toInt() >= cameras->size()) {
            *error = QStringLiteral("%1: entry %2 needs an \"index\" between 0 and %3")
                         .arg(m_camerasFile)
                         .arg(i)
                         .arg(cameras->size() - 1);
            return false;
        }
        QString entryError;
        // Indexing through (*cameras)[] makes applyOverride write straight into the stored camera.
        if (!applyOverride(&(*cameras)[index.toInt()], array.at(i).toObject(), &entryError)) {
            *error = QStringLiteral("%1: entry %2: %3").arg(m_camerasFile).arg(i).arg(entryError);
            return false;
        }
    }
    return true;
}

// Keys are applied one at a time. When a key is unknown or its value is bad, the function stops,
// but the keys handled before it have already changed *camera.
bool SimConfig::applyOverride(SimCamera* camera, const QJsonObject& object, QString* error) const
{
    using Setter = std::function<bool(const QJsonValue&)>;
    // Each factory returns a Setter that captures the address of a field of *camera. The setters
    // are only valid while that camera exists, which holds here because the map is local.
    const auto text = [](QString* field) {
        return Setter([field](const QJsonValue& v) {
            if (!v.isString())
                return false;
            *field = v.toString();
            return true;
        });
    };
    // A value passes only if it is a JSON number with no fractional part and lies within [low,
    // high], bounds included. For example 2.0 is accepted as 2, while 2.5 is rejected.
    const auto integer = [](int* field, int low, int high) {
        return Setter([=](const QJsonValue& v) {
            if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < low || v.toInt() > high)
                return false;
            *field = v.toInt();
            return true;
        });
    };
    const auto boolean = [](bool* field) {
        return Setter([field](const QJsonValue& v) {
            if (!v.isBool())
                return false;
            *field = v.toBool();
            return true;
        });
    };

    // Every key the file may use is listed here. "index" maps to a setter that accepts anything,
    // because applyOverrides has already used and checked it.
    const QMap<QString, Setter> setters = {
        {QStringLiteral("index"), [](const QJsonValue&) { return true; }},
        {QStringLiteral("serialNo"), text(&camera->serialNo)},
        {QStringLiteral("mac"), text(&camera->mac)},
        {QStringLiteral("ip"),
         [camera](const QJsonValue& v) {
             // The address must parse as IPv4, but the original text is what gets stored. Nothing
             // is checked against other cameras, so an address may repeat another camera's.
             uint32_t address = 0;
             if (!v.isString() || !Ipv4Util::parse(v.toString(), &address))
                 return false;
             camera->ip = v.toString();
             return true;
         }},
        {QStringLiteral("netMask"),
         [camera](const QJsonValue& v) {
             if (!v.isString() || !isMask(v.toString()))
                 return false;
             camera->netMask = v.toString();
             return true;
         }},
        {QStringLiteral("gateWay"), text(&camera->gateWay)},
        {QStringLiteral("dns1"), text(&camera->dns1)},
        {QStringLiteral("dns2"), text(&camera->dns2)},
        {QStringLiteral("deviceType"), text(&camera->deviceType)},
        {QStringLiteral("subType"), text(&camera->subType)},
        {QStringLiteral("deviceName"), text(&camera->deviceName)},
        {QStringLiteral("httpPort"), integer(&camera->httpPort, 0, 65535)},
        {QStringLiteral("user"), text(&camera->user)},
        {QStringLiteral("password"), text(&camera->password)},
        {QStringLiteral("versionForm"),
         [camera](const QJsonValue& v) {
             // The name is matched without regard to case. "mixed" is not accepted here, because a
             // single camera has one form.
             return v.isString() && SimCamera::parseVersionForm(v.toString(), &camera->versionForm);
         }},
        {QStringLiteral("major"), integer(&camera->major, 0, 65535)},
        {QStringLiteral("minor"), integer(&camera->minor, 0, 65535)},
        {QStringLiteral("date"),
         [camera](const QJsonValue& v) {
             // A non-string value converts to an empty string and so to an invalid date. The
             // isString test only makes that rule explicit.
             const QDate date = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
             if (!v.isString() || !date.isValid())
                 return false;
             camera->date = date;
             return true;
         }},
        {QStringLiteral("swVersion"), text(&camera->swVersion)},
        {QStringLiteral("hwVersion"), text(&camera->hwVersion)},
        {QStringLiteral("netBlock"),
         [camera](const QJsonValue& v) {
             return v.isString() && SimCamera::parseNetBlock(v.toString(), &camera->netBlock);
         }},
        {QStringLiteral("oldFirmware"), boolean(&camera->oldFirmware)},
        {QStringLiteral("modifyResult"), integer(&camera->modifyResult, INT32_MIN, INT32_MAX)},
        {QStringLiteral("modifyKeep"), boolean(&camera->modifyKeep)},
        {QStringLiteral("rebootOldAddress"), boolean(&camera->rebootOldAddress)},
        {QStringLiteral("rebootSeconds"), integer(&camera->rebootSeconds, 0, 3600)},
        {QStringLiteral("rebootLingerMs"), integer(&camera->rebootLingerMs, 0, 60000)},
        {QStringLiteral("upgradeSeconds"), integer(&camera->upgradeSeconds, 0, 3600)},
        {QStringLiteral("gatewayTrailingLf"), boolean(&camera->gatewayTrailingLf)},
        {QStringLiteral("silent"), boolean(&camera->silent)},
        {QStringLiteral("http"), boolean(&camera->httpEnabled)},
        {QStringLiteral("offlineAfter"), integer(&camera->offlineAfter, -1, 86400)},
        {QStringLiteral("offlineAt"), integer(&camera->offlineAt, -1, 86400)},
        {QStringLiteral("flapUpMs"), integer(&camera->flapUpMs, 0, 86400000)},
        {QStringLiteral("flapDownMs"), integer(&camera->flapDownMs, 0, 86400000)},
        {QStringLiteral("rotateXHash"), boolean(&camera->rotateXHash)},
        {QStringLiteral("laxTokens"), boolean(&camera->laxTokens)},
        {QStringLiteral("loginOmit"),
         [camera](const QJsonValue& v) {
             // The array replaces the keys that --login-omit gave this camera rather than adding
             // to them, so an empty array clears them.
             if (!v.isArray())
                 return false;
             QStringList keys;
             for (const QJsonValue& key : v.toArray()) {
                 if (!key.isString())
                     return false;
                 keys.append(key.toString());
             }
             camera->loginOmit = keys;
             return true;
         }},
        {QStringLiteral("httpFaults"),
         [camera](const QJsonValue& v) {
             // Replaces the --fault entries for this camera, so a file can also clear them.
             if (!v.isArray())
                 return false;
             QVector<HttpFault> faults;
             // Each item goes through the same parser as --fault, without the "@CAMERAS" part. Its
             // error message is dropped, and only the key is reported.
             for (const QJsonValue& item : v.toArray()) {
                 HttpFault fault;
                 QString ignored;
                 if (!item.isString() || !HttpFault::parse(item.toString(), &fault, &ignored))
                     return false;
                 faults.append(fault);
             }
             camera->httpFaults = faults;
             return true;
         }},
        {QStringLiteral("calibrationBusyPolls"), integer(&camera->calibrationBusyPolls, 0, 1000)},
        {QStringLiteral("calibrationEndState"), integer(&camera->calibrationEndState, INT32_MIN, INT32_MAX)},
        {QStringLiteral("rtsp"), boolean(&camera->rtspEnabled)},
        {QStringLiteral("rtspPort"), integer(&camera->rtspPort, 1, 65535)},
        {QStringLiteral("rtspFault"),
         [camera](const QJsonValue& v) {
             // Replaces the --rtsp-fault of this camera; "none" clears it.
             QString ignored;
             // On a bad value the function returns false. Whether RtspFault::parse has already
             // changed rtspFault in that case depends on that parser.
             return v.isString() && RtspFault::parse(v.toString(), &camera->rtspFault, &ignored);
         }},
        {QStringLiteral("endpointData"),
         [camera](const QJsonValue& v) {
             // The value must be an object whose members are all objects, mapping
             // "ENDPOINT[/SELECTOR]" to the reply keys. The whole object replaces any earlier
             // endpointData of this camera.
             const QJsonObject data = v.toObject();
             if (!v.isObject())
                 return false;
             for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
                 if (!it.value().isObject())
                     return false;
             }
             camera->endpointData = data;
             return true;
         }},
    };

    // Keys are visited in QJsonObject order. Each key sets only its own field, so that order does
    // not change the result.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const auto setter = setters.constFind(it.key());
        if (setter == setters.constEnd()) {
            *error = QStringLiteral("unknown key \"%1\"").arg(it.key());
            return false;
        }
        if (!(*setter)(it.value())) {
            *error = QStringLiteral("bad value for \"%1\"").arg(it.key());
            return false;
        }
    }
    return true;
}

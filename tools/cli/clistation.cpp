#include "clistation.h"

#include "apppaths.h"
#include "autotestrun.h"
#include "clijson.h"
#include "clisession.h"
#include "clistore.h"
#include "deviceserver.h"
#include "ipmodification.h"
#include "loginsequence.h"
#include "public_hostprobes.h"
#include "public_translate.h"
#include "searchdevicemap.h"
#include "senseconnection.h"
#include "stationsettings.h"
#include "stationturn.h"
#include "stationwait.h"
#include "testitems.h"

#ifdef LS_CLI_LABEL
#include "public_labelprint.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <array>
#include <cstdio>
#include <mutex>

namespace {
// How long autotest listens for the camera's discovery reply, which names it.
constexpr int kDiscoveryWaitMs = 3000;

int usage_error(const QString& error)
{
    fprintf(stderr, "linestation-cli: %s\n", qPrintable(error));
    return 2;
}

QJsonObject line_object(const ResultLine& line)
{
    QJsonObject object{{QStringLiteral("text"), line.text},
                       {QStringLiteral("color"), ResultLine::color_name(line.color)}};
    if (!line.item.isEmpty())
        object.insert(QStringLiteral("item"), line.item);
    return object;
}

// Collects discovery replies until the device with the serial number (or the
// address) answered. Replies come on the discovery engine's thread.
struct Finder
{
    QString serial;
    QString ip;
    StationWait* wait = nullptr;

    static void on_device(PUBLIC_SearchDeviceInfo info, void* user)
    {
        auto* self = static_cast<Finder*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_devices.insert(info);
        // Serial numbers are compared as the operator may type them, in either case.
        const bool match = self->ip.isEmpty() ? info.serialNo.compare(self->serial, Qt::CaseInsensitive) == 0
                                              : info.localIp == self->ip;
        if (match && self->m_found.serialNo.isEmpty()) {
            self->m_found = info;
            QMetaObject::invokeMethod(self->wait, &StationWait::quit, Qt::QueuedConnection);
        }
    }
    PUBLIC_SearchDeviceInfo found() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_found;
    }
    // Looks for at most ms; the discovery engine is stopped again.
    PUBLIC_SearchDeviceInfo find(int ms)
    {
        DeviceServer::instance()->start_search_device(QString(), &Finder::on_device, this);
        wait->wait(ms);
        DeviceServer::instance()->stop_search_device();
        return found();
    }

private:
    mutable std::mutex m_mutex;
    SearchDeviceMap m_devices;
    PUBLIC_SearchDeviceInfo m_found;
};

} // namespace

AutoTestRun::Selection CliStation::selection_from_items(const QString& list, QString* error)
{
    AutoTestRun::Selection selection;
    for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        int index = -1;
        for (int i = 0; i < AutoTestRun::ItemCount; ++i) {
            if (AutoTestRun::item_name(AutoTestRun::Item(i)).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0) {
            QStringList names;
            for (int i = 0; i < AutoTestRun::ItemCount; ++i)
                names.append(AutoTestRun::item_name(AutoTestRun::Item(i)));
            *error = QStringLiteral("unknown item \"%1\" (%2)").arg(name, names.join(QLatin1Char(',')));
            return selection;
        }
        selection.items[size_t(index)] = true;
    }
    return selection;
}

void CliStation::load_language(const QString& code)
{
    QFile file(AppPaths::resource_file(QStringLiteral("language/")) + code + QStringLiteral(".json"));
    if (file.open(QIODevice::ReadOnly))
        gLanguageJson = QJsonDocument::fromJson(file.readAll()).object();
}

int CliStation::run_modifyip(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("mask"), QStringLiteral("New network mask (default: the current one)."), QStringLiteral("M")});
    parser.addOption(
        {QStringLiteral("gateway"), QStringLiteral("New gateway (default: the current one)."), QStringLiteral("G")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to look for the camera."),
                      QStringLiteral("N"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("Language of the messages."), QStringLiteral("CODE"),
                      QStringLiteral("en-us")});
    CliStore::add_options(&parser);
    if (!parser.parse(args))
        return usage_error(parser.errorText());
    if (parser.positionalArguments().size() != 2)
        return usage_error(QStringLiteral("modifyip needs SERIAL and NEWIP"));
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 60)
        return usage_error(QStringLiteral("--seconds takes a whole number from 1 to 60"));
    load_language(parser.value(QStringLiteral("language")));
    const QString serial = parser.positionalArguments().at(0);
    const QString newIp = parser.positionalArguments().at(1);
    QJsonObject line{{QStringLiteral("command"), QStringLiteral("modifyip")}, {QStringLiteral("serialNo"), serial}};

    // The same checks as the dialog, before anything is sent; mask and
    // gateway are checked once the camera's current ones are known.
    if (IpModification::first_invalid(newIp, QStringLiteral("255.255.0.0"), QStringLiteral("1.1.1.1")) !=
        IpModification::Field::None) {
        line.insert(QStringLiteral("field"), QStringLiteral("address"));
        line.insert(QStringLiteral("message"), IpModification::input_error(IpModification::Field::Address));
        CliJson::printLine(line);
        return 2;
    }

    StationWait wait;
    Finder finder;
    finder.serial = serial;
    finder.wait = &wait;
    const PUBLIC_SearchDeviceInfo device = finder.find(seconds * 1000);
    if (device.serialNo.isEmpty()) {
        line.insert(QStringLiteral("error"), QStringLiteral("not found"));
        CliJson::printLine(line);
        DeviceServer::release();
        return 1;
    }
    const QString mask = parser.isSet(QStringLiteral("mask")) ? parser.value(QStringLiteral("mask")) : device.netMask;
    const QString gateway =
        parser.isSet(QStringLiteral("gateway")) ? parser.value(QStringLiteral("gateway")) : device.gateWay.trimmed();
    const IpModification::Field invalid = IpModification::first_invalid(newIp, mask, gateway);
    if (invalid != IpModification::Field::None) {
        static const char* const names[] = {"", "address", "netmask", "gateway"};
        line.insert(QStringLiteral("field"), QString::fromLatin1(names[int(invalid)]));
        line.insert(QStringLiteral("message"), IpModification::input_error(invalid));
        CliJson::printLine(line);
        DeviceServer::release();
        return 2;
    }

    IpModification modification;
    const IpModification::Outcome outcome = modification.modify(device, choose_local_ip(), newIp, mask, gateway);
    const QString answeredFrom = modification.confirmation().localIp;
    const bool moved = outcome == IpModification::Outcome::Confirmed && answeredFrom == newIp;
    line.insert(QStringLiteral("oldIp"), device.localIp);
    line.insert(QStringLiteral("newIp"), newIp);
    line.insert(QStringLiteral("netMask"), mask);
    line.insert(QStringLiteral("gateWay"), gateway);
    line.insert(QStringLiteral("confirmed"), outcome == IpModification::Outcome::Confirmed);
    if (!answeredFrom.isEmpty())
        line.insert(QStringLiteral("answeredFrom"), answeredFrom);
    line.insert(QStringLiteral("message"), moved ? PUBLIC_Translate(QStringLiteral("LineStation.ModifyIp")) +
                                                       PUBLIC_Translate(QStringLiteral("Public.Success")) +
                                                       QStringLiteral("[%1]->[%2]").arg(device.localIp, newIp)
                                                 : PUBLIC_Translate(QStringLiteral("Tips.ModifyIpFailed")));
    {
        // The re-addressing is a result of the camera's: committed before it is printed.
        CliStore store;
        store.set_printing(false);
        store.open(parser);
        TestRecord record;
        record.time = QDateTime::currentDateTime();
        record.item = QStringLiteral("ModifyIp");
        record.verdict = QString::fromLatin1(moved ? TestRecord::kPass : TestRecord::kFail);
        record.value = newIp;
        record.text = line.value(QStringLiteral("message")).toString();
        store.record(record, device);
    }
    CliJson::printLine(line);
    DeviceServer::release();
    return moved ? 0 : 1;
}

int CliStation::run_autotest(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QStringLiteral("HTTP port."), QStringLiteral("P"), QStringLiteral("80")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Digest user."), QStringLiteral("U")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Digest password."), QStringLiteral("W")});
    parser.addOption(
        {QStringLiteral("items"), QStringLiteral("Items to run, comma-separated."), QStringLiteral("LIST")});
    parser.addOption({QStringLiteral("config"), QStringLiteral("Items from a config.ini."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("csv"), QStringLiteral("Write the records here."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("yes"), QStringLiteral("Answer every confirmation with yes.")});
    parser.addOption({QStringLiteral("mac"),
                      QStringLiteral("MAC address for the records and the label when the camera does not answer "
                                     "discovery."),
                      QStringLiteral("MAC")});
    CliStore::add_options(&parser);
    parser.addOption({QStringLiteral("language"), QStringLiteral("Language of the lines."), QStringLiteral("CODE"),
                      QStringLiteral("en-us")});
    if (!parser.parse(args))
        return usage_error(parser.errorText());
    LoginTarget target;
    QString error;
    if (!CliSession::parse_target(parser.positionalArguments(), parser.value(QStringLiteral("port")),
                                  parser.value(QStringLiteral("user")), parser.value(QStringLiteral("password")),
                                  parser.isSet(QStringLiteral("user")), &target, &error))
        return usage_error(error);
    if (parser.positionalArguments().size() != 1)
        return usage_error(QStringLiteral("autotest needs IP"));
    if (parser.isSet(QStringLiteral("items")) == parser.isSet(QStringLiteral("config")))
        return usage_error(QStringLiteral("autotest takes either --items LIST or --config FILE"));
    AutoTestRun::Selection selection;
    if (parser.isSet(QStringLiteral("items"))) {
        selection = CliStation::selection_from_items(parser.value(QStringLiteral("items")), &error);
        if (!error.isEmpty())
            return usage_error(error);
    } else {
        if (!QFile::exists(parser.value(QStringLiteral("config"))))
            return usage_error(QStringLiteral("no such file: %1").arg(parser.value(QStringLiteral("config"))));
        StationSettings settings;
        settings.read(parser.value(QStringLiteral("config")));
        selection = AutoTestRun::selection_of(settings);
    }
    load_language(parser.value(QStringLiteral("language")));
    const bool yes = parser.isSet(QStringLiteral("yes"));

    // Logged in as a double-click does, through the station's own turn;
    // the run starts once manual testing would, as the operator starts it.
    StationTurn turn;
    TestItems& items = *turn.items();
    StationWait wait;
    items.set_wifi_probe([](const QByteArray& ssid) { return getwifiSignal(ssid); });
#ifdef LS_CLI_LABEL
    items.set_label_printer([](const QString& sn, const QString& qr, const QString& iccid, const QString& mac) {
        return print_label(sn, qr, iccid, mac);
    });
#endif
    items.set_confirm_hook([yes](TestItems::Question, const QString& text) {
        CliJson::printLine(QJsonObject{{QStringLiteral("question"), text}, {QStringLiteral("answer"), yes}});
        return yes;
    });
    // Connected before the lines are printed: a verdict's line waits for its record.
    CliStore store;
    store.open(parser, parser.value(QStringLiteral("config")));
    store.watch(&turn);
    store.set_printing(false);
    const auto print = [&store](const QJsonObject& object, bool verdict) { store.print_line(object, verdict); };
    bool loginDone = false;
    QObject::connect(turn.login(), &LoginSequence::sig_login_failed, &wait, [&] {
        loginDone = true;
        wait.quit();
    });
    QObject::connect(&turn, &StationTurn::sig_manual_testing, &wait, [&](bool on) {
        loginDone = loginDone || on;
        wait.quit();
    });
    bool failed = false;
    QString serial;
    QObject::connect(&turn, &StationTurn::sig_result_line, [&](const ResultLine& line) {
        QJsonObject object = line_object(line);
        if (!line.verdict.isEmpty()) {
            object.insert(QStringLiteral("verdict"), line.verdict);
            object.insert(QStringLiteral("value"), line.value);
            object.insert(QStringLiteral("serialNumber"), serial);
        }
        print(object, !line.verdict.isEmpty());
    });
    QObject::connect(&turn, &StationTurn::sig_record, [&](const TestRecord& record) {
        failed = failed || record.verdict == QLatin1String(TestRecord::kFail);
    });

    // The camera named as discovery reports it (serial number, MAC, model,
    // firmware), as the window's turns are; the login's own values are kept.
    PUBLIC_SearchDeviceInfo record;
    {
        Finder finder;
        finder.ip = target.ip;
        finder.wait = &wait;
        record = finder.find(kDiscoveryWaitMs);
    }
    record.localIp = target.ip;
    record.httpPort = target.httpPort;
    record.user = target.user;
    record.password = target.password;
    if (parser.isSet(QStringLiteral("mac")))
        record.macAddress = parser.value(QStringLiteral("mac"));
    turn.begin(record);
    // The login's own time-out and the information wait bound this.
    for (int i = 0; i < 300 && !loginDone; ++i)
        wait.wait(100);
    const int status = turn.login()->login_status();
    const int result = turn.login()->login_result();
    // The login's lines are summed up in this one; their records are stored all the same.
    store.commit();
    store.set_printing(true);
    print(QJsonObject{{QStringLiteral("command"), QStringLiteral("login")},
                      {QStringLiteral("status"), status},
                      {QStringLiteral("result"), result}},
          false);
    if (!turn.manual_testing()) {
        DeviceServer::release();
        return 2;
    }

    serial = turn.login()->serial_number();
    turn.run()->set_selection(selection);
    turn.request_auto_test();

    // Verdicts of the last items come in after the run's last wait.
    for (int i = 0; i < 100 && SenseConnection::instance()->requests_in_flight() > 0; ++i)
        wait.wait(100);
    wait.wait(50);
    DeviceServer::release();

    // The CSV holds the records the store was given, as they were stored.
    store.commit();
    TestRecordLog records;
    for (const LineRecord& line : store.records())
        records.append(line.to_test_record());
    if (parser.isSet(QStringLiteral("csv")) && !records.write_csv(parser.value(QStringLiteral("csv")))) {
        fprintf(stderr, "linestation-cli: cannot write %s\n", qPrintable(parser.value(QStringLiteral("csv"))));
        return 1;
    }
    return failed ? 1 : 0;
}

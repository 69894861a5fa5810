// The discovery engine on loopback: replies are sent as unicast datagrams to
// 127.0.0.1 on a private port, so nothing leaves this machine.
#include "broadcast.h"
#include "threadrecv.h"
#include "udpsocket.h"

#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {
struct Received
{
    QStringList serials;
    QVector<void*> users;
};

void collect(PUBLIC_SearchDeviceInfo info, void* user)
{
    auto* received = static_cast<Received*>(user);
    received->serials.append(info.serialNo);
    received->users.append(user);
}

QByteArray reply(const QByteArray& serial)
{
    const QByteArray xml = "<MESSAGE VERSION=\"1\"><HEADER TYPE=\"4117\"/><Result CODE=\"0\"/><PARAMETERS>"
                           "<SerialNo>" +
                           serial +
                           "</SerialNo><DeviceType>IPC</DeviceType>"
                           "<Eth0><LocalIp>192.168.77.10</LocalIp></Eth0></PARAMETERS></MESSAGE>";
    QByteArray datagram("\x00\x00\x01\xCA\0\0\0\0", 8);
    qToLittleEndian<qint32>(xml.size(), datagram.data() + 4);
    return datagram + xml;
}

const char* const kRmemMax = "/proc/sys/net/core/rmem_max";

long readRmemMax()
{
    QFile file(QString::fromLatin1(kRmemMax));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : -1;
}

bool writeRmemMax(long bytes)
{
    QFile file(QString::fromLatin1(kRmemMax));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(qlonglong(bytes))) > 0;
}

// SO_RCVBUFFORCE passes net.core.rmem_max only with CAP_NET_ADMIN.
bool hasCapNetAdmin()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 12) & 1u;
    }
    return false;
}

// Raises net.core.rmem_max to at least a size while it lives (where the
// process may), so the engine's plain SO_RCVBUF can be given it too.
class RmemMaxAtLeast
{
public:
    explicit RmemMaxAtLeast(long bytes) : m_nBefore(readRmemMax())
    {
        m_bRaised = m_nBefore >= 0 && m_nBefore < bytes && writeRmemMax(bytes);
    }
    ~RmemMaxAtLeast()
    {
        if (m_bRaised)
            writeRmemMax(m_nBefore);
    }
    RmemMaxAtLeast(const RmemMaxAtLeast&) = delete;
    RmemMaxAtLeast& operator=(const RmemMaxAtLeast&) = delete;

private:
    long m_nBefore;
    bool m_bRaised = false;
};

// Set when a check could not be made here; the run then exits 77 (skipped).
bool gUnchecked = false;

quint16 testPort()
{
    // Away from the discovery port, and distinct per process so parallel runs do not meet.
    return quint16(20000 + QCoreApplication::applicationPid() % 20000);
}
} // namespace

class TestBroadCast : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void deliversEveryAcceptedReply();
    void dropsBadDatagramsAndKeepsRunning();
    void noCallbackAfterDestruction();
    void unregisteredCallbackIsNotCalled();
    void portTakenLeavesEngineDeaf();
    void receiveBufferHoldsBurst();
    void stopWinsOverQueuedStart();
    void enginesDestroyedAtOnceOnBusyMachine();

private:
    void send(const QByteArray& datagram);
    UdpSocket m_sender;
};

void TestBroadCast::init()
{
    QVERIFY(m_sender.open());
}

void TestBroadCast::send(const QByteArray& datagram)
{
    QVERIFY(m_sender.sendTo(datagram, QStringLiteral("127.0.0.1"), testPort()));
}

void TestBroadCast::deliversEveryAcceptedReply()
{
    Received received;
    BroadCast engine(testPort());
    QVERIFY(engine.isListening());
    engine.set_callback(collect, &received);
    send(reply("AAA1"));
    send(reply("AAA2"));
    send(reply("AAA1")); // repeated answers are delivered; the consumer deduplicates
    QTRY_COMPARE(received.serials.size(), 3);
    QCOMPARE(received.serials, QStringList({"aaa1", "aaa2", "aaa1"}));
    QCOMPARE(received.users.first(), static_cast<void*>(&received));
}

void TestBroadCast::dropsBadDatagramsAndKeepsRunning()
{
    Received received;
    BroadCast engine(testPort());
    engine.set_callback(collect, &received);
    send(QByteArray("\x00\x00\x01\xCA", 4));                  // truncated header
    send(reply("BBB1").left(40));                             // truncated XML
    send(QByteArray(3000, 'x'));                              // not XML
    send(reply("BBB2") + QByteArray(5000, ' '));              // longer than the 4096-byte buffer
    send(QByteArray("\x00\x00\x01\xCA\xff\xff\xff\x7f<", 9)); // absurd length
    send(reply("BBB3"));
    QTRY_COMPARE(received.serials, QStringList({"bbb3"}));
    QTest::qWait(100);
    QCOMPARE(received.serials, QStringList({"bbb3"}));
}

void TestBroadCast::noCallbackAfterDestruction()
{
    Received received;
    {
        BroadCast engine(testPort());
        engine.set_callback(collect, &received);
        send(reply("CCC1"));
        QTRY_COMPARE(received.serials.size(), 1);
        // Datagrams already handed over but not yet delivered must die with the engine.
        for (int i = 0; i < 20; ++i)
            send(reply("CCC2"));
        QTest::qSleep(50); // the receive thread queues them; the event loop has not run
    }
    QTest::qWait(200);
    send(reply("CCC3"));
    QTest::qWait(200);
    QCOMPARE(received.serials, QStringList({"ccc1"}));
}

void TestBroadCast::unregisteredCallbackIsNotCalled()
{
    Received received;
    BroadCast engine(testPort());
    engine.set_callback(collect, &received);
    engine.set_callback(nullptr, nullptr);
    send(reply("DDD1"));
    QTest::qWait(300);
    QVERIFY(received.serials.isEmpty());
}

void TestBroadCast::portTakenLeavesEngineDeaf()
{
    UdpSocket squatter; // bound without address reuse
    QVERIFY(squatter.open());
    QVERIFY(squatter.bind(QStringLiteral("0.0.0.0"), testPort()));
    BroadCast engine(testPort());
    QVERIFY(!engine.isListening());
}

void TestBroadCast::receiveBufferHoldsBurst()
{
    const RmemMaxAtLeast allowance(BroadCast::kReceiveBufferBytes);
    if (!hasCapNetAdmin() && readRmemMax() < BroadCast::kReceiveBufferBytes) {
        const char* why = "no CAP_NET_ADMIN and net.core.rmem_max below the burst buffer";
        if (qgetenv("CI") == "true")
            QFAIL(why);
        gUnchecked = true;
        QSKIP(why);
    }
    // The kernel allows the size here: an engine that does not get it asked
    // for less, or not at all (the default is a few hundred KiB).
    BroadCast engine(testPort());
    // Linux reports twice the size it was asked for; anything below the
    // request means the burst of a full production line could overflow.
    QVERIFY2(engine.receiveBufferSize() >= 4 * 1024 * 1024, qPrintable(QString::number(engine.receiveBufferSize())));
}

void TestBroadCast::stopWinsOverQueuedStart()
{
    // The order an engine destroyed right after construction leaves behind:
    // stop() from the destructor runs before the receive thread takes the
    // start queued by the constructor.
    ThreadRecv early(nullptr);
    early.stop();
    early.slot_set_flag(true);
    QVERIFY(!early.isRunning());

    ThreadRecv late(nullptr);
    late.slot_set_flag(true);
    QVERIFY(late.isRunning());
    late.stop();
    late.slot_set_flag(true);
    QVERIFY(!late.isRunning());
}

void TestBroadCast::enginesDestroyedAtOnceOnBusyMachine()
{
    // Threads that keep every core busy, so the receive thread often starts
    // only after the engine is already being destroyed.
    std::atomic<bool> busy{true};
    std::vector<std::thread> spinners;
    const unsigned cores = qMax(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores * 2; ++i)
        spinners.emplace_back([&busy] {
            volatile unsigned long n = 0;
            while (busy.load(std::memory_order_relaxed))
                n = n + 1;
        });
    // A hang shows as the deadline passing, not as the test runner's time-out.
    auto cycles = std::async(std::launch::async, [] {
        for (int i = 0; i < 300; ++i)
            delete new BroadCast(testPort());
    });
    const bool ended = cycles.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    busy = false;
    for (std::thread& spinner : spinners)
        spinner.join();
    if (!ended) {
        qCritical("an engine's destruction hangs: its receive loop restarted after the stop");
        std::_Exit(1); // the hung thread cannot be joined
    }
}

// A check the machine could not make counts the run as skipped (77), not passed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestBroadCast test;
    const int failures = QTest::qExec(&test, argc, argv);
    return failures == 0 && gUnchecked ? 77 : failures;
}
#include "test_broadcast.moc"

// The command channel's synchronous routes hammered from plain threads at once,
// against a simulated camera on 127.0.0.1 in another process. Built with
// ThreadSanitizer this shows the transport and the session lock race-free
// (Qt's own event machinery is not instrumented, so this test keeps to plain
// threads and blocking calls).
#include "../support/ciskip.h"
#include "deviceserver.h"
#include "httprequestutils.h"
#include "keepalive.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {
int cameraPort()
{
    return qEnvironmentVariableIntValue("LS_CAMSIM_HTTP_PORT");
}

PUBLIC_DigestHttpInfo loginRecord()
{
    PUBLIC_DigestHttpInfo info;
    info.ip = QStringLiteral("127.0.0.1");
    info.port = QString::number(cameraPort());
    info.user = QStringLiteral("admin");
    info.password = QStringLiteral("admin123");
    return info;
}
} // namespace

class TestChannelThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void transportFromManyThreads();
    void sessionRoutesFromManyThreads();
};

void TestChannelThreads::initTestCase()
{
    if (cameraPort() == 0)
        LS_SKIP_UNLESS_CI("run through tests/loopback/with-camsim.sh");
}

void TestChannelThreads::cleanupTestCase()
{
    // The heartbeat thread ends before the application object, as in the tool.
    DeviceServer::release();
}

void TestChannelThreads::transportFromManyThreads()
{
    // The first calls come at once, so the one-time libcurl set-up is raced too.
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&ok] {
            for (int i = 0; i < 10; ++i) {
                PUBLIC_DigestHttpInfo info = loginRecord();
                QByteArray reply;
                if (HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "frmUserLogin",
                                                                          KeepAlive::session_body(), reply) &&
                    !info.sHash.isEmpty())
                    ++ok;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(ok.load(), 80);
}

void TestChannelThreads::sessionRoutesFromManyThreads()
{
    LoginTarget target;
    target.ip = QStringLiteral("127.0.0.1");
    target.httpPort = cameraPort();
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    std::atomic<int> loggedIn{-1};
    DeviceServer::instance()->login(target, [&loggedIn](int status, QJsonObject) { loggedIn = status; });
    QTRY_COMPARE(loggedIn.load(), 0);
    DeviceServer::instance()->stop_heart();

    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&ok, t] {
            for (int i = 0; i < 10; ++i) {
                bool answered = false;
                if (t % 3 == 0) {
                    answered = DeviceServer::instance()->keep_session_alive();
                } else if (t % 3 == 1) {
                    int status = -1;
                    QJsonObject reply;
                    DeviceServer::instance()->send_digest_request_sync(
                        "POST", "frmVideoParaEx", QJsonObject{{"Type", 0}, {"Ch", 1}, {"Data", QJsonObject()}}, status,
                        reply);
                    answered = status == 0;
                } else {
                    answered = DeviceServer::instance()->get_progress() >= 0;
                }
                if (answered)
                    ++ok;
                // Readers of the session run beside the writers above.
                (void)DeviceServer::instance()->session_hash();
                (void)DeviceServer::instance()->device_info();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(ok.load(), 60);
}

QTEST_GUILESS_MAIN(TestChannelThreads)
#include "test_channel_threads.moc"

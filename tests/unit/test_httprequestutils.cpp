// The HTTP transport against a scripted server on loopback: what goes on the
// wire, which replies count, and how tokens are taken from reply headers.
// Digest exchanges with a real camera server are covered by the simulator tests.
#include "../support/scriptedhttpserver.h"
#include "httprequestutils.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

#include <future>

namespace {
// Sets only address and port: user and tokens stay empty, so no credentials or HASH headers are
// sent unless a test sets them.
PUBLIC_DigestHttpInfo target(const ScriptedHttpServer& server)
{
    PUBLIC_DigestHttpInfo info;
    info.ip = QStringLiteral("127.0.0.1");
    info.port = QString::number(server.port());
    return info;
}

QJsonObject sessionBody()
{
    // Inserted in another order than the wire order on purpose.
    return QJsonObject{{"Type", 0}, {"Dev", 1}, {"Ch", 1}, {"Data", QJsonObject()}};
}

// Keeps the headers up to and including the CRLF that ends the last header line, so a search for
// "\r\nName: value\r\n" also matches the last header.
QByteArray headerBlock(const QByteArray& request)
{
    return request.left(request.indexOf("\r\n\r\n") + 2);
}
} // namespace

class TestHttpRequestUtils : public QObject
{
    Q_OBJECT
private slots:
    void postsSortedCompactJsonWithFixedHeaders();
    void sendsNoCredentialsForEmptyUser();
    void echoesTokensInOrder();
    void takesTokensFromReplyHeaders_data();
    void takesTokensFromReplyHeaders();
    void failureLeavesReplyAndTokens_data();
    void failureLeavesReplyAndTokens();
    void onlyPostIsSent();
    void heldConnectionGivesUp();
    void multipartSendsParamOnlyWhenGiven_data();
    void multipartSendsParamOnlyWhenGiven();
    void stalledUploadFails_data();
    void stalledUploadFails();
    void abortEndsTransfersInFlight();
};

void TestHttpRequestUtils::postsSortedCompactJsonWithFixedHeaders()
{
    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::ok(R"({"Result":0})"));
    PUBLIC_DigestHttpInfo info = target(server);
    QByteArray reply;
    // Returns true and fills reply with the body on success.
    QVERIFY(HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "frmUserLogin", sessionBody(), reply));
    QCOMPARE(reply, QByteArray(R"({"Result":0})"));

    const QByteArray request = server.requests().value(0);
    QVERIFY2(request.startsWith("POST /digest/frmUserLogin HTTP/1.1\r\n"), request.constData());
    // The body is compact JSON with sorted keys (Ch, Data, Dev, Type), unlike the insertion order
    // in sessionBody().
    QVERIFY(request.endsWith("\r\n\r\n{\"Ch\":1,\"Data\":{},\"Dev\":1,\"Type\":0}"));
    const QByteArray headers = headerBlock(request);
    QVERIFY(headers.contains("\r\nUser-Agent: curl/4.7.2\r\n"));
    QVERIFY(headers.contains("\r\nContent-Type: application/json; charset=utf-8\r\n"));
    // Empty tokens are not sent as headers.
    QVERIFY(!headers.contains("HASH"));
}

void TestHttpRequestUtils::sendsNoCredentialsForEmptyUser()
{
    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::ok("{}"));
    PUBLIC_DigestHttpInfo info = target(server);
    // A password alone, with the user left empty, must not produce an Authorization header;
    // lower-casing makes the check independent of header case.
    info.password = QStringLiteral("secret");
    QByteArray reply;
    QVERIFY(HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "x", QJsonObject(), reply));
    QVERIFY(!server.requests().value(0).toLower().contains("authorization"));
}

void TestHttpRequestUtils::echoesTokensInOrder()
{
    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::ok("{}"));
    PUBLIC_DigestHttpInfo info = target(server);
    info.sHash = "s1";
    info.cHash = "c1";
    info.xHash = "x1";
    QByteArray reply;
    QVERIFY(HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "x", QJsonObject(), reply));
    const QByteArray headers = headerBlock(server.requests().value(0));
    const int s = headers.indexOf("\r\nS-HASH: s1\r\n");
    const int c = headers.indexOf("\r\nC-HASH: c1\r\n");
    const int x = headers.indexOf("\r\nX-HASH: x1\r\n");
    // Each token must appear, in the order S, C, X; s > 0 also fails when S-HASH is missing and
    // indexOf returns -1.
    QVERIFY(s > 0 && c > s && x > c);
}

void TestHttpRequestUtils::takesTokensFromReplyHeaders_data()
{
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<QString>("sHash");
    QTest::addColumn<QString>("cHash");
    QTest::addColumn<QString>("xHash");

    // The tokens before each request are s1, c1 and x1; each row lists the reply's header lines
    // and the three values expected afterwards.
    QTest::newRow("all three") << QList<QByteArray>{"S-HASH: s2", "C-HASH: c2", "X-HASH: x2"} << "s2"
                               << "c2"
                               << "x2";
    QTest::newRow("only X-HASH replaces only xHash") << QList<QByteArray>{"X-HASH: x2"} << "s1"
                                                     << "c1"
                                                     << "x2";
    QTest::newRow("none leaves all") << QList<QByteArray>{} << "s1"
                                     << "c1"
                                     << "x1";
    // The value is read from a fixed offset past "S-HASH:", so without the blank its first
    // character is lost: abcd becomes bcd.
    QTest::newRow("no blank loses first character") << QList<QByteArray>{"S-HASH:abcd"} << "bcd"
                                                    << "c1"
                                                    << "x1";
    // The line counts as the name it starts with, and the whole remainder "v X-HASH" goes to sHash
    // while xHash stays.
    QTest::newRow("line with two names updates the first kind") << QList<QByteArray>{"S-HASH: v X-HASH"} << "v X-HASH"
                                                                << "c1"
                                                                << "x1";
    // With two C-HASH lines, the later value is kept.
    QTest::newRow("later line wins") << QList<QByteArray>{"C-HASH: a", "C-HASH: b"} << "s1"
                                     << "b"
                                     << "x1";
    // An empty value leaves the old token.
    QTest::newRow("empty value ignored") << QList<QByteArray>{"S-HASH: "} << "s1"
                                         << "c1"
                                         << "x1";
    // The literal is split so the hex escape stops at \x01; written as one literal, \x01cd would
    // be read as a single escape. A value containing a control character is dropped whole.
    QTest::newRow("control character refused") << QList<QByteArray>{"X-HASH: ab\x01"
                                                                    "cd"}
                                               << "s1"
                                               << "c1"
                                               << "x1";
    // Lower-case header names are not matched.
    QTest::newRow("names are case-sensitive") << QList<QByteArray>{"x-hash: lower"} << "s1"
                                              << "c1"
                                              << "x1";
}

void TestHttpRequestUtils::takesTokensFromReplyHeaders()
{
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QString, sHash);
    QFETCH(QString, cHash);
    QFETCH(QString, xHash);

    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::ok("{}", headers));
    PUBLIC_DigestHttpInfo info = target(server);
    info.sHash = "s1";
    info.cHash = "c1";
    info.xHash = "x1";
    QByteArray reply;
    // The request succeeds in every row; only the token updates differ.
    QVERIFY(HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "x", QJsonObject(), reply));
    QCOMPARE(info.sHash, sHash);
    QCOMPARE(info.cHash, cHash);
    QCOMPARE(info.xHash, xHash);
}

void TestHttpRequestUtils::failureLeavesReplyAndTokens_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("status 401") << ScriptedHttpServer::status(401).raw;
    QTest::newRow("status 500") << ScriptedHttpServer::status(500).raw;
    QTest::newRow("closed without answer") << QByteArray();
    // A reply over the cap fails as a transfer error rather than filling memory.
    const QByteArray huge(int(HttpRequestUtils::kMaxReplyBytes) + 1024, 'a');
    QTest::newRow("oversized body") << ScriptedHttpServer::ok(huge, {"X-HASH: new"}).raw;
}

void TestHttpRequestUtils::failureLeavesReplyAndTokens()
{
    QFETCH(QByteArray, raw);
    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::Response{raw, false});
    PUBLIC_DigestHttpInfo info = target(server);
    info.xHash = "x1";
    // A sentinel: every failure must leave reply and xHash as they were.
    QByteArray reply("untouched");
    QVERIFY(!HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "x", QJsonObject(), reply));
    QCOMPARE(reply, QByteArray("untouched"));
    QCOMPARE(info.xHash, QStringLiteral("x1"));
}

void TestHttpRequestUtils::onlyPostIsSent()
{
    ScriptedHttpServer server;
    PUBLIC_DigestHttpInfo info = target(server);
    QByteArray reply;
    // Method names are matched case-sensitively: "post" fails just like GET, and neither opens a
    // connection.
    QVERIFY(!HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "post", "x", QJsonObject(), reply));
    QVERIFY(!HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "GET", "x", QJsonObject(), reply));
    QTest::qWait(100);
    QCOMPARE(server.connections(), 0);
}

void TestHttpRequestUtils::heldConnectionGivesUp()
{
    ScriptedHttpServer server;
    // The server takes the request and never answers.
    server.push(ScriptedHttpServer::Response{QByteArray(), true});
    PUBLIC_DigestHttpInfo info = target(server);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "x", QJsonObject(), reply));
    // Ended by the 5-second transfer limit, not by the server: a longer or a
    // missing limit ends later, the 3-second connect limit alone earlier.
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 4500 && elapsed < 6500, qPrintable(QString::number(elapsed)));
    // Exactly one request arrived, so the timeout does not lead to a retry.
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpRequestUtils::multipartSendsParamOnlyWhenGiven_data()
{
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<int>("parts");
    // An empty param sends only the file part; a non-empty one adds a second part named param.
    QTest::newRow("without param") << QByteArray() << 1;
    QTest::newRow("with param") << QByteArray("{\"Type\":0}") << 2;
}

void TestHttpRequestUtils::multipartSendsParamOnlyWhenGiven()
{
    QFETCH(QByteArray, param);
    QFETCH(int, parts);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("firmware-bytes");
    // Flushed so that the upload, which opens the file by name, reads the written bytes.
    file.flush();

    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::ok(R"({"Result":0})"));
    QByteArray reply;
    QVERIFY(HttpRequestUtils::instance()->sendMultipartUpload(
        QStringLiteral("http://127.0.0.1:%1/digest/upload").arg(server.port()), "selfile", file.fileName(), param,
        reply));
    QCOMPARE(reply, QByteArray(R"({"Result":0})"));
    const QByteArray request = server.requests().value(0);
    QCOMPARE(request.count("Content-Disposition: form-data"), parts);
    QVERIFY(request.contains("name=\"selfile\"; filename="));
    QVERIFY(request.contains("firmware-bytes"));
    if (parts == 2)
        QVERIFY(request.contains("name=\"param\"\r\n\r\n" + param));
}

void TestHttpRequestUtils::stalledUploadFails_data()
{
    QTest::addColumn<bool>("reads");
    QTest::newRow("camera stops reading") << false;
    QTest::newRow("camera takes the file and never answers") << true;
}

void TestHttpRequestUtils::stalledUploadFails()
{
    QFETCH(bool, reads);
    // Larger than the socket buffers between the two ends, so a camera that
    // does not read stalls the transfer.
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray block(1024 * 1024, 'F');
    // 48 MiB for the listener that never reads, enough to fill the buffers; 1 MiB is enough when
    // the server reads everything.
    for (int i = 0; i < (reads ? 1 : 48); ++i)
        file.write(block);
    file.flush();

    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::Response{QByteArray(), true, 0});
    QTcpServer deaf; // its connections are taken by the kernel and never read
    QVERIFY(deaf.listen(QHostAddress::LocalHost));
    // In the reading row, the scripted server takes the upload and never answers; in the other
    // row, the connection goes to the listener that never reads.
    const quint16 port = reads ? server.port() : deaf.serverPort();

    // Shortens the stall limit to 2 seconds for this test.
    HttpRequestUtils::set_upload_stall_seconds(2);
    QByteArray reply("untouched");
    QElapsedTimer timer;
    timer.start();
    const bool sent = HttpRequestUtils::instance()->sendMultipartUpload(
        QStringLiteral("http://127.0.0.1:%1/digest/upload").arg(port), "selfile", file.fileName(), QByteArray(), reply);
    const qint64 elapsed = timer.elapsed();
    // Set back to 0 before the checks, because a failing QVERIFY returns early and would otherwise
    // leave the short limit set for later tests.
    HttpRequestUtils::set_upload_stall_seconds(0);
    QVERIFY(!sent);
    QCOMPARE(reply, QByteArray("untouched"));
    // At least about the 2-second stall limit, and well short of an unbounded wait.
    QVERIFY2(elapsed >= 1500 && elapsed < 15000, qPrintable(QString::number(elapsed)));
}

void TestHttpRequestUtils::abortEndsTransfersInFlight()
{
    ScriptedHttpServer server;
    server.setDefault("/digest/hold", ScriptedHttpServer::Response{QByteArray(), true, 0});
    QElapsedTimer timer;
    timer.start();
    // Runs the request on another thread so this one can call abort_transfers while the request is
    // held.
    auto held = std::async(std::launch::async, [&server] {
        PUBLIC_DigestHttpInfo info = target(server);
        QByteArray reply;
        return HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "hold", QJsonObject(), reply);
    });
    // Aborts only after the request has reached the server, so a transfer is really in flight.
    QTRY_COMPARE(server.requests().size(), 1);
    HttpRequestUtils::abort_transfers();
    // get() waits for the async thread; the aborted transfer reports failure.
    QVERIFY(!held.get());
    // Well before the 5-second transfer limit.
    QVERIFY2(timer.elapsed() < 3500, qPrintable(QString::number(timer.elapsed())));

    // A transfer started after the abort goes through.
    server.setDefault("/digest/ok", ScriptedHttpServer::ok(R"({"Result":0})"));
    PUBLIC_DigestHttpInfo info = target(server);
    QByteArray reply;
    // After the abort, new requests are accepted again.
    QVERIFY(HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, "POST", "ok", QJsonObject(), reply));
}

// A GUI-less main for the transport tests.
QTEST_GUILESS_MAIN(TestHttpRequestUtils)
#include "test_httprequestutils.moc"

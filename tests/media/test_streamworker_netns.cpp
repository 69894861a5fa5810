// Live video and talk-back against the simulator's RTSP streams over real
// sockets, inside the harness's namespaces. Camera i is 192.168.77.(10+i):
//   0 plain (admin/admin123)    1 "gundome": a second channel
//   2 serves no RTSP            3 stream stalls after 2 s
//   4 random bytes as H.264     5 hangs up in the middle of a packet
//   6 RTSP refuses the HTTP password   7 default credentials
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "../support/callrecorder.h"
#include "deviceserver.h"
#include "k7_mp4play.h"
#include "kiwa_rtspclient.h"
#include "kiwa_soundcapture.h"
#include "streamworker.h"

#include <QDir>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>

namespace {
// Camera i is at 192.168.77.(10+i) on HTTP port 80; for example, index 3 gives .13. Only index 7
// uses DeviceServer's default user and password, matching the camera that accepts the default
// credentials.
LoginTarget targetFor(int index)
{
    LoginTarget target;
    target.ip = QStringLiteral("192.168.77.%1").arg(10 + index);
    target.httpPort = 80;
    target.deviceName = QStringLiteral("Camera-%1").arg(index);
    if (index == 7) {
        target.user = QString::fromLatin1(DeviceServer::kDefaultUser);
        target.password = QString::fromLatin1(DeviceServer::kDefaultPassword);
    } else {
        target.user = QStringLiteral("admin");
        target.password = QStringLiteral("admin123");
    }
    return target;
}

bool login(int index)
{
    // The recorder is shared with the callback, so it stays alive even if the 10 s wait gives up
    // before the callback runs.
    auto calls = std::make_shared<CallRecorder>();
    DeviceServer::instance()->login(targetFor(index), [calls](int status, QJsonObject) { calls->add(status, {}); });
    // The login succeeds only if exactly one callback arrived within 10 s and its status was 0.
    return QTest::qWaitFor([&] { return calls->count() == 1; }, 10000) && calls->at(0).first == 0;
}

int countEntries(const QString& kind)
{
    // "task" counts the process's threads and "fd" counts its open file descriptors. Neither count
    // includes "." or "..".
    return QDir(QStringLiteral("/proc/self/%1").arg(kind)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

K7PlayStatistics statistics(int port)
{
    K7PlayStatistics s{};
    K7_MP4Play_GetStatistics(port, &s);
    return s;
}

qint64 talkBytes(int camera)
{
    qint64 bytes = 0;
    for (const QJsonObject& entry : CamsimLog::read()) {
        if (entry.value("kind").toString() == QLatin1String("rtsp") && entry.value("camera").toInt(-1) == camera &&
            entry.value("event").toString() == QLatin1String("talkback"))
            bytes = qMax(bytes, qint64(entry.value("bytes").toDouble()));
    }
    return bytes;
}

// RTSP sessions the camera has opened and not yet closed, by path.
QMap<QString, int> openSessions(int camera)
{
    QMap<QString, int> open;
    for (const QJsonObject& entry : CamsimLog::read()) {
        if (entry.value("kind").toString() != QLatin1String("rtsp") || entry.value("camera").toInt(-1) != camera)
            continue;
        const QString event = entry.value("event").toString();
        const QString path = entry.value("path").toString();
        // Each open adds one to the count for its path, and a close that brings the count to zero
        // removes the path. An empty map therefore means every session the camera opened has been
        // closed.
        if (event == QLatin1String("session-open"))
            ++open[path];
        else if (event == QLatin1String("session-close") && --open[path] == 0)
            open.remove(path);
    }
    return open;
}

// Samples every ninth pixel in each direction; a 320×180 window gives 36 × 20 = 720 samples. A
// blank window yields exactly one colour.
int colourCount(QWidget& window)
{
    const QImage shot = window.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 9)
        for (int x = 0; x < shot.width(); x += 9)
            colours.insert(shot.pixel(x, y));
    return colours.size();
}

// A worker on its own thread, driven by queued signals as the window drives it.
class WorkerThread : public QObject
{
    Q_OBJECT
public:
    // The worker is created on the test thread and then moved to its own thread. Signals from this
    // object therefore reach its slots as queued calls, handled in the order they were sent.
    explicit WorkerThread(int channel)
    {
        worker = new StreamWorker(nullptr);
        worker->set_channel(channel);
        worker->moveToThread(&thread);
        // The worker is deleted through deleteLater when the thread finishes, so its teardown runs
        // on its own thread.
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        // The open signal carries a quintptr across threads. This is why initTestCase registers
        // that type.
        connect(this, &WorkerThread::open, worker, &StreamWorker::slot_open_realtime);
        connect(this, &WorkerThread::close, worker, &StreamWorker::slot_close_realtime);
        connect(this, &WorkerThread::listen, worker, &StreamWorker::slot_send_audio);
        connect(this, &WorkerThread::startSpeak, worker, &StreamWorker::slot_start_speak);
        connect(this, &WorkerThread::stopSpeak, worker, &StreamWorker::slot_stop_speak);
        thread.start();
    }
    ~WorkerThread() override
    {
        // Quitting and then waiting means the worker's teardown has finished by the time the
        // destructor returns. The cases that reset a WorkerThread check sessions and capture
        // straight afterwards.
        thread.quit();
        thread.wait();
    }
    // Returns once the worker has handled every signal sent before.
    void sync()
    {
        // The empty call is queued behind every earlier signal and blocks until it runs. It must
        // be called only from outside the worker's thread, or it would wait on itself.
        QMetaObject::invokeMethod(
            worker, [] {}, Qt::BlockingQueuedConnection);
    }
    // Owned through deleteLater. The pointer is dangling once the WorkerThread is destroyed.
    StreamWorker* worker;
    QThread thread;

signals:
    void open(quintptr window, int channel);
    void close();
    void listen();
    void startSpeak();
    void stopSpeak();
};
} // namespace

class TestStreamWorkerNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void verdictPerCamera_data();
    void verdictPerCamera();
    void paintsThePatternIntoTheWindow();
    void secondOpenClosesTheFirst();
    void fiftyOpenCloseCyclesLeaveNothingBehind();
    void talkBackCarriesTheMicrophone();
    void captureFailureStillOpensTalk();
    void listeningPlaysAudioForFourSeconds();
    void failedTalkOpenLeavesNoCapture_data();
    void failedTalkOpenLeavesNoCapture();
    void endingTheSessionEndsTalkCaptureAndListening_data();
    void endingTheSessionEndsTalkCaptureAndListening();
    void closeEndsListening();
    void streamEndingClosesTheSession_data();
    void streamEndingClosesTheSession();
};

void TestStreamWorkerNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    qRegisterMetaType<quintptr>("quintptr");
}

void TestStreamWorkerNetns::cleanup()
{
    // Releasing the DeviceServer after each case makes every case log in again. The capture source
    // is also cleared so no case inherits another case's "tone" or "none".
    DeviceServer::release();
    qunsetenv("LINESTATION_CAPTURE_SOURCE");
}

void TestStreamWorkerNetns::verdictPerCamera_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain camera") << 0 << 1 << true;
    // Only the gundome (camera 1) has a second channel. Asking camera 0 for channel 2 must give a
    // failed verdict.
    QTest::newRow("plain camera has no second channel") << 0 << 2 << false;
    QTest::newRow("gundome, first channel") << 1 << 1 << true;
    QTest::newRow("gundome, second channel") << 1 << 2 << true;
    QTest::newRow("no RTSP") << 2 << 1 << false;
    // Camera 3 stalls after 2 s, but pictures have already arrived by then, so the verdict is
    // positive.
    QTest::newRow("stalls after the first pictures") << 3 << 1 << true;
    QTest::newRow("random bytes never decode") << 4 << 1 << false;
    QTest::newRow("hangs up mid-packet") << 5 << 1 << false;
    QTest::newRow("RTSP refuses the password") << 6 << 1 << false;
    QTest::newRow("default credentials") << 7 << 1 << true;
}

void TestStreamWorkerNetns::verdictPerCamera()
{
    QFETCH(int, camera);
    QFETCH(int, channel);
    QFETCH(bool, ok);
    QVERIFY(login(camera));
    WorkerThread w(channel);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    emit w.open(0, channel);
    // Each open yields exactly one verdict, which must arrive within the worker's first-picture
    // timeout plus 8 s of slack.
    QVERIFY(verdicts.wait(StreamWorker::kFirstPictureTimeoutMs + 8000));
    QCOMPARE(verdicts.count(), 1);
    QCOMPARE(verdicts.at(0).at(0).toBool(), ok);
    if (ok)
        QVERIFY(statistics(w.worker->port()).decodedFrames > 0);
    emit w.close();
    // Sessions close asynchronously, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(Kiwa_RTSPClient_SessionCount(), 0, 5000);
}

void TestStreamWorkerNetns::paintsThePatternIntoTheWindow()
{
    QVERIFY(login(0));
    QWidget window;
    window.resize(480, 270);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    // The window's native id is passed as the quintptr, so the worker paints into this window.
    emit w.open(window.winId(), 1);
    QVERIFY(verdicts.wait(15000));
    QVERIFY(verdicts.at(0).at(0).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(statistics(w.worker->port()).paintedFrames > 5, 5000);
    const QImage shot = window.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 9)
        for (int x = 0; x < shot.width(); x += 9)
            colours.insert(shot.pixel(x, y));
    // More than 8 distinct colours among the sampled pixels means the window shows a picture
    // rather than a flat fill.
    QVERIFY2(colours.size() > 8, "the window shows no picture");
    const K7PlayStatistics s = statistics(w.worker->port());
    QCOMPARE(s.width, 640);
    QCOMPARE(s.height, 360);
    // A frame cannot be painted before it has arrived.
    QVERIFY(s.firstPaintUs >= s.firstFrameUs);
    emit w.close();
}

void TestStreamWorkerNetns::secondOpenClosesTheFirst()
{
    QVERIFY(login(0));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    QSignalSpy closes(w.worker, &StreamWorker::sig_close_realtime);
    emit w.open(0, 1);
    QVERIFY(verdicts.wait(15000));
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 1);
    // A second open on the same channel must close the first session (one close signal) and then
    // open anew with a fresh verdict. Only one session exists at any point.
    emit w.open(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(verdicts.count(), 2, 15000);
    QCOMPARE(closes.count(), 1);
    QVERIFY(verdicts.at(1).at(0).toBool());
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 1);
    // Another channel's open is not this worker's business.
    emit w.open(0, 2);
    QTest::qWait(300);
    QCOMPARE(closes.count(), 1);
    emit w.close();
    QTRY_COMPARE_WITH_TIMEOUT(closes.count(), 2, 5000);
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 0);
}

void TestStreamWorkerNetns::fiftyOpenCloseCyclesLeaveNothingBehind()
{
    QVERIFY(login(0));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    QSignalSpy closes(w.worker, &StreamWorker::sig_close_realtime);
    // cycle(n) requires the n-th open to bring the n-th verdict and the n-th close to bring the
    // n-th close signal.
    const auto cycle = [&](int n) {
        emit w.open(0, 1);
        if (!QTest::qWaitFor([&] { return verdicts.count() == n; }, 15000))
            return false;
        emit w.close();
        return QTest::qWaitFor([&] { return closes.count() == n; }, 5000);
    };
    QVERIFY(cycle(1)); // the first one starts FFmpeg's and Qt's lasting threads
    // Thread and file-descriptor baselines are taken only after the first cycle and a 500 ms
    // settle, so threads that are started once and kept are not counted as leaks.
    QTest::qWait(500);
    const int threads = countEntries(QStringLiteral("task"));
    const int fds = countEntries(QStringLiteral("fd"));
    // Cycles 2 to 51 make fifty more open/close pairs measured against the baseline.
    for (int i = 2; i <= 51; ++i)
        QVERIFY2(cycle(i), qPrintable(QStringLiteral("cycle %1").arg(i)));
    for (const QVariantList& v : verdicts)
        QVERIFY(v.at(0).toBool());
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 0);
    // Threads and descriptors may be released a little after the close, so both counts are polled
    // back to the baseline.
    QTRY_COMPARE_WITH_TIMEOUT(countEntries(QStringLiteral("task")), threads, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(countEntries(QStringLiteral("fd")), fds, 5000);
}

void TestStreamWorkerNetns::talkBackCarriesTheMicrophone()
{
    qputenv("LINESTATION_CAPTURE_SOURCE", "tone");
    QVERIFY(login(0));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    QSignalSpy speak(w.worker, &StreamWorker::sig_speak_status);
    emit w.open(0, 1);
    QVERIFY(verdicts.wait(15000));
    emit w.startSpeak();
    QTRY_COMPARE_WITH_TIMEOUT(speak.count(), 1, 10000);
    // The first start reports 2, a second start while talking reports -4, and stop reports 0.
    QCOMPARE(speak.at(0).at(0).toInt(), 2);
    emit w.startSpeak();
    QTRY_COMPARE_WITH_TIMEOUT(speak.count(), 2, 5000);
    QCOMPARE(speak.at(1).at(0).toInt(), -4);
    QTest::qWait(3000);
    emit w.stopSpeak();
    QTRY_COMPARE_WITH_TIMEOUT(speak.count(), 3, 5000);
    QCOMPARE(speak.at(2).at(0).toInt(), 0);
    // About 8000 bytes a second reached the camera.
    QTRY_VERIFY_WITH_TIMEOUT(talkBytes(0) >= 16000, 5000);
    QVERIFY(talkBytes(0) <= 40000);
    emit w.close();
}

void TestStreamWorkerNetns::captureFailureStillOpensTalk()
{
    // With capture source "none" the microphone cannot start. The worker reports -5 and then still
    // reports 2 for the open talk.
    qputenv("LINESTATION_CAPTURE_SOURCE", "none");
    QVERIFY(login(0));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    QSignalSpy speak(w.worker, &StreamWorker::sig_speak_status);
    QSignalSpy closes(w.worker, &StreamWorker::sig_close_realtime);
    emit w.open(0, 1);
    QVERIFY(verdicts.wait(15000));
    emit w.startSpeak();
    QTRY_COMPARE_WITH_TIMEOUT(speak.count(), 2, 10000);
    QCOMPARE(speak.at(0).at(0).toInt(), -5);
    QCOMPARE(speak.at(1).at(0).toInt(), 2);
    // Closing the live session ends the talk too.
    emit w.close();
    QTRY_COMPARE_WITH_TIMEOUT(closes.count(), 1, 5000);
    // The close adds exactly one status, 0, to the two already seen.
    QCOMPARE(speak.count(), 3);
    QCOMPARE(speak.at(2).at(0).toInt(), 0);
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 0);
}

void TestStreamWorkerNetns::listeningPlaysAudioForFourSeconds()
{
    QVERIFY(login(0));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    emit w.open(0, 1);
    QVERIFY(verdicts.wait(15000));
    QTest::qWait(1000);
    // Without a listen request, no audio reaches the engine even with the session running for a
    // second.
    QCOMPARE(statistics(w.worker->port()).audioFrames, qint64(0));
    QElapsedTimer clock;
    clock.start();
    emit w.listen();
    QTRY_VERIFY_WITH_TIMEOUT(statistics(w.worker->port()).audioFrames > 10, 3000);
    // Listening lasts 4000 ms: still playing at 3.5 s, over by 4.7 s.
    QTest::qWait(int(qMax<qint64>(0, 3500 - clock.elapsed())));
    const qint64 late = statistics(w.worker->port()).audioFrames;
    QTest::qWait(300);
    QVERIFY2(statistics(w.worker->port()).audioFrames > late, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(int(qMax<qint64>(0, 4700 - clock.elapsed())));
    const qint64 after = statistics(w.worker->port()).audioFrames;
    QTest::qWait(1000);
    QCOMPARE(statistics(w.worker->port()).audioFrames, after);
    emit w.close();
}

void TestStreamWorkerNetns::failedTalkOpenLeavesNoCapture_data()
{
    QTest::addColumn<bool>("addressKnown");
    // The live session stays on camera 0; talk-back then goes to the camera
    // logged in now: none, or camera 2, which serves no RTSP.
    QTest::newRow("no talk-back address") << false;
    QTest::newRow("talk-back refused") << true;
}

void TestStreamWorkerNetns::failedTalkOpenLeavesNoCapture()
{
    QFETCH(bool, addressKnown);
    qputenv("LINESTATION_CAPTURE_SOURCE", "tone");
    QVERIFY(login(0));
    auto w = std::make_unique<WorkerThread>(1);
    QSignalSpy verdicts(w->worker, &StreamWorker::sig_video_test);
    QSignalSpy speak(w->worker, &StreamWorker::sig_speak_status);
    emit w->open(0, 1);
    QVERIFY(verdicts.wait(15000));
    QVERIFY(verdicts.at(0).at(0).toBool());
    // The live session stays on camera 0 while the login is dropped. The next startSpeak therefore
    // finds either no address or camera 2's.
    DeviceServer::release();
    if (addressKnown)
        QVERIFY(login(2));
    emit w->startSpeak();
    // Blocks until startSpeak has been handled, so the checks below see its outcome and not a
    // state from before it.
    w->sync();
    QCOMPARE(speak.count(), 0);
    QCOMPARE(Kiwa_Sound_Capture_IsRunning(), 0);
    // Only the video session remains. The failed talk-back left neither a session nor a running
    // capture behind.
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 1);
    // Nothing of the worker may be called once it is gone.
    w.reset();
    QCOMPARE(Kiwa_Sound_Capture_IsRunning(), 0);
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 0);
}

void TestStreamWorkerNetns::endingTheSessionEndsTalkCaptureAndListening_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("close") << false;
    QTest::newRow("worker deleted") << true;
}

void TestStreamWorkerNetns::endingTheSessionEndsTalkCaptureAndListening()
{
    QFETCH(bool, destroy);
    qputenv("LINESTATION_CAPTURE_SOURCE", "tone");
    QVERIFY(login(0));
    auto w = std::make_unique<WorkerThread>(1);
    QSignalSpy verdicts(w->worker, &StreamWorker::sig_video_test);
    QSignalSpy speak(w->worker, &StreamWorker::sig_speak_status);
    QSignalSpy closes(w->worker, &StreamWorker::sig_close_realtime);
    emit w->open(0, 1);
    QVERIFY(verdicts.wait(15000));
    emit w->listen();
    // Listening and talking run together, so the ending below has to stop both.
    emit w->startSpeak();
    QTRY_COMPARE_WITH_TIMEOUT(speak.count(), 1, 10000);
    QCOMPARE(speak.at(0).at(0).toInt(), 2);
    QCOMPARE(Kiwa_Sound_Capture_IsRunning(), 1);
    // The simulator's log must show the talk-back path open before the ending, or the later empty
    // check would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(openSessions(0).contains(QStringLiteral("/audioback/ch_00/type_g711u")), 5000);
    // Both endings must give the same result: one close signal, a final speak status of 0, capture
    // stopped and no client sessions. The destroy row relies on the teardown that ~WorkerThread
    // waits for.
    if (destroy) {
        w.reset();
    } else {
        emit w->close();
        w->sync();
    }
    QCOMPARE(closes.count(), 1);
    QCOMPARE(speak.count(), 2);
    QCOMPARE(speak.at(1).at(0).toInt(), 0);
    QCOMPARE(Kiwa_Sound_Capture_IsRunning(), 0);
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 0);
    // The camera side may log its closes later than the client, so this check is polled.
    QTRY_VERIFY_WITH_TIMEOUT(openSessions(0).isEmpty(), 5000);
}

void TestStreamWorkerNetns::closeEndsListening()
{
    QVERIFY(login(0));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    emit w.open(0, 1);
    QVERIFY(verdicts.wait(15000));
    emit w.listen();
    QTRY_VERIFY_WITH_TIMEOUT(statistics(w.worker->port()).audioFrames > 5, 3000);
    // The next session, well inside the four listening seconds, starts silent.
    emit w.close();
    // The reopen comes straight after the close, well inside the four listening seconds.
    emit w.open(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(verdicts.count(), 2, 15000);
    QVERIFY(verdicts.at(1).at(0).toBool());
    // A second of pictures, with the camera's sound sent all along.
    QTRY_VERIFY_WITH_TIMEOUT(statistics(w.worker->port()).decodedFrames >= 25, 5000);
    QCOMPARE(statistics(w.worker->port()).audioFrames, qint64(0));
    emit w.close();
}

void TestStreamWorkerNetns::streamEndingClosesTheSession_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<bool>("pictures");
    QTest::newRow("stalls after the first pictures") << 3 << true;
    // Camera 5 hangs up mid-packet before any picture, so the verdict is negative but the session
    // must still close on its own.
    QTest::newRow("hangs up before a picture") << 5 << false;
}

void TestStreamWorkerNetns::streamEndingClosesTheSession()
{
    QFETCH(int, camera);
    QFETCH(bool, pictures);
    QVERIFY(login(camera));
    QWidget window;
    window.resize(320, 180);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WorkerThread w(1);
    QSignalSpy verdicts(w.worker, &StreamWorker::sig_video_test);
    QSignalSpy closes(w.worker, &StreamWorker::sig_close_realtime);
    emit w.open(window.winId(), 1);
    QVERIFY(verdicts.wait(15000));
    QCOMPARE(verdicts.at(0).at(0).toBool(), pictures);
    if (pictures)
        QTRY_VERIFY_WITH_TIMEOUT(colourCount(window) > 8, 5000);
    // The client gives a silent stream RtspLiveSession::kReceiveTimeoutMs.
    QTRY_COMPARE_WITH_TIMEOUT(closes.count(), 1, 20000);
    // The stream ending must not produce a second verdict.
    QCOMPARE(verdicts.count(), 1);
    QCOMPARE(Kiwa_RTSPClient_SessionCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(openSessions(camera).isEmpty(), 5000);
    // The last picture leaves the screen with the session.
    QTRY_COMPARE_WITH_TIMEOUT(colourCount(window), 1, 5000);
}

QTEST_MAIN(TestStreamWorkerNetns)
#include "test_streamworker_netns.moc"

// The sound capture's promise to its user: once Stop or Uninit returns, no
// callback runs or will run, so the user pointer may be deleted at once.
// Captures the test tone, so no microphone is needed.
#include "kiwa_soundcapture.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
// Every callback since the test started, whatever its user pointer.
std::atomic<int> g_calls{0};

struct Listener
{
    std::atomic<bool> holding{false}; // callbacks wait in the capture until released
    std::atomic<bool> held{false};    // one is waiting now
    std::atomic<bool> release{false};
};

void onCapture(unsigned char* /*data*/, int /*length*/, void* user)
{
    ++g_calls;
    auto* listener = static_cast<Listener*>(user);
    if (!listener->holding)
        return;
    listener->held = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!listener->release && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    listener->held = false;
}
} // namespace

class TestSoundCapture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void endingWaitsForTheCallbackAndEndsIt_data();
    void endingWaitsForTheCallbackAndEndsIt();
};

void TestSoundCapture::initTestCase()
{
    qputenv("LINESTATION_CAPTURE_SOURCE", "tone");
}

void TestSoundCapture::cleanupTestCase()
{
    qunsetenv("LINESTATION_CAPTURE_SOURCE");
}

void TestSoundCapture::endingWaitsForTheCallbackAndEndsIt_data()
{
    QTest::addColumn<bool>("uninitOnly");
    QTest::newRow("Stop, then Uninit") << false;
    QTest::newRow("Uninit alone") << true;
}

void TestSoundCapture::endingWaitsForTheCallbackAndEndsIt()
{
    QFETCH(bool, uninitOnly);
    auto* listener = new Listener;
    QVERIFY(Kiwa_Sound_Capture_Init(kKiwaCaptureG711u, 100));
    Kiwa_Sound_Capture_SetCaptureCb(&onCapture, listener);
    QVERIFY(Kiwa_Sound_Capture_Start());
    QCOMPARE(Kiwa_Sound_Capture_IsRunning(), 1);
    const int before = g_calls;
    QTRY_VERIFY_WITH_TIMEOUT(g_calls >= before + 2, 5000);

    // Catch a callback in progress and end the capture from another thread.
    listener->holding = true;
    QTRY_VERIFY_WITH_TIMEOUT(listener->held, 5000);
    std::atomic<bool> ended{false};
    std::thread ender([&] {
        if (!uninitOnly)
            Kiwa_Sound_Capture_Stop();
        Kiwa_Sound_Capture_Uninit();
        ended = true;
    });
    // Nothing to wait for but time: the ending must still be waiting then.
    QTest::qWait(100);
    const bool endedWhileInside = ended;
    listener->release = true;
    ender.join();
    QVERIFY2(!endedWhileInside, "the capture ended while its callback still ran");
    QVERIFY(!listener->held);
    QCOMPARE(Kiwa_Sound_Capture_IsRunning(), 0);

    // The user may go now; a late callback would be a use after free.
    const int calls = g_calls;
    delete listener;
    QTest::qWait(300); // several 80 ms blocks
    QCOMPARE(g_calls.load(), calls);
}

QTEST_MAIN(TestSoundCapture)
#include "test_soundcapture.moc"

// The live-video worker's own rules, without a camera: which frames reach the
// playback engine, how captured audio is cut for talk-back, and how status
// reports and malformed input are handled.
#include "k7_mp4play.h"
#include "kiwa_frame.h"
#include "streamworker.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <random>
#include <vector>

namespace {
// Builds a record in the layout the worker's stream callback receives: a KiwaFrameHead carrying
// the magic, the frame type and the payload length, followed by the payload bytes. Because the
// length field equals payload.size(), a caller that passes one byte less than record.size()
// produces a record whose header disagrees with its size.
std::vector<unsigned char> frameRecord(uint32_t type, const std::vector<unsigned char>& payload)
{
    KiwaFrameHead head{kKiwaFrameMagic, type, uint32_t(payload.size()), 0};
    std::vector<unsigned char> record(sizeof head + payload.size());
    std::memcpy(record.data(), &head, sizeof head);
    // An empty payload is skipped, so memcpy is never handed the data pointer of an empty vector.
    if (!payload.empty())
        std::memcpy(record.data() + sizeof head, payload.data(), payload.size());
    return record;
}

K7PlayStatistics statistics(int port)
{
    // s{} value-initialises every field before the engine is asked to fill them for the port.
    K7PlayStatistics s{};
    K7_MP4Play_GetStatistics(port, &s);
    return s;
}
} // namespace

// Drives StreamWorker's static callbacks and helpers directly, with no camera. It judges each
// outcome from the playback port's statistics and from signal spies on the worker.
class TestStreamWorker : public QObject
{
    Q_OBJECT
private slots:
    void frameTypeFilter_data();
    void frameTypeFilter();
    void callbackGivesOnlyPassingFramesToEngine_data();
    void callbackGivesOnlyPassingFramesToEngine();
    void captureBlockIsCutIntoWholePieces_data();
    void captureBlockIsCutIntoWholePieces();
    void timeoutStatusAsksForTimeout();
    void callbackWithoutWorkerIsIgnored();
    void garbageAndTruncatedInputNeverDecodeOrCrash();
    void fullBufferRefusesFrames();
    void workersTakeAndReturnPorts();
    void talkAndListenNeedALiveSession();
};

void TestStreamWorker::frameTypeFilter_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<bool>("playAudio");
    QTest::addColumn<bool>("passes");
    QTest::newRow("H.264 key") << 1u << false << true;
    QTest::newRow("H.264 delta") << 18u << false << true;
    QTest::newRow("parameter sets") << 161u << false << true;
    QTest::newRow("H.265 key") << 9u << false << true;
    QTest::newRow("H.265 delta") << 19u << false << true;
    // Audio (type 8) depends on the listening flag alone. The video types above pass whatever
    // playAudio says.
    QTest::newRow("audio, not listening") << 8u << false << false;
    QTest::newRow("audio, listening") << 8u << true << true;
    // These rows pass playAudio as true, so they prove the types are refused for what they are and
    // not because nobody is listening.
    QTest::newRow("other stream") << 32u << true << false;
    QTest::newRow("zero") << 0u << true << false;
    // Values 0, 2 and 160 sit next to passing types (1 and 161), so an off-by-one filter would
    // fail here.
    QTest::newRow("two") << 2u << true << false;
    QTest::newRow("160") << 160u << true << false;
    QTest::newRow("all bits") << 0xffffffffu << true << false;
}

void TestStreamWorker::frameTypeFilter()
{
    QFETCH(uint, type);
    QFETCH(bool, playAudio);
    QFETCH(bool, passes);
    QCOMPARE(StreamWorker::passes_frame(type, playAudio), passes);
}

void TestStreamWorker::callbackGivesOnlyPassingFramesToEngine_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("accepted");
    QTest::newRow("video key") << 1u << 1;
    QTest::newRow("H.265 delta") << 19u << 1;
    QTest::newRow("audio outside listening") << 8u << 0;
    QTest::newRow("other") << 32u << 0;
    QTest::newRow("unknown") << 77u << 0;
}

void TestStreamWorker::callbackGivesOnlyPassingFramesToEngine()
{
    QFETCH(uint, type);
    QFETCH(int, accepted);
    // Constructing a worker takes a playback port. workersTakeAndReturnPorts checks this through
    // the open-port count.
    StreamWorker worker(nullptr);
    QVERIFY(worker.port() >= 0);
    K7_MP4Play_Play(worker.port(), 0);
    auto record = frameRecord(type, {0, 0, 0, 1, 0x09, 0x10});
    // The callback is called synchronously here and inputFrames is read straight after it, so a
    // frame must be accepted or dropped within the call. A fresh worker is not listening, so audio
    // type 8 is dropped.
    StreamWorker::rtspStreamCallback(1, 1, 0, record.data(), record.size(), &worker);
    QCOMPARE(statistics(worker.port()).inputFrames, qint64(accepted));
}

void TestStreamWorker::captureBlockIsCutIntoWholePieces_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pieces");
    // 1000 = 3 × 320 + 40. The worked split is pieces at offsets 0, 320 and 640, with the trailing
    // 40 bytes never sent.
    QTest::newRow("1000 bytes: three pieces, 40 dropped") << 1000 << 3;
    QTest::newRow("one piece") << 320 << 1;
    // One byte short of a whole 320-byte piece yields nothing. The remainder is dropped, not sent
    // as a short piece.
    QTest::newRow("short") << 319 << 0;
    QTest::newRow("two exact") << 640 << 2;
    QTest::newRow("empty") << 0 << 0;
}

void TestStreamWorker::captureBlockIsCutIntoWholePieces()
{
    QFETCH(int, length);
    QFETCH(int, pieces);
    std::vector<unsigned char> block(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        block[size_t(i)] = static_cast<unsigned char>(i);
    QVector<QPair<int, int>> sent; // offset, size
    // The offset is taken from the pointer the callback receives, so every piece must point into
    // the block itself, in order.
    const int count = StreamWorker::split_capture_block(block.data(), length, [&](const unsigned char* p, int size) {
        sent.append({int(p - block.data()), size});
    });
    QCOMPARE(count, pieces);
    QCOMPARE(sent.size(), pieces);
    for (int i = 0; i < sent.size(); ++i) {
        // The pieces are consecutive and each is exactly 320 bytes long; 320 is the only size this
        // test accepts.
        QCOMPARE(sent[i].first, i * 320);
        QCOMPARE(sent[i].second, 320);
    }
}

void TestStreamWorker::timeoutStatusAsksForTimeout()
{
    StreamWorker worker(nullptr);
    QSignalSpy timeouts(&worker, &StreamWorker::sig_realtime_timeout);
    QSignalSpy verdicts(&worker, &StreamWorker::sig_video_test);
    // A 9-byte status record whose first byte is 1, passed with 5 as the first argument, must
    // raise no timeout.
    unsigned char playing[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    StreamWorker::rtspStreamCallback(5, 0, 0, playing, sizeof playing, &worker);
    QCOMPARE(timeouts.count(), 0);
    // The same layout starting with 2 must raise sig_realtime_timeout exactly once.
    unsigned char timedOut[9] = {2, 0, 0, 0, 0, 0, 0, 0, 1};
    StreamWorker::rtspStreamCallback(5, 0, 0, timedOut, sizeof timedOut, &worker);
    QCOMPARE(timeouts.count(), 1);
    // No live session is open, so nothing is judged.
    QCOMPARE(verdicts.count(), 0);
    // A 3-byte record is shorter than the 9-byte status layout, so it is ignored and the count
    // stays at 1.
    unsigned char shortRecord[3] = {2, 0, 0};
    StreamWorker::rtspStreamCallback(5, 0, 0, shortRecord, sizeof shortRecord, &worker);
    QCOMPARE(timeouts.count(), 1);
}

void TestStreamWorker::callbackWithoutWorkerIsIgnored()
{
    // A live worker beside the callbacks that name none: nothing reaches it.
    StreamWorker worker(nullptr);
    QSignalSpy timeouts(&worker, &StreamWorker::sig_realtime_timeout);
    QSignalSpy verdicts(&worker, &StreamWorker::sig_video_test);
    K7_MP4Play_Play(worker.port(), 0);
    auto record = frameRecord(kFrameH264Key, {0, 0, 0, 1, 0x65});
    unsigned char timedOut[9] = {2, 0, 0, 0, 0, 0, 0, 0, 1};
    // Each callback below is given a null user pointer, including a null buffer of length 0. Each
    // must return without touching any worker.
    StreamWorker::rtspStreamCallback(1, 1, 0, record.data(), record.size(), nullptr);
    StreamWorker::rtspStreamCallback(1, 1, 0, nullptr, 0, nullptr);
    StreamWorker::rtspStreamCallback(5, 0, 0, timedOut, sizeof timedOut, nullptr);
    StreamWorker::soundCaptureCallback(record.data(), int(record.size()), nullptr);
    StreamWorker::firstPictureCallback(worker.port(), 1, 1, nullptr);
    // The wait gives any queued signal a chance to arrive before the spies are read.
    QTest::qWait(100);
    QCOMPARE(statistics(worker.port()).inputFrames, qint64(0));
    QCOMPARE(timeouts.count(), 0);
    QCOMPARE(verdicts.count(), 0);
    // The same records given to the worker do act, so the silence above was
    // the missing worker's, not the records'.
    StreamWorker::rtspStreamCallback(1, 1, 0, record.data(), record.size(), &worker);
    StreamWorker::rtspStreamCallback(5, 0, 0, timedOut, sizeof timedOut, &worker);
    // Polled for up to 2 s, because the same record now has the worker as its user pointer and
    // must be counted.
    QTRY_COMPARE_WITH_TIMEOUT(statistics(worker.port()).inputFrames, qint64(1), 2000);
    QCOMPARE(timeouts.count(), 1);
}

void TestStreamWorker::garbageAndTruncatedInputNeverDecodeOrCrash()
{
    StreamWorker worker(nullptr);
    QSignalSpy verdicts(&worker, &StreamWorker::sig_video_test);
    K7_MP4Play_Play(worker.port(), 0);
    // The fixed seed 7 makes all 200 payloads the same on every run.
    std::mt19937 random(7);
    int given = 0;
    for (int i = 0; i < 200; ++i) {
        std::vector<unsigned char> payload(size_t(1 + random() % 3000));
        for (auto& b : payload)
            b = static_cast<unsigned char>(random());
        // Every third payload is cut to 5 bytes: the start code 00 00 00 01 followed by one random
        // byte.
        if (i % 3 == 0) { // a start code, then a cut-off NAL unit header
            payload.resize(5);
            payload[0] = payload[1] = payload[2] = 0;
            payload[3] = 1;
        }
        // Odd i gives H.264 delta and even i gives H.265 key. Both types pass the filter, so every
        // record here counts towards given.
        const uint32_t type = (i % 2) ? kFrameH264Delta : kFrameH265Key;
        auto record = frameRecord(type, payload);
        StreamWorker::rtspStreamCallback(1, 1, 0, record.data(), record.size(), &worker);
        ++given;
        // Records whose length field disagrees with their size are refused.
        auto truncated = frameRecord(kFrameH264Key, payload);
        // The header still claims the full payload, but one byte less is passed. These records are
        // not counted in given.
        StreamWorker::rtspStreamCallback(1, 1, 0, truncated.data(), truncated.size() - 1, &worker);
    }
    // inputFrames must equal given exactly, so none of the 200 short records may have been
    // accepted.
    QTRY_COMPARE_WITH_TIMEOUT(statistics(worker.port()).inputFrames, qint64(given), 5000);
    // The extra 300 ms gives the decoder time to produce a frame if any payload could decode.
    QTest::qWait(300);
    QCOMPARE(statistics(worker.port()).decodedFrames, qint64(0));
    QVERIFY(statistics(worker.port()).refusedFrames >= 200 * 4);
    QCOMPARE(verdicts.count(), 0);
}

void TestStreamWorker::fullBufferRefusesFrames()
{
    const int port = K7_MP4Play_GetFreePort();
    QVERIFY(port >= 0);
    // The stream header is GetFileHeadLength() zero bytes, with the 16-bit value below written at
    // offset 2.
    std::vector<unsigned char> header(size_t(K7_MP4Play_GetFileHeadLength()), 0);
    const uint16_t magic = 0xAA01;
    std::memcpy(header.data() + 2, &magic, 2);
    // The port is opened with a 4096-byte source buffer and is never set playing.
    QVERIFY(K7_MP4Play_OpenStream(port, header.data(), int(header.size()), 4096));
    // Not playing: frames wait in the buffer until it is full.
    auto record = frameRecord(kFrameH264Key, std::vector<unsigned char>(1000, 0));
    int accepted = 0;
    for (int i = 0; i < 10; ++i)
        accepted += K7_MP4Play_InputData(port, record.data(), int(record.size())) ? 1 : 0;
    QVERIFY2(accepted >= 1 && accepted <= 4, qPrintable(QStringLiteral("accepted %1").arg(accepted)));
    // Nothing takes them out behind the bound while the port is not playing.
    QTest::qWait(200);
    // After 200 ms the buffer is still full, so nothing drained it while the port was not playing.
    QVERIFY(!K7_MP4Play_InputData(port, record.data(), int(record.size())));
    // Refused input is not counted. inputFrames equals the number accepted.
    QCOMPARE(statistics(port).inputFrames, qint64(accepted));
    // Resetting the buffer empties it, so the next record fits again.
    K7_MP4Play_ResetSourceBuffer(port);
    QVERIFY(K7_MP4Play_InputData(port, record.data(), int(record.size())));
    QVERIFY(K7_MP4Play_CloseStream(port));
    // Once the stream is closed, the port refuses all input.
    QVERIFY(!K7_MP4Play_InputData(port, record.data(), int(record.size())));
}

void TestStreamWorker::workersTakeAndReturnPorts()
{
    // The check uses a baseline, so ports opened elsewhere in the process do not affect it.
    const int before = K7_MP4Play_OpenPortCount();
    {
        StreamWorker first(nullptr);
        StreamWorker second(nullptr);
        QVERIFY(first.port() != second.port());
        QCOMPARE(K7_MP4Play_OpenPortCount(), before + 2);
    }
    QCOMPARE(K7_MP4Play_OpenPortCount(), before);
}

void TestStreamWorker::talkAndListenNeedALiveSession()
{
    StreamWorker worker(nullptr);
    QSignalSpy speak(&worker, &StreamWorker::sig_speak_status);
    // None of these slots may act, or emit a speak status, without an open live session.
    worker.slot_start_speak();
    worker.slot_send_audio();
    worker.slot_stop_speak();
    worker.slot_close_realtime();
    QCOMPARE(speak.count(), 0);
    // A 160-byte G.711u frame is given to a port that is playing. The worker is not listening, so
    // the frame is still dropped.
    auto audio = frameRecord(kFrameAudioG711u, std::vector<unsigned char>(160, 0xff));
    K7_MP4Play_Play(worker.port(), 0);
    StreamWorker::rtspStreamCallback(1, 1, 0, audio.data(), audio.size(), &worker);
    QCOMPARE(statistics(worker.port()).inputFrames, qint64(0));
}

QTEST_MAIN(TestStreamWorker)
#include "test_streamworker.moc"

// Colour conversion of decoded pictures for painting: the size a picture is
// converted at for the size it is shown at, and that thinning reads only inside
// the picture, whatever its size.
#include "videodecoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QtTest>

namespace {
// A 4:2:0 picture of one colour: mid grey with a red cast.
AvFramePtr grey_picture(int width, int height)
{
    AvFramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? (height + 1) / 2 : height;
        const int value = plane == 0 ? 128 : plane == 1 ? 128 : 170;
        for (int y = 0; y < rows; ++y)
            memset(frame->data[plane] + size_t(y) * frame->linesize[plane], value, size_t(frame->linesize[plane]));
    }
    return frame;
}
} // namespace

class TestVideoDecoder : public QObject
{
    Q_OBJECT
private slots:
    void convertsAtAFractionForSmallWindows_data();
    void convertsAtAFractionForSmallWindows();
};

void TestVideoDecoder::convertsAtAFractionForSmallWindows_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("converted");
    QTest::newRow("1080p in a 960x540 window") << QSize(1920, 1080) << QSize(960, 540) << QSize(960, 540);
    QTest::newRow("1080p in a 344x194 window") << QSize(1920, 1080) << QSize(344, 194) << QSize(384, 216);
    QTest::newRow("1080p full size") << QSize(1920, 1080) << QSize(1920, 1080) << QSize(1920, 1080);
    QTest::newRow("1080p larger than shown by less than 2")
        << QSize(1920, 1080) << QSize(1280, 720) << QSize(1920, 1080);
    QTest::newRow("no window") << QSize(640, 360) << QSize() << QSize(640, 360);
    QTest::newRow("odd sizes") << QSize(1921, 1081) << QSize(640, 360) << QSize(640, 360);
    QTest::newRow("odd sizes, k 7") << QSize(1001, 703) << QSize(143, 100) << QSize(143, 100);
    QTest::newRow("odd width at full size") << QSize(1001, 703) << QSize(1001, 703) << QSize(1001, 703);
    QTest::newRow("tiny") << QSize(3, 3) << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("tall picture") << QSize(720, 1280) << QSize(169, 300) << QSize(180, 320);
}

void TestVideoDecoder::convertsAtAFractionForSmallWindows()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QFETCH(QSize, converted);
    AvFramePtr frame = grey_picture(picture.width(), picture.height());
    QVERIFY(frame);
    VideoDecoder decoder;
    const QImage image = decoder.to_image(*frame, shown);
    QCOMPARE(image.size(), converted);
    // Every pixel has the picture's one colour, to the last row and column.
    const QRgb expected = image.pixel(0, 0);
    QVERIFY(qRed(expected) > qBlue(expected) + 40);
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), expected);
    QCOMPARE(image.pixel(image.width() / 2, image.height() / 2), expected);
    // The same decoder converts the next picture into a reused buffer.
    const QImage again = decoder.to_image(*frame, shown);
    QCOMPARE(again.size(), converted);
}

QTEST_MAIN(TestVideoDecoder)
#include "test_videodecoder.moc"

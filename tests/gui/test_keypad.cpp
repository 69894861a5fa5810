// The key pad over full-screen video: which code each key sends and when, what
// the keys say, and what is left of the pad for a camera without PTZ.
#define QTEST_QPA_MOUSE_HANDLING
#include "keypad.h"
#include "public_translate.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The catalogue's own text, looked up without the function under use.
QString catalogue(const QString& key)
{
    // Splits the key at its dots and reads the first part as the section object and the last part
    // as the entry in it, so "KeyPad.Stop" reads entry "Stop" of section "KeyPad". Any middle
    // parts are skipped, and a missing section or entry gives an empty string, which the callers
    // then reject.
    const QStringList parts = key.split(QLatin1Char('.'));
    return gLanguageJson.value(parts.first()).toObject().value(parts.last()).toString();
}

// Turns each captured emission into its first argument as an int, keeping their order and any
// repeats, so a test can compare the exact sequence, such as {11, 0}, and not just the set.
QList<int> codes(const QSignalSpy& spy)
{
    QList<int> sent;
    for (const QList<QVariant>& arguments : spy)
        sent.append(arguments.first().toInt());
    return sent;
}

// Object name each key button is looked up by; code 7 gives "btn_key_7".
QString key_name(int code)
{
    return QStringLiteral("btn_key_%1").arg(code);
}

// The codes are the window's contract, written out here rather than read back
// from KeyPad: 0 stop, 11-14 up, down, left, right, 16 PTZ test.
const QList<int> kPtzKeys = {0, 11, 12, 13, 14, 16};
// Sent when a held direction key lets go.
constexpr int kStopCode = 0;
// Not a direction key, so its centre serves as a spot on the pad away from the moving keys.
constexpr int kFormatCode = 10;
constexpr int kUpCode = 11;
// Codes run from 0 to 16, one button each, 17 in all.
constexpr int kCodeCount = 17;
} // namespace

class TestKeyPad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void everyCodeReachable();
    void titleTranslated();
    void ptzVisibility_data();
    void ptzVisibility();
    void heldMoveStops_data();
    void heldMoveStops();

private:
    // Warns and returns null when no button has the name, so callers that check it fail with a
    // message that names the missing code.
    QPushButton* key(int code) const
    {
        auto* button = m_pad->findChild<QPushButton*>(key_name(code));
        if (!button)
            qWarning("no key %d", code);
        return button;
    }

    // A new pad for each test function and data row. init builds it and cleanup destroys it, so no
    // held key or hidden state carries over to the next row.
    std::unique_ptr<KeyPad> m_pad;
};

void TestKeyPad::initTestCase()
{
    // Loads the English catalogue into gLanguageJson once before any test, from a path built on
    // LS_SOURCE_DIR. Both catalogue() and the pad's own texts read from it.
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(file.readAll()).object();
    QVERIFY(!gLanguageJson.isEmpty());
}

void TestKeyPad::init()
{
    m_pad = std::make_unique<KeyPad>();
    m_pad->show();
    // The pad must be shown and exposed before isVisible can hold and before mouse events land on
    // real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(m_pad.get()));
}

void TestKeyPad::cleanup()
{
    m_pad.reset();
}

void TestKeyPad::keys_data()
{
    // Each row gives a key code, the catalogue key of its expected text, and whether it is a
    // direction key that acts while held.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("textKey");
    QTest::addColumn<bool>("direction");
    QTest::newRow("stop") << 0 << "KeyPad.Stop" << false;
    QTest::newRow("leave full screen") << 1 << "KeyPad.ExitFullScreen" << false;
    QTest::newRow("loudspeaker") << 2 << "TestItems.LoudspeakerTest" << false;
    QTest::newRow("fill light") << 3 << "TestItems.FillLightTest" << false;
    QTest::newRow("alarm light") << 4 << "TestItems.AlarmLightTest" << false;
    QTest::newRow("ir-cut day") << 5 << "TestItems.IRCutDayTest" << false;
    QTest::newRow("ir-cut night") << 6 << "TestItems.IRCutNightTest" << false;
    QTest::newRow("sync time") << 7 << "KeyPad.SyncTime" << false;
    QTest::newRow("restore, confirmed") << 8 << "TestItems.RestoreAll" << false;
    QTest::newRow("simple restore") << 9 << "KeyPad.SimpleRestore" << false;
    QTest::newRow("format sd") << 10 << "TestItems.FormatSD" << false;
    QTest::newRow("up") << 11 << "KeyPad.Up" << true;
    QTest::newRow("down") << 12 << "KeyPad.Down" << true;
    QTest::newRow("left") << 13 << "KeyPad.Left" << true;
    QTest::newRow("right") << 14 << "KeyPad.Right" << true;
    QTest::newRow("print") << 15 << "TestItems.Print" << false;
    QTest::newRow("ptz test") << 16 << "TestItems.PTZTest" << false;
}

void TestKeyPad::keys()
{
    // A direction key sends its code on press and the stop code on release, so up gives {11} and
    // then {11, 0}. Every other key sends nothing on press and its code once on release, so
    // loudspeaker gives {} and then {2}.
    QFETCH(int, code);
    QFETCH(QString, textKey);
    QFETCH(bool, direction);
    QPushButton* button = key(code);
    QVERIFY(button);
    QVERIFY(button->isVisible());

    const QString text = catalogue(textKey);
    QVERIFY(!text.isEmpty());
    QCOMPARE(button->text(), text);
    QCOMPARE(button->accessibleName(), text);
    // The full-screen window keeps the keyboard.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // Each key must be at least 40 pixels tall.
    QVERIFY(button->height() >= 40);

    QSignalSpy sent(m_pad.get(), &KeyPad::sig_key);
    const QPoint middle = button->rect().center();
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(codes(sent), direction ? QList<int>{code} : QList<int>{});
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(codes(sent), (direction ? QList<int>{code, kStopCode} : QList<int>{code}));
    // The click must not leave focus on any child of the pad.
    QVERIFY(!m_pad->focusWidget());
}

// Clicks every button once and expects 17 buttons with 17 distinct names. The sent codes, taken as
// a set, must be exactly 0 to 16. Direction keys also send 0, and the set makes that repeat
// harmless.
void TestKeyPad::everyCodeReachable()
{
    const QList<QPushButton*> buttons = m_pad->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), kCodeCount);
    QSignalSpy sent(m_pad.get(), &KeyPad::sig_key);
    QSet<QString> names;
    for (QPushButton* button : buttons) {
        names.insert(button->objectName());
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(names.size(), kCodeCount);
    const QList<int> all = codes(sent);
    QSet<int> reached(all.begin(), all.end());
    QSet<int> expected;
    for (int code = 0; code < kCodeCount; ++code)
        expected.insert(code);
    QCOMPARE(reached, expected);
}

void TestKeyPad::titleTranslated()
{
    QCOMPARE(m_pad->windowTitle(), catalogue("KeyPad.Title"));
    QVERIFY(!m_pad->windowTitle().isEmpty());
}

void TestKeyPad::ptzVisibility_data()
{
    QTest::addColumn<bool>("ptz");
    QTest::newRow("without ptz") << false;
    QTest::newRow("with ptz") << true;
}

void TestKeyPad::ptzVisibility()
{
    QFETCH(bool, ptz);
    // Sets the opposite state first, so the call under test changes something whatever the pad's
    // default is.
    m_pad->set_ptz_visible(!ptz);
    m_pad->set_ptz_visible(ptz);
    QCOMPARE(m_pad->ptz_visible(), ptz);
    for (int code = 0; code < kCodeCount; ++code) {
        QPushButton* button = key(code);
        QVERIFY(button);
        // Without PTZ, only the codes in kPtzKeys are hidden. For example, 11 is hidden and 2
        // stays visible, while with PTZ all 17 keys show.
        const bool expected = ptz || !kPtzKeys.contains(code);
        // isVisibleTo checks the button's own state within the pad, and isVisible also needs the
        // pad itself shown. Both must agree.
        QVERIFY2(button->isVisibleTo(m_pad.get()) == expected, qPrintable(button->objectName()));
        QCOMPARE(button->isVisible(), expected);
    }
    // What is left still fits: the pad shrinks with the hidden keys.
    QTRY_VERIFY(m_pad->height() <= m_pad->sizeHint().height());
}

void TestKeyPad::heldMoveStops_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("dragged off the key") << "drag";
    QTest::newRow("pad hidden") << "hide";
    QTest::newRow("ptz keys hidden") << "no ptz";
}

// A held key that never sees its release would leave the camera turning.
void TestKeyPad::heldMoveStops()
{
    // Presses up, then takes the release away in one of three ways. Each way must send the stop
    // code exactly once by itself.
    QFETCH(QString, how);
    QPushButton* up = key(kUpCode);
    QVERIFY(up);
    QSignalSpy sent(m_pad.get(), &KeyPad::sig_key);
    QTest::mousePress(up, Qt::LeftButton, Qt::NoModifier, up->rect().center());
    QCOMPARE(codes(sent), QList<int>{kUpCode});

    // Somewhere on the pad away from every direction key.
    const QPoint away = key(kFormatCode)->geometry().center();
    if (how == QLatin1String("drag")) {
        // Moves over the format key while the button is still down, leaving the up key without a
        // release.
        QTest::mouseMove(m_pad.get(), away);
    } else if (how == QLatin1String("hide")) {
        m_pad->hide();
        m_pad->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pad.get()));
    } else {
        m_pad->set_ptz_visible(false);
    }
    QCOMPARE(codes(sent), (QList<int>{kUpCode, kStopCode}));

    // The late release sends nothing more.
    QTest::mouseRelease(m_pad.get(), Qt::LeftButton, Qt::NoModifier, away);
    QCOMPARE(codes(sent), (QList<int>{kUpCode, kStopCode}));
}

QTEST_MAIN(TestKeyPad)
#include "test_keypad.moc"

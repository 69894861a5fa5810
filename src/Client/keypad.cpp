/*
 * Builds the operator's key pad in code: a 3x3 grid holding a PTZ direction cross around a stop
 * key, above a three-column grid of test keys filled from a table. Every key reports its Code
 * through sig_key. Direction keys send their move on press and PtzStop on release. The remaining
 * keys send their code on click. Hiding the pad, or hiding the PTZ part, goes through
 * stop_held_move, so a held direction is always followed by one PtzStop.
 */
#include "keypad.h"

#include "public_translate.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Large enough for a finger on a line-side touch screen.
constexpr int kKeyHeight = 44;
constexpr int kDirectionWidth = 64;
constexpr int kKeyWidth = 96;
constexpr int kColumns = 3;

// Pairs a key code with the translation key of its caption; both tables below use it.
struct KeyText
{
    KeyPad::Code code;
    const char* textKey;
};

// The order sets the grid position, row index/3 and column index%3: PrintTest, the seventh entry,
// lands in row 2, column 0.
constexpr KeyText kTestKeys[] = {
    {KeyPad::LoudspeakerTest, "TestItems.LoudspeakerTest"},
    {KeyPad::FillLightTest, "TestItems.FillLightTest"},
    {KeyPad::AlarmLightTest, "TestItems.AlarmLightTest"},
    {KeyPad::IrCutDayTest, "TestItems.IRCutDayTest"},
    {KeyPad::IrCutNightTest, "TestItems.IRCutNightTest"},
    {KeyPad::PtzTest, "TestItems.PTZTest"},
    {KeyPad::PrintTest, "TestItems.Print"},
    {KeyPad::SyncTime, "KeyPad.SyncTime"},
    {KeyPad::FormatSd, "TestItems.FormatSD"},
    {KeyPad::RestoreConfirm, "TestItems.RestoreAll"},
    {KeyPad::SimpleRestore, "KeyPad.SimpleRestore"},
    {KeyPad::LeaveFullScreen, "KeyPad.ExitFullScreen"},
};
} // namespace

KeyPad::KeyPad(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("KeyPad"));
    setWindowTitle(PUBLIC_Translate(QStringLiteral("KeyPad.Title")));
    setAccessibleName(windowTitle());
    // Shown over the full-screen window, it must not take the keyboard from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    m_pCross = new QWidget(this);
    m_pCross->setObjectName(QStringLiteral("widget_ptz_cross"));
    auto* cross = new QGridLayout(m_pCross);
    cross->setContentsMargins(0, 0, 0, 0);
    // Cells of the 3x3 cross layout; the centre cell (1,1) is left for the stop key added below.
    const struct
    {
        KeyText key;
        int row;
        int column;
    } kDirections[] = {
        {{PtzUp, "KeyPad.Up"}, 0, 1},
        {{PtzLeft, "KeyPad.Left"}, 1, 0},
        {{PtzRight, "KeyPad.Right"}, 1, 2},
        {{PtzDown, "KeyPad.Down"}, 2, 1},
    };
    for (const auto& direction : kDirections) {
        QPushButton* button = add_key(direction.key.code, direction.key.textKey);
        button->setMinimumWidth(kDirectionWidth);
        // Copied to an int so the lambda captures a plain value, matching sig_key's parameter.
        const int code = direction.key.code;
        // Holding moves, letting go stops; a drag off the key also releases it.
        connect(button, &QPushButton::pressed, this, [this, code]() { emit sig_key(code); });
        connect(button, &QPushButton::released, this, [this]() { emit sig_key(PtzStop); });
        cross->addWidget(button, direction.row, direction.column);
        m_listDirections.append(button);
    }
    QPushButton* stop = add_key(PtzStop, "KeyPad.Stop");
    stop->setMinimumWidth(kDirectionWidth);
    connect(stop, &QPushButton::clicked, this, [this]() { emit sig_key(PtzStop); });
    cross->addWidget(stop, 1, 1);

    auto* grid = new QGridLayout;
    int index = 0;
    // Test keys emit on clicked, so a press dragged off the key sends nothing.
    for (const KeyText& key : kTestKeys) {
        QPushButton* button = add_key(key.code, key.textKey);
        button->setMinimumWidth(kKeyWidth);
        const int code = key.code;
        connect(button, &QPushButton::clicked, this, [this, code]() { emit sig_key(code); });
        grid->addWidget(button, index / kColumns, index % kColumns);
        // Kept so set_ptz_visible can hide this one test key along with the cross.
        if (key.code == PtzTest)
            m_pPtzTest = button;
        ++index;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pCross, 0, Qt::AlignHCenter);
    layout->addLayout(grid);
    // Keeps the pad at its natural size when it floats as a tool window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton* KeyPad::add_key(Code code, const char* textKey)
{
    // The object name carries the numeric code, e.g. PtzUp gives btn_key_11.
    auto* button = new QPushButton(PUBLIC_Translate(QString::fromLatin1(textKey)), this);
    button->setObjectName(QStringLiteral("btn_key_%1").arg(int(code)));
    button->setAccessibleName(button->text());
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setMinimumHeight(kKeyHeight);
    return button;
}

void KeyPad::set_ptz_visible(bool visible)
{
    // Stopped before the cross hides, since a hidden key never reports its release.
    if (!visible)
        stop_held_move();
    m_bPtzVisible = visible;
    m_pCross->setVisible(visible);
    m_pPtzTest->setVisible(visible);
}

void KeyPad::hideEvent(QHideEvent* event)
{
    // A key hidden while held never sees its release: the camera would keep turning.
    stop_held_move();
    QWidget::hideEvent(event);
}

// Emits PtzStop at most once, even if several direction keys are down, and not at all when none
// is.
void KeyPad::stop_held_move()
{
    bool held = false;
    for (QPushButton* button : qAsConst(m_listDirections)) {
        if (button->isDown()) {
            // setDown does not emit released, so the stop below is the only one.
            button->setDown(false);
            held = true;
        }
    }
    if (held)
        emit sig_key(PtzStop);
}

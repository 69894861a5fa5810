#pragma once

#include <QWidget>

class QPushButton;

// The operator's key pad over full-screen video: a PTZ direction cross around a
// stop key, and keys for the single tests. Every key reports one code through
// sig_key; the main window acts on it in slot_key.
//
// Plain widget: the window creates it (for a pad floating over the video, with
// Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus), places it
// and shows it. Its keys never take focus, so the window keeps the keyboard.
class KeyPad : public QWidget
{
    Q_OBJECT
public:
    // The values are what sig_key carries.
    enum Code
    {
        PtzStop = 0,
        LeaveFullScreen = 1,
        LoudspeakerTest = 2,
        FillLightTest = 3,
        AlarmLightTest = 4,
        IrCutDayTest = 5,
        IrCutNightTest = 6,
        SyncTime = 7,
        RestoreConfirm = 8, // full restore, with its confirmation
        SimpleRestore = 9,  // slot_click_restore_simple
        FormatSd = 10,
        PtzUp = 11,
        PtzDown = 12,
        PtzLeft = 13,
        PtzRight = 14,
        PrintTest = 15,
        PtzTest = 16,
    };
    Q_ENUM(Code)
    static constexpr int kCodeCount = 17;

    explicit KeyPad(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Hides the direction cross, its stop key and the PTZ test for models
    // without PTZ. A move still held is stopped first.
    void set_ptz_visible(bool visible);
    bool ptz_visible() const { return m_bPtzVisible; }

signals:
    // Direction keys: their move code when pressed, PtzStop when released (or
    // when the pad hides under a held key). Other keys: their code when clicked.
    void sig_key(int code);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* add_key(Code code, const char* textKey);
    void stop_held_move();

    QWidget* m_pCross = nullptr;
    QPushButton* m_pPtzTest = nullptr;
    QList<QPushButton*> m_listDirections;
    bool m_bPtzVisible = true;
};

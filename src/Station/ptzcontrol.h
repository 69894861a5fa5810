#pragma once

#include <QList>
#include <QObject>

// The PTZ commands of the logged-in camera, one at a time. Every command
// travels on a request thread of its own, so a stop sent at once could
// overtake its move and leave the camera turning: the next command goes out
// only once the camera has answered the one before. While one is on its way,
// a newer move replaces a waiting move of the same axis (it never went out,
// so nothing needs stopping), but a stop always goes out: when the queue has
// drained, whatever the operator started and released has been stopped.
//
// The queue belongs to one session of DeviceServer: a new camera starts with
// an empty one, and a late answer of the previous camera's session does
// nothing. Lives on the application's main thread.
class PtzControl : public QObject
{
    Q_OBJECT
public:
    enum class Route
    {
        ProductTest, // the product-test move ("Ptz"); code 0 stops
        Control,     // PTZ control (frmPTZControl); speed 0 stops the code given
    };
    // What moves: commands of different axes never replace each other.
    enum class Axis
    {
        Pan, // the product-test moves and the diagonals
        Focus,
        Zoom,
        Other,
    };
    struct Command
    {
        Route route = Route::ProductTest;
        int code = 0;
        int speed = 0;

        bool is_stop() const;
        Axis axis() const;
        bool operator==(const Command& other) const
        {
            return route == other.route && code == other.code && speed == other.speed;
        }
    };

    explicit PtzControl(QObject* parent = nullptr);
    ~PtzControl() override;

    // The command that ends a move: the product-test stop at the given speed
    // for the straight moves and the diagonals; focus and zoom stop with their
    // "plus" code at speed 0, whichever way they went.
    static Command stop_of(const Command& move, int speed);

    void send(const Command& command);
    void move(int code, int speed) { send(Command{Route::ProductTest, code, speed}); }
    void control(int code, int speed) { send(Command{Route::Control, code, speed}); }
    // Forgets the waiting commands; the answer still on its way holds up
    // nothing any more.
    void reset();

    // No command on its way and none waiting.
    bool idle() const { return !m_bBusy && m_listWaiting.isEmpty(); }
    const QList<Command>& waiting() const { return m_listWaiting; }

    // A camera that never answers holds up the queue at most this long (the
    // transport gives up well before; DeviceServer drops commands without a
    // logged-in camera and never calls back).
    static constexpr int kAnswerWaitMs = 8000;

signals:
    // The last command was answered and nothing waits.
    void sig_drained();

private:
    void pump();
    void answered(quint64 session, quint64 ticket);

    // Session of DeviceServer the queue belongs to.
    quint64 m_nSession = 0;
    // Taken by every command sent and by every reset: only the answer of the
    // command sent last, in the queue's session, releases the next one.
    quint64 m_nTicket = 0;
    bool m_bBusy = false;
    QList<Command> m_listWaiting;
};

#include "ptzcontrol.h"

#include "deviceserver.h"
#include "ptzcode.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

bool PtzControl::Command::is_stop() const
{
    return route == Route::ProductTest ? code == PtzCode::kStop : speed <= 0;
}

PtzControl::Axis PtzControl::Command::axis() const
{
    if (route == Route::ProductTest)
        return Axis::Pan;
    switch (code) {
    case PtzCode::kLeftUp:
    case PtzCode::kRightUp:
    case PtzCode::kLeftDown:
    case PtzCode::kRightDown:
        return Axis::Pan;
    case PtzCode::kFocusPlus:
    case PtzCode::kFocusMinus:
        return Axis::Focus;
    case PtzCode::kZoomPlus:
    case PtzCode::kZoomMinus:
        return Axis::Zoom;
    default:
        return Axis::Other;
    }
}

PtzControl::PtzControl(QObject* parent) : QObject(parent) {}

PtzControl::~PtzControl() = default;

PtzControl::Command PtzControl::stop_of(const Command& move, int speed)
{
    switch (move.axis()) {
    case Axis::Focus:
        return Command{Route::Control, PtzCode::kFocusPlus, 0};
    case Axis::Zoom:
        return Command{Route::Control, PtzCode::kZoomPlus, 0};
    case Axis::Pan:
        // The diagonals too: the camera ends them with the product-test stop.
        return Command{Route::ProductTest, PtzCode::kStop, speed};
    case Axis::Other:
        break;
    }
    return Command{Route::Control, move.code, 0};
}

void PtzControl::send(const Command& command)
{
    const quint64 session = DeviceServer::instance()->session_id();
    if (session != m_nSession) {
        // Another camera: nothing of the previous one may reach it, and its
        // answer still on the way must not hold this one up.
        reset();
        m_nSession = session;
    }
    const Axis axis = command.axis();
    // A waiting move of the same axis never went out: the newer command
    // replaces it, and a stop then has nothing more to stop than it already
    // would.
    for (int i = m_listWaiting.size() - 1; i >= 0; --i) {
        const Command& waiting = m_listWaiting.at(i);
        if (!waiting.is_stop() && waiting.axis() == axis)
            m_listWaiting.removeAt(i);
    }
    if (command.is_stop()) {
        // A stop of this axis still waits, with no move of it after it (they
        // were just removed): it will stop everything this one would.
        for (const Command& waiting : qAsConst(m_listWaiting)) {
            if (waiting.is_stop() && waiting.axis() == axis) {
                pump();
                return;
            }
        }
    }
    m_listWaiting.append(command);
    pump();
}

void PtzControl::reset()
{
    ++m_nTicket;
    m_bBusy = false;
    m_listWaiting.clear();
}

void PtzControl::pump()
{
    if (m_bBusy)
        return;
    if (m_listWaiting.isEmpty()) {
        emit sig_drained();
        return;
    }
    const Command command = m_listWaiting.takeFirst();
    m_bBusy = true;
    const quint64 session = m_nSession;
    const quint64 ticket = ++m_nTicket;
    QPointer<PtzControl> self(this);
    // Runs on the request's thread; the QPointer is only read on the main one.
    const CommandCallback callback = [self, session, ticket](int, QJsonObject) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, session, ticket] {
                if (self)
                    self->answered(session, ticket);
            },
            Qt::QueuedConnection);
    };
    QTimer::singleShot(kAnswerWaitMs, this, [this, session, ticket] {
        if (m_bBusy && ticket == m_nTicket) {
            qDebug() << "PTZ command unanswered; the next one goes out";
            answered(session, ticket);
        }
    });
    DeviceServer* server = DeviceServer::instance();
    if (command.route == Route::Control)
        server->ptz_control(command.code, command.speed, callback);
    else
        server->ptz_test(command.code, command.speed, callback);
}

void PtzControl::answered(quint64 session, quint64 ticket)
{
    if (session != m_nSession || ticket != m_nTicket || !m_bBusy)
        return; // an answer of an earlier camera or of a command given up on
    m_bBusy = false;
    if (DeviceServer::instance()->session_id() != m_nSession) {
        // The camera changed while the command was on its way: what waits
        // was meant for the previous one.
        m_listWaiting.clear();
    }
    pump();
}

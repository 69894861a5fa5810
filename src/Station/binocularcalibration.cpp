#include "binocularcalibration.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "loginsequence.h"
#include "public_translate.h"
#include "replyresult.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

BinocularCalibration::BinocularCalibration(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ResultLine>("ResultLine");
}

BinocularCalibration::~BinocularCalibration() = default;

void BinocularCalibration::set_timing(int settleMs, int intervalMs, int maxQueries)
{
    m_nSettleMs = settleMs;
    m_nIntervalMs = intervalMs;
    m_nMaxQueries = maxQueries;
}

bool BinocularCalibration::start()
{
    if (m_bRunning)
        return false; // the camera reboots into the first one
    DeviceServer* server = DeviceServer::instance();
    const PUBLIC_DeviceInfo device = server->device_info();
    if (device.ip.isEmpty())
        return false;
    m_target = LoginTarget();
    m_target.serialNo = device.serialNumber;
    m_target.deviceName = device.deviceName;
    m_target.ip = device.ip;
    m_target.httpPort = device.httpPort;
    m_target.user = device.user;
    m_target.password = device.password;
    m_nSession = server->session_id();
    ++m_nGeneration;
    m_bRunning = true;
    m_nQueries = 0;
    m_nRelogins = 0;
    m_bRelogged = false;
    emit sig_running(true);

    qDebug() << "Start Calibration ";
    // The camera reboots into its calibration as soon as it has answered: no
    // keep-alive may be under way then and declare it lost, so the heart
    // rests before the start goes out.
    server->stop_heart();
    server->binocular_adjust(LoginSequence::kAdjustStart,
                             on_main_thread([this](int status, const QJsonObject&) { on_start_reply(status); }));
    return true;
}

void BinocularCalibration::reset()
{
    ++m_nGeneration;
    if (!m_bRunning)
        return;
    m_bRunning = false;
    emit sig_running(false);
}

std::function<void(int, QJsonObject)> BinocularCalibration::on_main_thread(Handler handler)
{
    const quint64 generation = m_nGeneration;
    QPointer<BinocularCalibration> self(this);
    // Runs on the request's thread; the QPointer is only read on the main one.
    return [self, generation, handler = std::move(handler)](int status, QJsonObject reply) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, handler, status, reply] {
                if (!self || !self->still_current(generation))
                    return;
                handler(status, reply);
            },
            Qt::QueuedConnection);
    };
}

bool BinocularCalibration::still_current(quint64 generation)
{
    if (!m_bRunning || generation != m_nGeneration)
        return false; // ended or reset: nothing to do
    if (DeviceServer::instance()->session_id() == m_nSession)
        return true;
    // Another camera, or this one was lost: nothing more may be asked, and
    // nothing would answer.
    qDebug() << "calibration left behind: the session changed";
    finish(false);
    return false;
}

void BinocularCalibration::on_start_reply(int status)
{
    if (status != 0) {
        emit sig_adjust_status(false, 1);
        finish(true);
        return;
    }
    emit sig_result_line(ResultLine(T("Tips.StartCalibration"), ResultLine::Prompt));
    const quint64 generation = m_nGeneration;
    BlockingCall::run([] { return DeviceServer::instance()->reboot(); });
    if (!still_current(generation))
        return; // left while the reboot request was on its way
    QTimer::singleShot(m_nSettleMs, this, [this, generation] {
        if (!still_current(generation))
            return;
        emit sig_result_line(ResultLine(T("Tips.Calibrating"), ResultLine::Prompt));
        query();
    });
}

void BinocularCalibration::query()
{
    if (m_keepGoing && !m_keepGoing()) {
        finish(false);
        return;
    }
    ++m_nQueries;
    DeviceServer::instance()->binocular_adjust(
        LoginSequence::kAdjustQuery,
        on_main_thread([this](int status, const QJsonObject& reply) { on_query_reply(status, reply); }));
}

void BinocularCalibration::on_query_reply(int status, const QJsonObject& reply)
{
    if (status == 0) {
        emit sig_adjust_status(LoginSequence::adjust_state(reply) == LoginSequence::kAdjustCalibrated, 1);
        finish(true);
        return;
    }
    // A reply with a "Result" is the camera's "not yet". None at all: the
    // camera refused the session it forgot in the reboot, or is still down.
    if (!reply.contains(QStringLiteral("Result")) && !m_bRelogged) {
        relogin();
        return;
    }
    retry_later();
}

void BinocularCalibration::relogin()
{
    ++m_nRelogins;
    qDebug() << "calibration: the camera left its session, logging in again to" << m_target.ip;
    const quint64 generation = m_nGeneration;
    QPointer<BinocularCalibration> self(this);
    DeviceServer::instance()->login(m_target, [self, generation](int status, QJsonObject reply) {
        // The session this login made current, read before anything else can
        // replace it.
        const quint64 session = status == 0 ? DeviceServer::instance()->session_id() : 0;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, status, reply, session] {
                if (!self || generation != self->m_nGeneration || !self->m_bRunning)
                    return;
                if (status == 0) {
                    // The calibration goes on in the new session; its heart
                    // rests until the result, as before.
                    self->m_nSession = session;
                    DeviceServer::instance()->stop_heart();
                }
                if (ReplyResult::ok(status, reply)) {
                    self->m_bRelogged = true;
                    self->query();
                    return;
                }
                // Still booting, or refused: the next query tries again.
                self->retry_later();
            },
            Qt::QueuedConnection);
    });
}

void BinocularCalibration::retry_later()
{
    if (m_nQueries >= m_nMaxQueries) {
        qDebug() << "calibration: no result after" << m_nQueries << "queries";
        emit sig_result_line(ResultLine(T("Tips.CalibrationNoResult"), ResultLine::Fail));
        finish(true);
        return;
    }
    const quint64 generation = m_nGeneration;
    QTimer::singleShot(m_nIntervalMs, this, [this, generation] {
        if (still_current(generation))
            query();
    });
}

void BinocularCalibration::finish(bool restartHeart)
{
    ++m_nGeneration;
    m_bRunning = false;
    // The operator stays with the camera: it is watched again.
    if (restartHeart)
        DeviceServer::instance()->start_heart();
    emit sig_running(false);
}

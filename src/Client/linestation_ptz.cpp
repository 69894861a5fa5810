// The PTZ panel: moves while a button is held, focus and zoom, presets, lens
// correction and the binocular calibration.
#include "linestation.h"
#include "ui_linestation.h"

#include "blockingcall.h"
#include "deviceserver.h"
#include "loginsequence.h"
#include "ptzcode.h"
#include "public_translate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

constexpr int kRebootSettleMs = 5000;
constexpr int kCalibrationRetryMs = 3000;
} // namespace

void LineStation::init_ptz_panel()
{
    const auto speed = [this] { return ui->horizontalSlider_speed->value(); };
    // Straight moves are product-test moves, stopped by the product-test stop.
    const QList<QPair<QPushButton*, int>> moves{{ui->btn_up, PtzCode::kUp},
                                                {ui->btn_down, PtzCode::kDown},
                                                {ui->btn_left, PtzCode::kLeft},
                                                {ui->btn_right, PtzCode::kRight}};
    for (const auto& move : moves) {
        const int command = move.second;
        connect(move.first, &QPushButton::pressed, this, [this, command] { ptz_move(command); });
        connect(move.first, &QPushButton::released, this, [this] { ptz_move(PtzCode::kStop); });
    }
    // Diagonals go through PTZ control but stop like the straight moves.
    const QList<QPair<QPushButton*, int>> diagonals{{ui->btn_left_up, PtzCode::kLeftUp},
                                                    {ui->btn_right_up, PtzCode::kRightUp},
                                                    {ui->btn_left_down, PtzCode::kLeftDown},
                                                    {ui->btn_right_down, PtzCode::kRightDown}};
    for (const auto& diagonal : diagonals) {
        const int command = diagonal.second;
        connect(diagonal.first, &QPushButton::pressed, this, [this, command, speed] { ptz_control(command, speed()); });
        connect(diagonal.first, &QPushButton::released, this, [this] { ptz_move(PtzCode::kStop); });
    }
    // Focus and zoom stop with their "plus" command at speed 0.
    const QList<QPair<QPushButton*, QPair<int, int>>> lens{
        {ui->btn_focus_plus, {PtzCode::kFocusPlus, PtzCode::kFocusPlus}},
        {ui->btn_focus_minus, {PtzCode::kFocusMinus, PtzCode::kFocusPlus}},
        {ui->btn_zoom_plus, {PtzCode::kZoomPlus, PtzCode::kZoomPlus}},
        {ui->btn_zoom_minus, {PtzCode::kZoomMinus, PtzCode::kZoomPlus}}};
    for (const auto& button : lens) {
        const int command = button.second.first;
        const int stop = button.second.second;
        connect(button.first, &QPushButton::pressed, this, [this, command, speed] { ptz_control(command, speed()); });
        connect(button.first, &QPushButton::released, this, [this, stop] { ptz_control(stop, 0); });
    }
    connect(ui->horizontalSlider_speed, &QSlider::valueChanged, this,
            [this](int value) { ui->label_speed_text->setText(QString::number(value)); });

    connect(ui->btn_preset_set, &QPushButton::clicked, this, [this] {
        if (m_bManualTest)
            DeviceServer::instance()->preset_set(ui->comboBox_preset->currentData().toInt(), CommandCallback());
    });
    connect(ui->btn_preset_call, &QPushButton::clicked, this,
            [this] { slot_preset_call(ui->comboBox_preset->currentData().toInt()); });
    const QList<QPair<QPushButton*, int>> fixed{{ui->btn_call_preset_111, 111},
                                                {ui->btn_call_preset_222, 222},
                                                {ui->btn_call_preset_250, 250},
                                                {ui->btn_call_preset_251, 251}};
    for (const auto& preset : fixed) {
        const int number = preset.second;
        connect(preset.first, &QPushButton::clicked, this, [this, number] { slot_preset_call(number); });
    }
    connect(this, &LineStation::sig_preset_call, this, &LineStation::slot_preset_call, Qt::QueuedConnection);
    connect(ui->btn_lens_correct, &QPushButton::clicked, this, [this] {
        if (m_bManualTest)
            DeviceServer::instance()->auto_lens_correction(CommandCallback());
    });
    connect(ui->btn_binocular_adjust, &QPushButton::clicked, this, &LineStation::slot_click_binocular_adjust);
    connect(this, &LineStation::sig_get_adjuststatus, this, &LineStation::slot_get_adjuststatus, Qt::QueuedConnection);
    connect(m_pLogin, &LoginSequence::sig_get_adjuststatus, this, &LineStation::slot_get_adjuststatus);
}

void LineStation::ptz_move(int command)
{
    ptz_send(false, command, ui->horizontalSlider_speed->value());
}

void LineStation::ptz_control(int command, int speed)
{
    ptz_send(true, command, speed);
}

void LineStation::ptz_send(bool control, int command, int speed)
{
    if (!m_bManualTest)
        return;
    // Each command travels on a thread of its own: a quick tap's stop could
    // reach the camera before its move and leave it turning. The next command
    // goes out once the camera has answered the one before; only the latest
    // waiting one counts.
    if (m_bPtzBusy) {
        m_ptzPending = PtzCommand{control, command, speed};
        return;
    }
    m_bPtzBusy = true;
    const quint64 generation = m_nPtzGeneration;
    QPointer<LineStation> window(this);
    const auto answered = [window, generation](int, QJsonObject) {
        QMetaObject::invokeMethod(
            qApp,
            [window, generation] {
                if (window)
                    window->ptz_answered(generation);
            },
            Qt::QueuedConnection);
    };
    if (control)
        DeviceServer::instance()->ptz_control(command, speed, answered);
    else
        DeviceServer::instance()->ptz_test(command, speed, answered);
}

void LineStation::ptz_answered(quint64 generation)
{
    if (generation != m_nPtzGeneration)
        return;
    m_bPtzBusy = false;
    const PtzCommand next = m_ptzPending;
    m_ptzPending = PtzCommand();
    if (next.command >= 0)
        ptz_send(next.control, next.command, next.speed);
}

void LineStation::reset_ptz()
{
    // Answers of the camera left behind no longer hold anything up, and a
    // calibration query loop of it ends.
    ++m_nPtzGeneration;
    m_bPtzBusy = false;
    m_ptzPending = PtzCommand();
}

void LineStation::slot_preset_call(int preset)
{
    if (m_bManualTest)
        DeviceServer::instance()->preset_call(preset, CommandCallback());
}

void LineStation::slot_click_binocular_adjust()
{
    if (!m_bManualTest)
        return;
    qDebug() << "Start Calibration ";
    const quint64 generation = m_nPtzGeneration;
    QPointer<LineStation> window(this);
    DeviceServer::instance()->binocular_adjust(
        LoginSequence::kAdjustStart, [window, generation](int status, QJsonObject) {
            QMetaObject::invokeMethod(
                qApp,
                [window, generation, status] {
                    if (!window || generation != window->m_nPtzGeneration)
                        return;
                    if (status != 0) {
                        window->slot_get_adjuststatus(false, 1);
                        return;
                    }
                    window->slot_set_list_info(T("Tips.StartCalibration"), QColor(0, 0, 0));
                    DeviceServer* server = DeviceServer::instance();
                    // The camera reboots into its calibration: no keep-alive
                    // may declare it lost meanwhile.
                    server->stop_heart();
                    BlockingCall::run([] { return DeviceServer::instance()->reboot(); });
                    QTimer::singleShot(kRebootSettleMs, window, [window, generation] {
                        if (!window || generation != window->m_nPtzGeneration)
                            return;
                        window->slot_set_list_info(T("Tips.Calibrating"), QColor(0, 0, 0));
                        window->query_calibration(generation);
                    });
                },
                Qt::QueuedConnection);
        });
}

void LineStation::query_calibration(quint64 generation)
{
    // Asked again every 3 s until the camera answers, as long as the
    // operator stays with it.
    if (!m_bManualTest || generation != m_nPtzGeneration)
        return;
    QPointer<LineStation> window(this);
    DeviceServer::instance()->binocular_adjust(LoginSequence::kAdjustQuery, [window, generation](int status,
                                                                                                 QJsonObject reply) {
        QMetaObject::invokeMethod(
            qApp,
            [window, generation, status, reply] {
                if (!window || generation != window->m_nPtzGeneration)
                    return;
                if (status != 0) {
                    QTimer::singleShot(kCalibrationRetryMs, window,
                                       [window, generation] { window->query_calibration(generation); });
                    return;
                }
                window->slot_get_adjuststatus(LoginSequence::adjust_state(reply) == LoginSequence::kAdjustCalibrated,
                                              1);
                DeviceServer::instance()->start_heart();
            },
            Qt::QueuedConnection);
    });
}

void LineStation::slot_get_adjuststatus(bool ok, int mode)
{
    static const char* const states[] = {"Tips.NotCalibration", "Tips.Calibrated", "Tips.CalibrationFailed",
                                         "Tips.CalibrationOK"};
    const int index = (ok ? 1 : 0) + 2 * (mode == 0 ? 0 : 1);
    const QString state = T(states[index]);
    const QString text = mode == 0 ? T("Tips.CalibrationState") + QStringLiteral(" : ") + state : state;
    // Calibrated lenses read as a pass; anything else needs the operator's eye.
    slot_set_list_info(text, ok ? color_of(ResultLine::Pass) : QColor(255, 0, 0));
}

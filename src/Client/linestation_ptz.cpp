// The PTZ panel: moves while a button is held, focus and zoom, presets, lens
// correction and the binocular calibration. A view of PtzControl and
// BinocularCalibration.
#include "linestation.h"
#include "ui_linestation.h"

#include "binocularcalibration.h"
#include "deviceserver.h"
#include "loginsequence.h"
#include "ptzcode.h"
#include "ptzcontrol.h"
#include "public_translate.h"

#include <QDebug>

namespace {
// Looks up a translation key given as a Latin-1 literal.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

// Creates the PTZ and calibration helpers and wires every control of the panel. The keep-going
// predicate reads m_bManualTest each time it is called, not once at setup.
void LineStation::init_ptz_panel()
{
    m_pPtz = new PtzControl(this);
    m_pCalibration = new BinocularCalibration(this);
    m_pCalibration->set_keep_going([this] { return m_bManualTest; });

    using Command = PtzControl::Command;
    using Route = PtzControl::Route;
    // The slider is read at each press and each release, so a speed change while a button is held
    // also applies to that button's stop command.
    const auto speed = [this] { return ui->horizontalSlider_speed->value(); };
    // Straight moves are product-test moves, the diagonals, focus and zoom go
    // through PTZ control; each stops the way PtzControl::stop_of says.
    const QList<QPair<QPushButton*, Command>> controls{{ui->btn_up, {Route::ProductTest, PtzCode::kUp, 0}},
                                                       {ui->btn_down, {Route::ProductTest, PtzCode::kDown, 0}},
                                                       {ui->btn_left, {Route::ProductTest, PtzCode::kLeft, 0}},
                                                       {ui->btn_right, {Route::ProductTest, PtzCode::kRight, 0}},
                                                       {ui->btn_left_up, {Route::Control, PtzCode::kLeftUp, 0}},
                                                       {ui->btn_right_up, {Route::Control, PtzCode::kRightUp, 0}},
                                                       {ui->btn_left_down, {Route::Control, PtzCode::kLeftDown, 0}},
                                                       {ui->btn_right_down, {Route::Control, PtzCode::kRightDown, 0}},
                                                       {ui->btn_focus_plus, {Route::Control, PtzCode::kFocusPlus, 0}},
                                                       {ui->btn_focus_minus, {Route::Control, PtzCode::kFocusMinus, 0}},
                                                       {ui->btn_zoom_plus, {Route::Control, PtzCode::kZoomPlus, 0}},
                                                       {ui->btn_zoom_minus, {Route::Control, PtzCode::kZoomMinus, 0}}};
    // Each button sends its command on press and, on release, the stop that PtzControl::stop_of
    // derives from the same command. Both are ignored outside manual test.
    for (const auto& control : controls) {
        const Command move = control.second;
        connect(control.first, &QPushButton::pressed, this, [this, move, speed] {
            if (!m_bManualTest)
                return;
            // The speed is set on a copy, because the captured command is const and shared by
            // every later press.
            Command command = move;
            command.speed = speed();
            m_pPtz->send(command);
        });
        connect(control.first, &QPushButton::released, this, [this, move, speed] {
            if (m_bManualTest)
                m_pPtz->send(PtzControl::stop_of(move, speed()));
        });
    }
    // The label mirrors the slider's value.
    connect(ui->horizontalSlider_speed, &QSlider::valueChanged, this,
            [this](int value) { ui->label_speed_text->setText(QString::number(value)); });

    // The preset number comes from the combo box item's data, not from its text. The command is
    // sent with an empty CommandCallback.
    connect(ui->btn_preset_set, &QPushButton::clicked, this, [this] {
        if (m_bManualTest)
            DeviceServer::instance()->preset_set(ui->comboBox_preset->currentData().toInt(), CommandCallback());
    });
    // Goes through slot_preset_call, so the manual-test check applies here as well.
    connect(ui->btn_preset_call, &QPushButton::clicked, this,
            [this] { slot_preset_call(ui->comboBox_preset->currentData().toInt()); });
    // Each button calls the fixed preset number it is paired with, again through slot_preset_call.
    const QList<QPair<QPushButton*, int>> fixed{{ui->btn_call_preset_111, 111},
                                                {ui->btn_call_preset_222, 222},
                                                {ui->btn_call_preset_250, 250},
                                                {ui->btn_call_preset_251, 251}};
    for (const auto& preset : fixed) {
        const int number = preset.second;
        connect(preset.first, &QPushButton::clicked, this, [this, number] { slot_preset_call(number); });
    }
    // Queued, so an emitted sig_preset_call runs later, in this object's thread, instead of inside
    // the emitter.
    connect(this, &LineStation::sig_preset_call, this, &LineStation::slot_preset_call, Qt::QueuedConnection);
    connect(ui->btn_lens_correct, &QPushButton::clicked, this, [this] {
        if (m_bManualTest)
            DeviceServer::instance()->auto_lens_correction(CommandCallback());
    });

    connect(ui->btn_binocular_adjust, &QPushButton::clicked, this, &LineStation::slot_click_binocular_adjust);
    // Queued like sig_preset_call. The login sequence and the calibration report to the same slot
    // directly.
    connect(this, &LineStation::sig_get_adjuststatus, this, &LineStation::slot_get_adjuststatus, Qt::QueuedConnection);
    connect(m_pLogin, &LoginSequence::sig_get_adjuststatus, this, &LineStation::slot_get_adjuststatus);
    connect(m_pCalibration, &BinocularCalibration::sig_adjust_status, this, &LineStation::slot_get_adjuststatus);
    connect(m_pCalibration, &BinocularCalibration::sig_result_line, this,
            [this](const ResultLine& line) { slot_set_list_info(line.text, color_of(line.color)); });
    // One calibration at a time: a second click would start another while
    // the camera reboots into the first.
    connect(m_pCalibration, &BinocularCalibration::sig_running, this, [this](bool running) {
        // The button is enabled only when no calibration is running, manual test is on, and the
        // sub type contains "binocular". This is the same sub type rule that slot_login_succ
        // applies.
        ui->btn_binocular_adjust->setEnabled(!running && m_bManualTest &&
                                             m_pLogin->sub_type().contains(QLatin1String("binocular")));
    });
}

// Moves at the slider's current speed, only in manual test.
void LineStation::ptz_move(int command)
{
    if (m_bManualTest)
        m_pPtz->move(command, ui->horizontalSlider_speed->value());
}

// The null checks let this run before init_ptz_panel has created the helpers.
void LineStation::reset_ptz()
{
    if (m_pPtz)
        m_pPtz->reset();
    if (m_pCalibration)
        m_pCalibration->reset();
}

void LineStation::slot_preset_call(int preset)
{
    if (m_bManualTest)
        DeviceServer::instance()->preset_call(preset, CommandCallback());
}

// Only in manual test. While the calibration runs, its sig_running signal keeps the button
// disabled.
void LineStation::slot_click_binocular_adjust()
{
    if (m_bManualTest)
        m_pCalibration->start();
}

void LineStation::slot_get_adjuststatus(bool ok, int mode)
{
    static const char* const states[] = {"Tips.NotCalibration", "Tips.Calibrated", "Tips.CalibrationFailed",
                                         "Tips.CalibrationOK"};
    // The index adds 1 for ok and 2 for any nonzero mode. For example, ok with mode 0 gives 1
    // (Calibrated), a failure with mode 2 gives 2 (CalibrationFailed), and ok with mode 2 gives 3
    // (CalibrationOK).
    const int index = (ok ? 1 : 0) + 2 * (mode == 0 ? 0 : 1);
    const QString state = T(states[index]);
    // Only mode 0 is shown as "calibration state : state". The other modes show the state alone.
    const QString text = mode == 0 ? T("Tips.CalibrationState") + QStringLiteral(" : ") + state : state;
    // Calibrated lenses read as a pass; anything else needs the operator's eye.
    slot_set_list_info(text, ok ? color_of(ResultLine::Pass) : QColor(255, 0, 0));
}

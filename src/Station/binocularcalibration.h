#pragma once

#include "logintarget.h"
#include "resultline.h"

#include <QObject>

#include <functional>

// The lens calibration of a two-lens ("binocular") camera: the start
// command, the reboot the camera calibrates in, a settle time, then state
// queries until the camera tells the result. One runs at a time; the
// keep-alive rests meanwhile, since the camera is away while it reboots.
//
// The camera forgets its session in that reboot: the first query it refuses
// (no answer) logs in again with the same camera's address and credentials,
// once, and the queries go on. They are bounded in number; a camera that
// never tells its result ends the calibration with a failure line.
//
// Each calibration belongs to one session of DeviceServer (its own re-login
// moves it along): another camera or reset() ends it, and late answers do
// nothing. Lives on the application's main thread.
class BinocularCalibration : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRebootSettleMs = 5000;
    static constexpr int kQueryIntervalMs = 3000;
    // 20 queries 3 s apart: a minute after the settle, about four times what a
    // calibration takes.
    static constexpr int kMaxQueries = 20;

    explicit BinocularCalibration(QObject* parent = nullptr);
    ~BinocularCalibration() override;

    // Asked before every query: false ends the loop without a line (the
    // operator has left the camera). Unset: always true.
    void set_keep_going(std::function<bool()> keepGoing) { m_keepGoing = std::move(keepGoing); }
    // Tests shorten the waits and the bound.
    void set_timing(int settleMs, int intervalMs, int maxQueries);

    // Starts a calibration of the logged-in camera; false (nothing sent) while
    // one runs or without a logged-in camera.
    bool start();
    // Ends a calibration without a line; its answers still on the way do nothing.
    void reset();

    bool running() const { return m_bRunning; }
    int queries() const { return m_nQueries; }
    int relogins() const { return m_nRelogins; }

signals:
    void sig_running(bool running);
    // "Tips.StartCalibration", "Tips.Calibrating", and the red line of a
    // camera that never told its result.
    void sig_result_line(ResultLine line);
    // The outcome in the window's terms: (calibrated, mode 1); a refused start
    // is (false, 1).
    void sig_adjust_status(bool ok, int mode);

private:
    using Handler = std::function<void(int status, const QJsonObject& reply)>;
    // A command callback that runs the handler on the main thread, only while
    // this calibration still runs in its session.
    std::function<void(int, QJsonObject)> on_main_thread(Handler handler);
    // Whether the calibration of generation still runs in its session; one
    // whose session has gone (another camera, the camera lost) ends here.
    bool still_current(quint64 generation);
    void on_start_reply(int status);
    void query();
    void on_query_reply(int status, const QJsonObject& reply);
    void relogin();
    void retry_later();
    void finish(bool restartHeart);

    std::function<bool()> m_keepGoing;
    int m_nSettleMs = kRebootSettleMs;
    int m_nIntervalMs = kQueryIntervalMs;
    int m_nMaxQueries = kMaxQueries;

    bool m_bRunning = false;
    // Taken by every start and reset: answers of another calibration are dropped.
    quint64 m_nGeneration = 0;
    quint64 m_nSession = 0;
    LoginTarget m_target; // the camera being calibrated, for the re-login
    int m_nQueries = 0;
    int m_nRelogins = 0;
    bool m_bRelogged = false;
};

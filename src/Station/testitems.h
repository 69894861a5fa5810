#pragma once

#include "commandcallback.h"
#include "resultline.h"
#include "testrecord.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class StationWait;

// The factory tests of the logged-in camera. Each item writes its prompt at
// once, sends its command and writes its verdict when the camera answers;
// buttons, keys, the key pad, the automatic run and the command line all
// start them here. Lives on the GUI thread (or the command line's main
// thread); command callbacks are brought back to it before anything is
// written. Whoever owns it releases DeviceServer first, which waits for every
// callback, so none can outlive it.
class TestItems : public QObject
{
    Q_OBJECT
public:
    enum class Question
    {
        Restore,  // "Tips.RestoreTips"
        FormatSD, // "TestItems.FormatSDTip"
    };
    // Asks the operator (message box, command-line flag, test script); true: go on.
    using ConfirmHook = std::function<bool(Question question, const QString& text)>;
    // The PC's view of a Wi-Fi network: quality 0..100 or a negative code.
    using WifiProbe = std::function<int(const QByteArray& ssid)>;
    // Prints one label; the print result code.
    using LabelPrinter =
        std::function<int(const QString& sn, const QString& qrText, const QString& iccid, const QString& mac)>;

    explicit TestItems(QObject* parent = nullptr);

    void set_confirm_hook(ConfirmHook hook) { m_confirm = std::move(hook); }
    void set_wifi_probe(WifiProbe probe) { m_wifiProbe = std::move(probe); }
    void set_label_printer(LabelPrinter printer) { m_labelPrinter = std::move(printer); }
    // The station's shared wait, so a stop request also ends the listening wait.
    void set_wait(StationWait* wait) { m_pWait = wait; }

    // The camera the verdicts belong to, from its login; clears what the
    // previous camera left (disk list, pipeline error, countdown).
    void set_device(const QString& serialNumber, const QString& mac, const QString& subType);
    void set_ccid(const QString& ccid) { m_strCCID = ccid; }
    QString ccid() const { return m_strCCID; }
    void set_p2p_url(const QString& url) { m_strP2PUrl = url; }
    void set_disk_list(const QList<int>& disks) { m_listDiskNo = disks; }
    // Video parameters read at login, sent back when the revert countdown ends.
    void set_saved_video_para(int channel, const QJsonObject& para);
    void set_ptz_speed(int speed) { m_nPtzSpeed = speed; }

    QString pipeline_error() const { return m_strPipelineError; }
    void clear_pipeline_error() { m_strPipelineError.clear(); }
    int revert_countdown() const { return m_nRevertCountdown; }

    void test_fill_light();
    void test_alarm_light();
    void test_ircut_day();
    void test_ircut_night();
    void test_loudspeaker();
    // Listening: the window's stream worker plays the camera's sound for
    // kListenMs; the second prompt follows after that wait.
    void test_mic();
    void test_wifi_signal();
    void test_4g5g();
    void test_ptz();
    void test_print();
    void test_restore(bool ask);
    // Restores the camera's settings but keeps its network: no question asked.
    void test_restore_simple();
    void format_sd();
    void sync_time();
    // The live video's verdict for a channel (the window's stream workers).
    void video_verdict(bool ok, int channel);

    // Wi-Fi quality (0..100) as dBm: the integer part of q * 0.8 - 110.
    static int quality_to_dbm(int quality);
    // The result line of a Wi-Fi quality or probe code.
    static ResultLine wifi_line(int quality);
    // The result line of an LTE query reply (status as the command reports it).
    static ResultLine lte_line(int status, const QJsonObject& reply);

    static constexpr int kRevertSeconds = 5;
    static constexpr int kListenMs = 4000;
    static constexpr int kPtzTestCommand = 6;

signals:
    void sig_result_line(ResultLine line);
    void sig_record(TestRecord record);
    // The window's stream worker 1 plays the camera's sound now.
    void sig_send_audio();
    void sig_format_sd_busy(bool busy);
    // The 4G/5G test read another SIM card than the login did.
    void sig_ccid_changed(QString ccid);

private:
    // Sends with a callback that runs on this object's thread, and only
    // while the session it was sent in is still the current one.
    using Handler = std::function<void(int status, const QJsonObject& reply)>;
    CommandCallback on_this_thread(Handler handler);
    void common_item(const QString& item, const char* promptKey, const char* nameKey,
                     const std::function<void(CommandCallback)>& send, bool revert);
    void write(const QString& item, const QString& text, ResultLine::Color color, const char* verdict = nullptr,
               const QString& value = QString());
    TestRecord record_of(const QString& item, const char* verdict, const QString& value, const QString& text) const;
    CommandCallback restore_verdict(const QString& item);
    // Asks the operator; false for no, and when the camera asked about is no
    // longer the logged-in one by the time of the answer.
    bool confirm(Question question, const QString& text, const QString& item);
    void restart_revert_countdown();
    void revert_tick();
    void print_with(const QString& qrText, bool retried);
    static QString qr_text_of(const QString& p2pUrl);

    ConfirmHook m_confirm;
    WifiProbe m_wifiProbe;
    LabelPrinter m_labelPrinter;

    QString m_strSerialNumber;
    QString m_strMacAddress;
    QString m_strSubType;
    QString m_strCCID;
    QString m_strP2PUrl;
    QList<int> m_listDiskNo;
    QString m_strPipelineError;
    QJsonObject m_jsonVideoPara[2];
    int m_nPtzSpeed = 5;
    int m_nRevertCountdown = 0;
    QTimer* m_timerRevert = nullptr;
    StationWait* m_pWait = nullptr;
};

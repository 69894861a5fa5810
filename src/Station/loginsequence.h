#pragma once

#include "public_searchdeviceinfo.h"
#include "resultline.h"
#include "testrecord.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class StationWait;
class TestItems;

// Logging in to the camera the operator chose and reading what the
// information panel shows: software version, SD capacity, P2P address, CCID,
// IMEI, light mode and control, serial number. Each login has its number;
// replies of an earlier login (the operator chose another camera, or the
// camera went away) are dropped. Lives on the GUI thread or the command
// line's main thread; every reply is brought back to it.
class LoginSequence : public QObject
{
    Q_OBJECT
public:
    enum class Field
    {
        Version,
        SdCapacity,
        LightMode,
        LightControl,
        SerialNumber,
        Ccid,
        Imei,
        P2PUrl,
    };
    Q_ENUM(Field)

    // What the panel shows, as text.
    struct Panel
    {
        QString version;
        QString sdCapacity; // "30436(MB)"
        QString lightMode;  // translated
        QString lightControl;
        QString serialNumber;
        QString ccid;
        QString imei;
        QString p2pUrl;
    };

    // items: the test items that take the camera's identity, CCID, P2P
    // address, SD disks and saved video parameters; may be null.
    explicit LoginSequence(TestItems* items, QObject* parent = nullptr);
    ~LoginSequence() override;

    // Forgets the camera and the panel, and drops every reply still to come.
    void clear();
    // Sends the login for a listed camera: the record's user, or the
    // default account when it has none. Writes "IP : address", then either
    // the failure line or the serial-number line followed by sig_login_succ.
    void login(const PUBLIC_SearchDeviceInfo& record);
    // Sends the five information queries and waits until all have answered,
    // at most kInfoWaitMs. False when the login was left meanwhile (another
    // login, clear()).
    bool query_information();

    bool logged_in() const { return m_bLoggedIn; }
    // The last login's transport status and the camera's "Result" code.
    int login_status() const { return m_nLoginStatus; }
    int login_result() const { return m_nLoginResult; }
    // Changes with every login and clear(): whoever waited can tell whether
    // the login it waited for is still the current one.
    quint64 login_number() const { return m_nLoginSeq; }
    bool querying() const { return m_bQuerying; }
    int pending_info() const { return m_nPendingInfo; }
    const PUBLIC_SearchDeviceInfo& record() const { return m_record; }
    QString serial_number() const { return m_panel.serialNumber; }
    QString mac_address() const { return m_record.macAddress; }
    QString sub_type() const { return m_record.subType; }
    const Panel& panel() const { return m_panel; }
    QString field(Field field) const;
    const QList<int>& disk_list() const { return m_listDiskNo; }
    const QJsonObject& video_para() const { return m_jsonVideoPara; }

    // A serial number that is empty or begins with "0000" was never written.
    static bool serial_abnormal(const QString& serial);
    // "30436(MB)" from an SD information reply's disks; empty on failure.
    static QString sd_capacity_text(int status, const QJsonObject& reply, QList<int>* disks);
    // The translated light mode ("Public." + type in upper case) and control
    // (0 close, 1 manual, 2 auto); empty when the reply names none.
    static QString light_mode_text(const QString& lightType);
    static QString light_control_text(int control);

    // The calibration state of a two-lens model, from a binocular query reply.
    static int adjust_state(const QJsonObject& reply);
    static constexpr int kAdjustQuery = 0;
    static constexpr int kAdjustStart = 1;
    static constexpr int kAdjustCalibrated = 3;

    static constexpr int kInfoQueries = 5;
    static constexpr int kInfoWaitMs = 6000;

signals:
    void sig_result_line(ResultLine line);
    void sig_record(TestRecord record);
    void sig_panel_field(LoginSequence::Field field, QString text);
    void sig_login_succ();
    // A two-lens model's calibration state at login (mode 0).
    void sig_get_adjuststatus(bool ok, int mode);
    // The failure line's text, for the pipeline's status cell.
    void sig_login_failed(QString text);

private:
    using Handler = std::function<void(int status, const QJsonObject& reply)>;
    // A command callback that runs the handler on this object's thread, and
    // only while the login it was sent for is still the current one.
    std::function<void(int, QJsonObject)> on_this_thread(Handler handler);
    void on_login_reply(int status, const QJsonObject& reply);
    void set_field(Field field, const QString& text);
    void info_arrived();
    void write(const QString& item, const QString& text, ResultLine::Color color, const char* verdict = nullptr,
               const QString& value = QString());

    TestItems* m_pItems;
    StationWait* m_pInfoWait;
    quint64 m_nLoginSeq = 0;
    bool m_bLoggedIn = false;
    int m_nLoginStatus = 0;
    int m_nLoginResult = 0;
    bool m_bQuerying = false;
    int m_nPendingInfo = 0;
    PUBLIC_SearchDeviceInfo m_record;
    Panel m_panel;
    QList<int> m_listDiskNo;
    QJsonObject m_jsonVideoPara;
};

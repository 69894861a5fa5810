// Logging in to the camera the operator double-clicks.
#include "linestation.h"
#include "ui_linestation.h"

#include "deviceserver.h"
#include "public_translate.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

namespace {
constexpr int kLoginGuardMs = 3000;
}

void LineStation::slot_table_search_dbclicked(int row, int /*column*/)
{
    if (m_bExecuting || m_bLogining)
        return;
    m_bLogining = true;
    ui->tableWidget_searchdevice->setEnabled(false);
    QTimer::singleShot(kLoginGuardMs, this, [this] {
        m_bLogining = false;
        ui->tableWidget_searchdevice->setEnabled(true);
    });

    const QTableWidgetItem* cell = ui->tableWidget_searchdevice->item(row, 1);
    if (!cell || !m_mapDevice.contains(cell->text()))
        return;
    const PUBLIC_SearchDeviceInfo info = m_mapDevice.value(cell->text());

    m_strSerialNumber.clear();
    m_strMacAddress.clear();
    m_strSubType.clear();
    m_bLoggedIn = false;
    ui->listWidget_autotestitem->clear();
    close_realtime();

    slot_set_list_info(QStringLiteral("IP : ") + info.localIp, Qt::black);
    LoginTarget target;
    target.serialNo = info.serialNo;
    target.deviceName = info.deviceName;
    target.ip = info.localIp;
    target.deviceType = info.deviceType;
    target.subType = info.subType;
    target.httpPort = info.httpPort;
    target.user = info.user.isEmpty() ? QString::fromLatin1(DeviceServer::kDefaultUser) : info.user;
    target.password = info.user.isEmpty() ? QString::fromLatin1(DeviceServer::kDefaultPassword) : info.password;

    // The callback runs on a request thread. It only posts to the window:
    // the window releases DeviceServer, which waits for every callback,
    // before it goes, so the pointer is good for as long as one can run.
    const quint64 seq = ++m_nLoginSeq;
    LineStation* window = this;
    DeviceServer::instance()->login(target, [window, seq, info](int status, QJsonObject reply) {
        QMetaObject::invokeMethod(
            window, [window, seq, info, status, reply] { window->on_login_reply(seq, info, status, reply); },
            Qt::QueuedConnection);
    });
}

void LineStation::on_login_reply(quint64 seq, const PUBLIC_SearchDeviceInfo& info, int status, const QJsonObject& reply)
{
    if (seq != m_nLoginSeq) {
        qDebug() << "login reply of" << info.localIp << "came after a later double-click; dropped";
        return;
    }
    const QString prefix = QStringLiteral("[") + info.localIp + QStringLiteral("] ");
    if (status != 0) {
        slot_set_list_info(prefix + PUBLIC_Translate(QStringLiteral("Tips.ConnectFailed")), QColor(255, 0, 0));
        return;
    }
    if (reply.value(QStringLiteral("Result")).toInt(0) != 0) {
        slot_set_list_info(prefix + PUBLIC_Translate(QStringLiteral("Tips.LoginTips")), QColor(255, 0, 0));
        return;
    }
    m_strSubType = info.subType;
    m_strMacAddress = info.macAddress;
    m_strSerialNumber = reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("SerialNumber")).toString();
    emit sig_login_succ();
}

void LineStation::slot_device_offline()
{
    // Only the camera the window shows: a loss reported while another
    // camera's login runs belongs to the camera left behind.
    if (!m_bLoggedIn)
        return;
    qDebug() << "device offline:" << m_strSerialNumber;
    slot_set_list_info(PUBLIC_Translate(QStringLiteral("Hint.DeviceOffline")), QColor(255, 0, 0));
    close_realtime();
    m_bLoggedIn = false;
    m_strSerialNumber.clear();
    m_strMacAddress.clear();
    m_strSubType.clear();
}

void LineStation::slot_login_succ()
{
    ui->widget_video_play_2->setVisible(m_strSubType.contains(QLatin1String("gundome")));
    if (m_strSerialNumber.isEmpty())
        return;
    m_bLoggedIn = true;
    open_realtime();
}

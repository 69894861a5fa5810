// Logging in to the camera the operator double-clicks.
#include "linestation.h"
#include "ui_linestation.h"

#include "deviceserver.h"
#include "public_translate.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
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
    emit sig_close_realtime_by_thread();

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

    // The callback runs on a worker thread; the window may be gone by then.
    QPointer<LineStation> self(this);
    DeviceServer::instance()->login(target, [self, info](int status, QJsonObject reply) {
        if (!self)
            return;
        const QString prefix = QStringLiteral("[") + info.localIp + QStringLiteral("] ");
        if (status != 0) {
            emit self->sig_set_list_info(prefix + PUBLIC_Translate(QStringLiteral("Tips.ConnectFailed")),
                                         QColor(255, 0, 0));
            return;
        }
        if (reply.value(QStringLiteral("Result")).toInt(0) != 0) {
            emit self->sig_set_list_info(prefix + PUBLIC_Translate(QStringLiteral("Tips.LoginTips")),
                                         QColor(255, 0, 0));
            return;
        }
        const QString serial =
            reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("SerialNumber")).toString();
        QMetaObject::invokeMethod(self, [self, info, serial] {
            if (!self)
                return;
            self->m_strSubType = info.subType;
            self->m_strMacAddress = info.macAddress;
            self->m_strSerialNumber = serial;
            emit self->sig_login_succ();
        });
    });
}

void LineStation::slot_login_succ()
{
    ui->widget_video_play_2->setVisible(m_strSubType.contains(QLatin1String("gundome")));
    if (m_strSerialNumber.isEmpty())
        return;
    m_bLoggedIn = true;
    open_realtime();
}

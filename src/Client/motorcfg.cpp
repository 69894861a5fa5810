/*
 * A small dialog that sets the two maximum step counts of the camera's PTZ motors, for X and Y,
 * each starting at 0. Confirm is the default button and leads to accept(), which sends both values
 * and the stored reply callback to DeviceServer and then closes. WA_DeleteOnClose deletes the
 * dialog once it is closed.
 */
#include "motorcfg.h"
#include "ui_motorcfg.h"

#include "deviceserver.h"
#include "public_translate.h"

#include <QIntValidator>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

MotorCfg::MotorCfg(QWidget* parent, CommandCallback onReply)
    : QDialog(parent), ui(new Ui::MotorCfg), m_onReply(std::move(onReply))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(T("MotorCfg.MotorCfg"));
    ui->label_x_max_step->setText(T("MotorCfg.XMaxStep"));
    ui->label_y_max_step->setText(T("MotorCfg.YMaxStep"));
    ui->lineEdit_x_max_step->setAccessibleName(ui->label_x_max_step->text());
    ui->lineEdit_y_max_step->setAccessibleName(ui->label_y_max_step->text());
    ui->btn_confirm->setText(T("Public.Confirm"));
    for (QLineEdit* edit : {ui->lineEdit_x_max_step, ui->lineEdit_y_max_step}) {
        // Limits each field to integers from 0 to 1000000; the validator is owned by its edit.
        edit->setValidator(new QIntValidator(0, 1000000, edit));
        edit->setText(QStringLiteral("0"));
    }
    ui->btn_confirm->setDefault(true);
    connect(ui->btn_confirm, &QPushButton::clicked, this, &MotorCfg::accept);
}

MotorCfg::~MotorCfg()
{
    delete ui;
}

void MotorCfg::accept()
{
    // An empty field converts to 0, since the validator still lets the field be empty.
    DeviceServer::instance()->set_motor_cfg(ui->lineEdit_x_max_step->text().toInt(),
                                            ui->lineEdit_y_max_step->text().toInt(), m_onReply);
    QDialog::accept();
}

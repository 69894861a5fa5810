/*
 * A small modal message dialog with translated title and button captions: confirm accepts it,
 * cancel rejects it, and the cancel button appears only when the constructor asks for it. Because
 * the dialog deletes itself when closed, a caller reads its result from the finished or exec
 * return value and must not touch the pointer afterwards.
 */
#include "hint.h"
#include "ui_hint.h"

#include "public_translate.h"

Hint::Hint(QWidget* parent, bool showCancel) : QDialog(parent), ui(new Ui::Hint)
{
    ui->setupUi(this);
    // Close button only; some platforms show it only together with the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Closing destroys the dialog, and with it the ui object freed in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    setWindowTitle(PUBLIC_Translate(QStringLiteral("Hint.Hint")));
    ui->btn_confirm->setText(PUBLIC_Translate(QStringLiteral("Public.Confirm")));
    ui->btn_cancel->setText(PUBLIC_Translate(QStringLiteral("Public.Cancel")));
    ui->btn_cancel->setVisible(showCancel);
    // Enter activates confirm, so a plain keypress accepts the message.
    ui->btn_confirm->setDefault(true);

    connect(ui->btn_confirm, &QPushButton::clicked, this, &Hint::slot_confirm);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &Hint::slot_cancel);
}

Hint::~Hint()
{
    delete ui;
}

void Hint::set_message(const QString& text)
{
    ui->label_message->setText(text);
}

void Hint::slot_confirm()
{
    accept();
}

void Hint::slot_cancel()
{
    reject();
}

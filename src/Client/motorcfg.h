#pragma once

#include "commandcallback.h"

#include <QDialog>

namespace Ui {
class MotorCfg;
}

// Sets the maximum step counts of the logged-in camera's PTZ motors. Deletes
// itself when closed.
class MotorCfg : public QDialog
{
    Q_OBJECT
public:
    // `onReply` receives the camera's answer after the dialog has gone, on a
    // worker thread.
    explicit MotorCfg(QWidget* parent = nullptr, CommandCallback onReply = CommandCallback());
    ~MotorCfg() override;

public slots:
    // Sends the two step counts and closes without waiting for the answer.
    void accept() override;

private:
    Ui::MotorCfg* ui;
    CommandCallback m_onReply;
};

#pragma once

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
    explicit MotorCfg(QWidget* parent = nullptr);
    ~MotorCfg() override;

public slots:
    // Sends the two step counts and closes without waiting for the answer.
    void accept() override;

private:
    Ui::MotorCfg* ui;
};

#pragma once

#include <QDialog>

namespace Ui {
class Hint;
}

// A message with a confirm button and, when asked for, a cancel button.
class Hint : public QDialog
{
    Q_OBJECT
public:
    // Modal, deleted when closed: create it with new, set the message, then
    // open or exec it; act only on an accepted result.
    explicit Hint(QWidget* parent = nullptr, bool showCancel = true);
    ~Hint() override;

    void set_message(const QString& text);

public slots:
    void slot_confirm();
    void slot_cancel();

private:
    Ui::Hint* ui;
};

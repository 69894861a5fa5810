#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class LabelCustomEdit;
}

class QLineEdit;

// Adds or edits one item of the label designer. Only the fields that mean
// something for the item's type are shown; on confirm the values go out through
// sendData and the dialog is accepted.
class LabelCustomEdit : public QDialog
{
    Q_OBJECT
public:
    // universalPrint: the label goes to the system printer, where a bar code's
    // width is the symbol's width rather than its narrow bar.
    LabelCustomEdit(QWidget* parent, int type, const QString& text, int width, int height, int x, int y,
                    bool universalPrint = false);
    ~LabelCustomEdit() override;

signals:
    void sendData(QString text, int width, int height, int x, int y);

private slots:
    void slot_click_confirm();
    void slot_click_browse();

private:
    void set_captions();
    void set_fields(const QString& text, int width, int height, int x, int y);
    void show_missing(const QString& fieldKey);
    static int read_field(QLineEdit* edit);

    Ui::LabelCustomEdit* ui;
    int m_nType = 0;
    bool m_bUniversalPrint = false;
    QString m_strWidthKey; // caption of lineEdit_w, also its name when it is missing
};

#pragma once

#include "apppaths.h"
#include "labelpreview.h"
#include "public_labelconfig.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

namespace Ui {
class PrintSet;
}

class QIntValidator;
class QLabel;
class QLineEdit;

// The label designer: printer route, label size, QR code and serial-number
// options, and the items placed on a preview drawn at the layout scale. It only
// writes ./config/label.ini; printing reads the file again before every label.
class PrintSet : public QDialog
{
    Q_OBJECT
public:
    explicit PrintSet(QWidget* parent = nullptr);
    ~PrintSet() override;

    // Reads a label file of any name into the dialog; nothing is written until saved.
    void LoadConfig(const QString& path);

    static QString label_file_path() { return AppPaths::config_file(QStringLiteral("label.ini")); }

public slots:
    void slot_click_universal_print(bool on);
    void slot_click_confirm();
    void slot_click_refresh();
    void slot_click_loadcfg();
    void slot_click_custom_add();
    void slot_click_save_as();
    void slot_right_click_delete();
    void receiveData(QString text, int width, int height, int x, int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    using LabelList = QList<LabelPreviewItem>;

    void fill_combo_boxes();
    void translate_ui();
    void set_validators();
    void connect_widgets();
    void show_config();
    void collect_config();
    // The route's widgets and the QR size range; the size itself is left alone.
    void apply_universal_print(bool on);
    bool write_label_file();
    QSize area_size() const;
    void add_item(int type, int width, int height, int x, int y, const QString& text);
    void remove_item(int index);
    void clear_items();
    int find_selected() const;
    static int read_int(QLineEdit* edit, int current);
    static double read_double(QLineEdit* edit, double current);

    Ui::PrintSet* ui;
    LabelPrintConfig m_config;
    LabelList m_listLabel;
    QIntValidator* m_pQrSizeValidator = nullptr; // range follows the printer route
    int m_nLabelCounter = 0;                     // running number of item object names
    QPointer<QLabel> m_pSelect;                  // item under the last mouse press
    QPoint m_pointOffset;                        // press point minus the item's top-left corner
    QString m_strRecvText;                       // last values from LabelCustomEdit
    int m_nRecvWidth = 0;
    int m_nRecvHeight = 0;
    int m_nRecvX = 0;
    int m_nRecvY = 0;
};

/*
 * Lets an operator lay out a printed label and save it as the label file. LoadConfig reads a file
 * into m_config and into m_listLabel, which pairs each item's stored geometry with a QLabel on the
 * white preview widget. show_config copies m_config onto the form and collect_config reads it
 * back. slot_click_refresh calls collect_config, resizes the preview and brings the QR code and
 * serial items in line with their check boxes. Dragging moves only the widgets, so their positions
 * reach the items at the next refresh, and write_label_file refreshes before it writes. Edit
 * dialogs hand back values through receiveData into member fields that are read once exec returns.
 */
#include "printset.h"
#include "ui_printset.h"

#include "labelcustomedit.h"
#include "public_translate.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>

PrintSet::PrintSet(QWidget* parent) : QDialog(parent), ui(new Ui::PrintSet)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // This validator must exist before LoadConfig, because apply_universal_print sets its range
    // from the loaded route.
    m_pQrSizeValidator = new QIntValidator(ui->lineEdit_qrcode_size);
    ui->lineEdit_qrcode_size->setValidator(m_pQrSizeValidator);
    fill_combo_boxes();
    translate_ui();
    LoadConfig(label_file_path());
    set_validators();

    QPalette palette = ui->widget_preview->palette();
    palette.setColor(QPalette::Window, Qt::white);
    ui->widget_preview->setPalette(palette);
    ui->widget_preview->setAutoFillBackground(true);

    connect_widgets();
    // With no items loaded, the refresh creates the QR and serial items that the loaded check
    // boxes ask for, using the values show_config has just put on the form.
    if (m_listLabel.isEmpty())
        slot_click_refresh();
}

PrintSet::~PrintSet()
{
    delete ui;
}

// collect_config reads the dpi and print mode back through each item's data and the QR content
// through its index. show_config picks the brand and dpi by index, so the order of these items
// matters.
void PrintSet::fill_combo_boxes()
{
    ui->comboBox_brand->addItem(QStringLiteral("Postek"));
    ui->comboBox_brand->addItem(QStringLiteral("TSC"));
    ui->comboBox_dpi->addItem(QStringLiteral("203"), 203);
    ui->comboBox_dpi->addItem(QStringLiteral("300"), 300);
    // Index 0 means the QR code holds the ID and index 1 means the serial number, which is how
    // collect_config sets qrUseSN.
    ui->comboBox_qrcode_content->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.P2PID")), 0);
    ui->comboBox_qrcode_content->addItem(PUBLIC_Translate(QStringLiteral("LineStation.Serialnum")), 1);
    ui->comboBox_print_mode->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.SingleRowPrint")), 0);
    ui->comboBox_print_mode->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.DoubleRowPrint")), 1);
    ui->comboBox_print_mode->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.TripleRowPrint")), 2);
    // The data of the current type is the type handed to LabelCustomEdit and add_item by
    // slot_click_custom_add.
    ui->comboBox_label_type->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.Text")), LabelPreview::kTypeText);
    ui->comboBox_label_type->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.Line")), LabelPreview::kTypeLine);
    ui->comboBox_label_type->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.Image")), LabelPreview::kTypeImage);
    ui->comboBox_label_type->addItem(PUBLIC_Translate(QStringLiteral("PrintLabel.BarCode")),
                                     LabelPreview::kTypeBarCode);
    ui->comboBox_label_type->addItem(QStringLiteral("CCID"), LabelPreview::kTypeCcid);
    ui->comboBox_label_type->addItem(QStringLiteral("MAC"), LabelPreview::kTypeMac);
}

// Brand, dpi and the CCID and MAC entries keep their fixed texts; every other visible text comes
// from a PUBLIC_Translate key.
void PrintSet::translate_ui()
{
    setWindowTitle(PUBLIC_Translate(QStringLiteral("TestItems.LabelSet")));
    ui->checkBox_universal_print->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.UniversalPrint")));
    ui->groupBox_printer->setTitle(PUBLIC_Translate(QStringLiteral("PrintLabel.LabelPrinter")));
    ui->label_brand->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.Brand")));
    ui->label_dpi->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.DPI")));
    ui->groupBox_origin_correct->setTitle(PUBLIC_Translate(QStringLiteral("PrintLabel.OriginCorrect")));
    ui->label_correct_x->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.CorrectX")));
    ui->label_correct_y->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.CorrectY")));
    ui->groupBox_label->setTitle(PUBLIC_Translate(QStringLiteral("PrintLabel.Label")));
    ui->label_width->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.LabelWidth")));
    ui->label_height->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.LabelHeight")));
    ui->label_print_mode->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.PrintMode")));
    ui->label_paper_spacing->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.PaperSpacing")));
    ui->label_print_num->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.PrintNum")));
    ui->label_print_darkness->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.PrintDarkness")));
    ui->groupBox_qrcode->setTitle(PUBLIC_Translate(QStringLiteral("PrintLabel.QrCode")));
    ui->checkBox_showQrCode->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.ShowQrCode")));
    ui->label_qrcode_size->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.QrCodeSize")));
    ui->label_qrcode_content->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.Content")));
    ui->groupBox_sn->setTitle(PUBLIC_Translate(QStringLiteral("PrintLabel.SerialNumber")));
    ui->checkBox_showSN->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.ShowSN")));
    ui->checkBox_showEnglish->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.ShowEnglish")));
    ui->label_font_size->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.FontSize")));
    ui->label_label_type->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.LabelType")));
    ui->btn_custom_add->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.CustomAdd")));
    ui->label_tips->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.LabelTips")));
    ui->btn_refresh->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.Refresh")));
    ui->btn_loadconfig->setText(PUBLIC_Translate(QStringLiteral("Public.Open")));
    ui->btn_save_as->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.SaveAs")));
    ui->btn_save->setText(PUBLIC_Translate(QStringLiteral("Public.Save")));
}

// These bounds also limit what collect_config stores, because read_int accepts only text that the
// field's validator calls Acceptable.
void PrintSet::set_validators()
{
    struct Range
    {
        QLineEdit* edit;
        int bottom;
        int top;
    };
    const Range ranges[] = {{ui->lineEdit_width, 1, 80},
                            {ui->lineEdit_height, 1, 40},
                            {ui->lineEdit_paper_spacing, 1, 10},
                            {ui->lineEdit_print_num, 1, 10},
                            {ui->lineEdit_print_darkness, 1, 15}};
    for (const Range& range : ranges) {
        // The edit owns its validator. The placeholder shows the range, for example "1-80" for the
        // width.
        range.edit->setValidator(new QIntValidator(range.bottom, range.top, range.edit));
        range.edit->setPlaceholderText(QStringLiteral("%1-%2").arg(range.bottom).arg(range.top));
    }
    // Same bound as an item's font size in the item dialog.
    ui->lineEdit_font_size->setValidator(new QIntValidator(1, 960, ui->lineEdit_font_size));
}

void PrintSet::connect_widgets()
{
    // Enter after typing a size shows it; it must not save or open a dialog.
    for (QPushButton* button : {ui->btn_custom_add, ui->btn_loadconfig, ui->btn_save_as, ui->btn_save})
        button->setAutoDefault(false);
    // Enter in any field then runs slot_click_refresh, which reads every field back and redraws
    // the preview.
    ui->btn_refresh->setDefault(true);
    connect(ui->checkBox_universal_print, &QCheckBox::clicked, this, &PrintSet::slot_click_universal_print);
    connect(ui->btn_save, &QPushButton::clicked, this, &PrintSet::slot_click_confirm);
    connect(ui->btn_refresh, &QPushButton::clicked, this, &PrintSet::slot_click_refresh);
    connect(ui->btn_loadconfig, &QPushButton::clicked, this, &PrintSet::slot_click_loadcfg);
    connect(ui->btn_custom_add, &QPushButton::clicked, this, &PrintSet::slot_click_custom_add);
    connect(ui->btn_save_as, &QPushButton::clicked, this, &PrintSet::slot_click_save_as);
}

// Label size times the layout scale, in pixels. For example, a 60 by 40 label at scale 5 gives a
// 300 by 200 preview.
QSize PrintSet::area_size() const
{
    return QSize(m_config.labelWidth * m_config.layoutScale, m_config.labelHeight * m_config.layoutScale);
}

void PrintSet::LoadConfig(const QString& path)
{
    // Filled in a local first, so the QR size can be corrected before m_config is replaced. A
    // failed read is only logged, and loading goes on with what config holds.
    LabelPrintConfig config;
    QList<PUBLIC_LabelEntry> entries;
    if (!PUBLIC_ReadLabelFile(path, &config, &entries))
        qDebug() << "label file not read, defaults used:" << path;
    // Run before the QR size check and before qrFactor is used to size the QR item below. For
    // example, a universal file storing size 4 loads as 100.
    config.compute_derived();
    // A module size is no side length on paper. The other way round the
    // stored size is kept: only the operator's switch shrinks it.
    if (config.universalPrint && config.qrSize < 30)
        config.qrSize = 100;
    m_config = config;

    // Items and selection of the previous file go first, so only this file's items stay on the
    // preview.
    clear_items();
    show_config();
    // show_config's setChecked emits no clicked signal, so the route's visibility and QR size
    // range are applied here directly.
    apply_universal_print(m_config.universalPrint);
    // The preview takes its size for the new label before any item is placed on it.
    ui->widget_preview->setFixedSize(area_size());

    for (int i = 0; i < entries.size(); ++i) {
        const PUBLIC_LabelEntry& entry = entries.at(i);
        qDebug() << "label key" << entry.first << "at" << i;
        LabelItem item;
        if (!PUBLIC_LabelItemFromFields(entry.second, &item)) {
            qDebug() << "label item left out, fewer than six fields:" << entry.second;
            continue;
        }
        if (LabelPreview::object_name_prefix(item.type).isEmpty()) {
            qDebug() << "label item left out, unknown type:" << item.type;
            continue;
        }
        // Stored width and height of a QR item are replaced by the side computed from the
        // configured size.
        if (item.type == LabelPreview::kTypeQrCode)
            item.width = item.height = m_config.qrSize * m_config.qrFactor;
        // A QR item is kept here whatever qrShow says; slot_click_refresh is where it is removed.
        if (item.type == LabelPreview::kTypeSn && !m_config.snShow)
            continue;
        add_item(item.type, item.width, item.height, item.x, item.y, item.text);
    }
}

// Copies every m_config field into its widget, the reverse of collect_config.
void PrintSet::show_config()
{
    ui->checkBox_universal_print->setChecked(m_config.universalPrint);
    // Printing only tests the brand for these substrings.
    ui->comboBox_brand->setCurrentIndex(m_config.brand.contains(QLatin1String("TSC")) ? 1 : 0);
    // Any resolution but 300 prints as 203.
    ui->comboBox_dpi->setCurrentIndex(m_config.dpi == 300 ? 1 : 0);
    ui->lineEdit_correct_x->setText(QString::number(m_config.xOffset));
    ui->lineEdit_correct_y->setText(QString::number(m_config.yOffset));
    ui->lineEdit_width->setText(QString::number(m_config.labelWidth));
    ui->lineEdit_height->setText(QString::number(m_config.labelHeight));
    // A print mode that no item carries, such as 5, gives -1 here and falls back to the first
    // item, single-row printing.
    const int mode = ui->comboBox_print_mode->findData(m_config.printMode);
    ui->comboBox_print_mode->setCurrentIndex(mode < 0 ? 0 : mode);
    ui->lineEdit_paper_spacing->setText(QString::number(m_config.paperSpacing));
    ui->lineEdit_print_num->setText(QString::number(m_config.printNum));
    ui->lineEdit_print_darkness->setText(QString::number(m_config.printDarkness));
    ui->checkBox_showQrCode->setChecked(m_config.qrShow);
    ui->lineEdit_qrcode_size->setText(QString::number(m_config.qrSize));
    ui->comboBox_qrcode_content->setCurrentIndex(m_config.qrUseSN ? 1 : 0);
    ui->checkBox_showSN->setChecked(m_config.snShow);
    ui->checkBox_showEnglish->setChecked(m_config.snShowEnglish);
    ui->lineEdit_font_size->setText(QString::number(m_config.snFontSize));
}

// Returns the field's number only if it parses as a base-10 integer and any validator accepts it.
// Otherwise it writes current back into the field and returns current. For example, with width
// range 1-80, "90" is not Acceptable and the old width comes back. validate takes a modifiable
// string and position, hence the copies.
int PrintSet::read_int(QLineEdit* edit, int current)
{
    QString text = edit->text();
    int position = 0;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    const QValidator* validator = edit->validator();
    if (ok && (!validator || validator->validate(text, position) == QValidator::Acceptable))
        return value;
    // An empty or half-typed field must not reach the file as 0.
    edit->setText(QString::number(current));
    return current;
}

// Unlike read_int, no validator is consulted, surrounding spaces are trimmed and negative values
// pass. For example, " 1.5 " gives 1.5 and "abc" restores current.
double PrintSet::read_double(QLineEdit* edit, double current)
{
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    if (ok)
        return value;
    edit->setText(QString::number(current));
    return current;
}

// Each numeric field falls back to its present m_config value when its text is unusable, so a bad
// field leaves that setting unchanged.
void PrintSet::collect_config()
{
    m_config.universalPrint = ui->checkBox_universal_print->isChecked();
    m_config.brand = ui->comboBox_brand->currentText();
    m_config.dpi = ui->comboBox_dpi->currentData().toInt();
    m_config.xOffset = read_double(ui->lineEdit_correct_x, m_config.xOffset);
    m_config.yOffset = read_double(ui->lineEdit_correct_y, m_config.yOffset);
    m_config.labelWidth = read_int(ui->lineEdit_width, m_config.labelWidth);
    m_config.labelHeight = read_int(ui->lineEdit_height, m_config.labelHeight);
    m_config.printMode = ui->comboBox_print_mode->currentData().toInt();
    m_config.paperSpacing = read_int(ui->lineEdit_paper_spacing, m_config.paperSpacing);
    m_config.printNum = read_int(ui->lineEdit_print_num, m_config.printNum);
    m_config.printDarkness = read_int(ui->lineEdit_print_darkness, m_config.printDarkness);
    m_config.qrShow = ui->checkBox_showQrCode->isChecked();
    m_config.qrSize = read_int(ui->lineEdit_qrcode_size, m_config.qrSize);
    // Chosen by index, not by the item's data.
    m_config.qrUseSN = ui->comboBox_qrcode_content->currentIndex() != 0;
    m_config.snShow = ui->checkBox_showSN->isChecked();
    m_config.snShowEnglish = ui->checkBox_showEnglish->isChecked();
    m_config.snFontSize = read_int(ui->lineEdit_font_size, m_config.snFontSize);
    // Values derived from the fields just read are brought up to date before callers use m_config,
    // for example in area_size.
    m_config.compute_derived();
}

void PrintSet::apply_universal_print(bool on)
{
    // Only the flag changes here; collect_config reads the check box again at the next refresh.
    m_config.universalPrint = on;
    ui->groupBox_printer->setVisible(!on);
    ui->label_print_darkness->setVisible(!on);
    ui->lineEdit_print_darkness->setVisible(!on);
    ui->label_tips->setVisible(!on);
    ui->groupBox_origin_correct->setVisible(on);

    // Module size on a label printer, side in tenths of a millimetre on paper.
    const int bottom = on ? 30 : 1;
    const int top = on ? 400 : 20;
    const QString range = QStringLiteral("%1-%2").arg(bottom).arg(top);
    // The field's text is not checked again here. A size of 4 left in the field after switching on
    // would not be Acceptable, and read_int would reset it to m_config.qrSize.
    m_pQrSizeValidator->setRange(bottom, top);
    ui->lineEdit_qrcode_size->setPlaceholderText(range);
    ui->label_qrcode_size_tip->setText(QStringLiteral("(%1)").arg(range));
}

void PrintSet::slot_click_universal_print(bool on)
{
    apply_universal_print(on);
    bool ok = false;
    // Read without the validator, whose range has just changed.
    int size = ui->lineEdit_qrcode_size->text().toInt(&ok, 10);
    if (!ok)
        size = m_config.qrSize;
    // A size is kept only if it fits the new route's range end. For example, switching on with 4
    // gives 100, switching off with 100 gives 4, and 15 is kept when switching off.
    if (on && size < 30)
        size = 100;
    else if (!on && size > 20)
        size = 4;
    // Written to both the config and the field, so that collect_config in the refresh accepts it.
    m_config.qrSize = size;
    ui->lineEdit_qrcode_size->setText(QString::number(size));
    // The layout scale and the QR item's size change with the route.
    slot_click_refresh();
}

// Reads the form, resizes the preview to the label and redraws every item. It drops the QR and
// serial items whose check box is off and adds them at the origin when they are switched on but
// absent.
void PrintSet::slot_click_refresh()
{
    collect_config();
    ui->widget_preview->setFixedSize(area_size());

    bool hasQrCode = false;
    bool hasSerial = false;
    // The index advances only for a kept item, because remove_item shifts the following items down
    // by one.
    for (int i = 0; i < m_listLabel.size();) {
        LabelPreviewItem& item = m_listLabel[i];
        if (item.type == LabelPreview::kTypeQrCode) {
            if (!m_config.qrShow) {
                remove_item(i);
                continue;
            }
            item.width = item.height = m_config.qrSize * m_config.qrFactor;
            hasQrCode = true;
        } else if (item.type == LabelPreview::kTypeSn) {
            if (!m_config.snShow) {
                remove_item(i);
                continue;
            }
            // A serial item's width holds its font size.
            item.width = m_config.snFontSize;
            item.text = LabelPreview::serial_text(m_config.snShowEnglish);
            hasSerial = true;
        }
        // Drag positions live only in the widgets until they are copied into the item here.
        item.x = item.widget->x();
        item.y = item.widget->y();
        LabelPreview::show_item(item.widget, item, m_config);
        ++i;
    }
    // Added after the loop, so a new item is not visited again in this pass.
    if (m_config.qrShow && !hasQrCode) {
        const int side = m_config.qrSize * m_config.qrFactor;
        add_item(LabelPreview::kTypeQrCode, side, side, 0, 0, QString());
    }
    if (m_config.snShow && !hasSerial)
        add_item(LabelPreview::kTypeSn, m_config.snFontSize, 0, 0, 0,
                 LabelPreview::serial_text(m_config.snShowEnglish));
}

// Creates the item's QLabel on the preview, draws it and appends the item to m_listLabel.
void PrintSet::add_item(int type, int width, int height, int x, int y, const QString& text)
{
    LabelPreviewItem item;
    item.type = type;
    item.width = width;
    item.height = height;
    item.x = x;
    item.y = y;
    item.text = text;
    item.widget = new QLabel(ui->widget_preview);
    // The running counter is never reset, so names stay unique even after clear_items.
    // find_selected relies on this when it matches items by name.
    item.widget->setObjectName(LabelPreview::object_name_prefix(type) + QString::number(m_nLabelCounter++));
    LabelPreview::show_item(item.widget, item, m_config);
    m_listLabel.append(item);
}

// The entry leaves the list at once, while its QLabel is deleted later by the event loop.
void PrintSet::remove_item(int index)
{
    QLabel* widget = m_listLabel.at(index).widget;
    // The selection would otherwise point at a widget that is about to be deleted.
    if (m_pSelect == widget)
        m_pSelect.clear();
    // Hidden at once so that no press finds it before it is gone.
    widget->hide();
    widget->deleteLater();
    m_listLabel.removeAt(index);
}

void PrintSet::clear_items()
{
    // Removing from the end means no later entries have to shift.
    while (!m_listLabel.isEmpty())
        remove_item(m_listLabel.size() - 1);
    m_pSelect.clear();
}

// Finds the selected widget by object name. Returns -1 when nothing is selected, including when
// the QPointer was nulled by the widget's deletion.
int PrintSet::find_selected() const
{
    if (!m_pSelect)
        return -1;
    for (int i = 0; i < m_listLabel.size(); ++i) {
        if (m_listLabel.at(i).widget->objectName() == m_pSelect->objectName())
            return i;
    }
    return -1;
}

// Every press clears the selection first, so a press outside the items leaves nothing selected.
void PrintSet::mousePressEvent(QMouseEvent* event)
{
    m_pSelect.clear();
    QWidget* child = childAt(event->pos());
    if (!child) {
        QDialog::mousePressEvent(event);
        return;
    }
    qDebug() << "press:" << (child->parentWidget() ? child->parentWidget()->objectName() : QString())
             << child->objectName();
    auto* label = qobject_cast<QLabel*>(child);
    const QString name = child->objectName();
    // Only QLabels placed directly on the preview with the item marker in their name count as
    // items. Any other press goes to QDialog.
    if (!label || label->parentWidget() != ui->widget_preview || !name.contains(LabelPreview::item_name_marker())) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The pressed item is drawn above the others while it is dragged.
    label->raise();
    m_pSelect = label;
    // Offset in preview coordinates. For example, a press at (50,30) on an item at (40,20) keeps
    // (10,10), so the grabbed point stays under the cursor.
    m_pointOffset = ui->widget_preview->mapFrom(this, event->pos()) - label->pos();

    // The QR code and the serial number come and go with their check boxes only.
    if (event->button() == Qt::RightButton && !name.contains(QLatin1String("PLabel_qrcode")) &&
        !name.contains(QLatin1String("PLabel_sn"))) {
        // popup does not block, and the menu deletes itself when closed. Its action finds the item
        // again through m_pSelect.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(PUBLIC_Translate(QStringLiteral("Public.Delete")), this, &PrintSet::slot_right_click_delete);
        menu->popup(event->globalPos());
    }
}

void PrintSet::mouseMoveEvent(QMouseEvent* event)
{
    // Only a drag with the left button held and an item selected moves anything.
    if (!(event->buttons() & Qt::LeftButton) || !m_pSelect) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    // For example, a cursor at (100,50) with offset (10,10) asks for (90,40), which is then held
    // within the preview area by clamp_to_area.
    const QPoint wanted = ui->widget_preview->mapFrom(this, event->pos()) - m_pointOffset;
    m_pSelect->move(LabelPreview::clamp_to_area(wanted, m_pSelect->size(), area_size()));
}

void PrintSet::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press of the double click has already set m_pSelect.
    const int index = find_selected();
    if (index < 0) {
        QDialog::mouseDoubleClickEvent(event);
        return;
    }
    qDebug() << "find in LabelList!";
    const LabelPreviewItem& item = m_listLabel.at(index);
    // The dialog gets the widget's current position, because the item's x and y change only at a
    // refresh.
    LabelCustomEdit edit(this, item.type, item.text, item.width, item.height, item.widget->x(), item.widget->y(),
                         m_config.universalPrint);
    // sendData fills the m_nRecv fields, which are used only when the dialog is accepted.
    connect(&edit, &LabelCustomEdit::sendData, this, &PrintSet::receiveData);
    if (edit.exec() != QDialog::Accepted)
        return;
    // The list may have changed while the dialog was open.
    const int current = find_selected();
    if (current < 0)
        return;
    LabelPreviewItem& changed = m_listLabel[current];
    qDebug() << "modify label type ok:" << changed.type;
    // All five values from the dialog replace the item's; the widget is redrawn from them.
    changed.text = m_strRecvText;
    changed.width = m_nRecvWidth;
    changed.height = m_nRecvHeight;
    changed.x = m_nRecvX;
    changed.y = m_nRecvY;
    LabelPreview::show_item(changed.widget, changed, m_config);
    // Typed coordinates obey the same bounds as dragging.
    changed.widget->move(LabelPreview::clamp_to_area(changed.widget->pos(), changed.widget->size(), area_size()));
}

// Only stores the values; the caller reads them once exec returns.
void PrintSet::receiveData(QString text, int width, int height, int x, int y)
{
    m_strRecvText = text;
    m_nRecvWidth = width;
    m_nRecvHeight = height;
    m_nRecvX = x;
    m_nRecvY = y;
}

void PrintSet::slot_right_click_delete()
{
    qDebug() << "delete";
    // Acts on the item pressed with the right button that opened the menu.
    const int index = find_selected();
    if (index >= 0)
        remove_item(index);
}

void PrintSet::slot_click_custom_add()
{
    const int type = ui->comboBox_label_type->currentData().toInt();
    // A new item starts with empty text, zero size and zero position; the dialog supplies the real
    // values.
    LabelCustomEdit edit(this, type, QString(), 0, 0, 0, 0, m_config.universalPrint);
    connect(&edit, &LabelCustomEdit::sendData, this, &PrintSet::receiveData);
    if (edit.exec() != QDialog::Accepted)
        return;
    qDebug() << "Add label type ok:" << type;
    QString text = m_strRecvText;
    // CCID and MAC items get demo text in place of what the dialog sent.
    if (type == LabelPreview::kTypeCcid)
        text = LabelPreview::demo_ccid();
    else if (type == LabelPreview::kTypeMac)
        text = LabelPreview::demo_mac();
    add_item(type, m_nRecvWidth, m_nRecvHeight, m_nRecvX, m_nRecvY, text);
    // The item just appended is moved within the preview, like a dragged or edited item.
    QLabel* widget = m_listLabel.last().widget;
    widget->move(LabelPreview::clamp_to_area(widget->pos(), widget->size(), area_size()));
}

bool PrintSet::write_label_file()
{
    // The refresh first, so the file holds the form's values and each item's dragged position.
    slot_click_refresh();
    // The file's folder is created if it does not exist yet.
    QDir().mkpath(QFileInfo(label_file_path()).path());
    QList<QStringList> rows;
    for (int i = 0; i < m_listLabel.size(); ++i)
        rows.append(LabelPreview::file_row(m_listLabel.at(i), i));
    const bool written = PUBLIC_WriteLabelFile(label_file_path(), m_config, rows);
    if (!written)
        qWarning() << "label file not written:" << label_file_path();
    return written;
}

void PrintSet::slot_click_confirm()
{
    // The save result is reported to the operator in a message box.
    if (write_label_file())
        QMessageBox::information(this, PUBLIC_Translate(QStringLiteral("Hint.Hint")),
                                 PUBLIC_Translate(QStringLiteral("PrintLabel.SaveConifgTips")));
    else
        QMessageBox::warning(this, PUBLIC_Translate(QStringLiteral("Hint.Hint")),
                             PUBLIC_Translate(QStringLiteral("Public.SetFail")));
}

void PrintSet::slot_click_loadcfg()
{
    // A cancelled dialog gives an empty path and nothing is loaded. A loaded file is later saved
    // to label_file_path, not back to the path chosen here.
    const QString path = QFileDialog::getOpenFileName(this, PUBLIC_Translate(QStringLiteral("Public.Open")),
                                                      QStringLiteral("."), QStringLiteral("ini File(*.ini)"));
    qDebug() << "load label file:" << path;
    if (!path.isEmpty())
        LoadConfig(path);
}

void PrintSet::slot_click_save_as()
{
    // Save As writes the standard file first and then copies it to the chosen path.
    if (!write_label_file()) {
        QMessageBox::warning(this, PUBLIC_Translate(QStringLiteral("Hint.Hint")),
                             PUBLIC_Translate(QStringLiteral("Public.SetFail")));
        return;
    }
    const QString target = QFileDialog::getSaveFileName(this, PUBLIC_Translate(QStringLiteral("PrintLabel.SaveAs")),
                                                        QStringLiteral("."), QStringLiteral("ini File(*.ini)"));
    qDebug() << "save label file as:" << target;
    // Nothing more happens if the dialog is cancelled.
    if (target.isEmpty())
        return;
    // Removing the target first would delete the file just saved.
    const QFileInfo targetInfo(target);
    const QFileInfo savedInfo(label_file_path());
    // Absolute paths catch the same name written differently; canonical paths also catch links to
    // the saved file, but only for a target that exists.
    if (targetInfo.absoluteFilePath() == savedInfo.absoluteFilePath() ||
        (targetInfo.exists() && targetInfo.canonicalFilePath() == savedInfo.canonicalFilePath()))
        return;
    // QFile::copy does not overwrite an existing file.
    if (QFile::exists(target))
        QFile::remove(target);
    if (!QFile::copy(label_file_path(), target))
        qWarning() << "label file not copied to" << target;
}

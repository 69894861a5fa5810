/*
 * A dialog for adding or editing one custom label element, such as text, line, image, bar code,
 * serial number, CCID or MAC. The element type picks the captions, the rows shown, and the
 * validator ranges. On confirm, the fields are read and clamped to their validators' tops. The
 * required fields for that type are then checked, and the result goes out through sendData before
 * the dialog accepts. The constructor sets up captions before fields, so the caption pass picks
 * validators and row visibility before set_fields puts the values in.
 */
#include "labelcustomedit.h"
#include "ui_labelcustomedit.h"

#include "labelpreview.h"
#include "public_translate.h"

#include <QFileDialog>
#include <QIntValidator>
#include <QMessageBox>

LabelCustomEdit::LabelCustomEdit(QWidget* parent, int type, const QString& text, int width, int height, int x, int y,
                                 bool universalPrint)
    : QDialog(parent), ui(new Ui::LabelCustomEdit), m_nType(type), m_bUniversalPrint(universalPrint)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // An empty text with zero width and height is taken as a new element and gets the add title;
    // anything else is an edit.
    const bool adding = text.isEmpty() && width == 0 && height == 0;
    setWindowTitle(
        PUBLIC_Translate(adding ? QStringLiteral("PrintLabel.CustomAdd") : QStringLiteral("PrintLabel.CustomEdit")));
    set_captions();
    set_fields(text, width, height, x, y);

    ui->btn_confirm->setDefault(true);
    connect(ui->btn_confirm, &QPushButton::clicked, this, &LabelCustomEdit::slot_click_confirm);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &LabelCustomEdit::reject);
    connect(ui->btn_browse, &QPushButton::clicked, this, &LabelCustomEdit::slot_click_browse);
}

LabelCustomEdit::~LabelCustomEdit()
{
    delete ui;
}

// Chooses the width caption by type and keeps its key in m_strWidthKey, so a missing bar-code
// width is reported with the caption the operator actually saw.
void LabelCustomEdit::set_captions()
{
    const bool textLike = m_nType == LabelPreview::kTypeText || m_nType == LabelPreview::kTypeSn ||
                          m_nType == LabelPreview::kTypeCcid || m_nType == LabelPreview::kTypeMac;
    // Only a bar code printed without the universal print route takes a narrow-bar scale as its
    // width, limited to 1–5.
    const bool narrowBar = m_nType == LabelPreview::kTypeBarCode && !m_bUniversalPrint;
    QString textKey;
    if (textLike) {
        m_strWidthKey = QStringLiteral("PrintLabel.FontSize");
        textKey = QStringLiteral("PrintLabel.Text");
    } else if (narrowBar) {
        m_strWidthKey = QStringLiteral("PrintLabel.WidthNarrowScale");
        textKey = QStringLiteral("PrintLabel.Content");
    } else {
        m_strWidthKey = QStringLiteral("PrintLabel.Width");
        // The bar code's content box is a content choice on every printer route.
        textKey = m_nType == LabelPreview::kTypeBarCode ? QStringLiteral("PrintLabel.Content")
                                                        : QStringLiteral("PrintLabel.ImagePath");
    }
    ui->label_w->setText(PUBLIC_Translate(m_strWidthKey));
    ui->label_h->setText(PUBLIC_Translate(QStringLiteral("PrintLabel.Height")));
    ui->label_text->setText(PUBLIC_Translate(textKey));
    const QString coordinate = PUBLIC_Translate(QStringLiteral("PrintLabel.coordinate"));
    ui->label_x->setText(coordinate + QStringLiteral(" X"));
    ui->label_y->setText(coordinate + QStringLiteral(" Y"));
    ui->btn_confirm->setText(PUBLIC_Translate(QStringLiteral("Public.Confirm")));
    ui->btn_cancel->setText(PUBLIC_Translate(QStringLiteral("Public.Cancel")));
    ui->btn_browse->setText(PUBLIC_Translate(QStringLiteral("TestItems.Browse")));

    // The item data, not the shown text, is what a bar code's content becomes; set_fields picks
    // the item by matching the incoming text against "SN".
    ui->comboBox_type->addItem(QStringLiteral("CCID"), QStringLiteral("CCID"));
    ui->comboBox_type->addItem(PUBLIC_Translate(QStringLiteral("LineStation.Serialnum")), QStringLiteral("SN"));

    // The validators accept 0, which slot_click_confirm treats as a field left empty.
    ui->lineEdit_x->setValidator(new QIntValidator(0, 960, ui->lineEdit_x));
    ui->lineEdit_x->setPlaceholderText(QStringLiteral("1-960"));
    ui->lineEdit_y->setValidator(new QIntValidator(0, 480, ui->lineEdit_y));
    ui->lineEdit_y->setPlaceholderText(QStringLiteral("1-480"));
    ui->lineEdit_h->setValidator(new QIntValidator(0, 480, ui->lineEdit_h));
    ui->lineEdit_h->setPlaceholderText(QStringLiteral("1-480"));
    if (narrowBar) {
        ui->lineEdit_w->setValidator(new QIntValidator(1, 5, ui->lineEdit_w));
        ui->lineEdit_w->setPlaceholderText(QStringLiteral("1-5"));
    } else {
        ui->lineEdit_w->setValidator(new QIntValidator(0, 960, ui->lineEdit_w));
        ui->lineEdit_w->setPlaceholderText(QStringLiteral("1-960"));
    }

    auto showRow = [](QWidget* caption, QWidget* field, bool visible) {
        caption->setVisible(visible);
        field->setVisible(visible);
    };
    // A serial-number element shows no size row at all, and only line, image and bar code show a
    // height.
    const bool sizeShown = m_nType == LabelPreview::kTypeText || m_nType == LabelPreview::kTypeLine ||
                           m_nType == LabelPreview::kTypeImage || m_nType == LabelPreview::kTypeBarCode ||
                           m_nType == LabelPreview::kTypeCcid || m_nType == LabelPreview::kTypeMac;
    const bool heightShown = m_nType == LabelPreview::kTypeLine || m_nType == LabelPreview::kTypeImage ||
                             m_nType == LabelPreview::kTypeBarCode;
    // A line carries no text, so it gets no path field either.
    const bool textShown = m_nType == LabelPreview::kTypeText || m_nType == LabelPreview::kTypeImage ||
                           m_nType == LabelPreview::kTypeBarCode;
    showRow(ui->label_w, ui->lineEdit_w, sizeShown);
    showRow(ui->label_h, ui->lineEdit_h, heightShown);
    ui->label_text->setVisible(textShown);
    // A bar code shows the content combo box in the text row instead of the line edit.
    ui->lineEdit_text->setVisible(textShown && m_nType != LabelPreview::kTypeBarCode);
    ui->comboBox_type->setVisible(m_nType == LabelPreview::kTypeBarCode);
    ui->btn_browse->setVisible(m_nType == LabelPreview::kTypeImage);
    // An image path comes from the browse button, not from typing.
    ui->lineEdit_text->setReadOnly(m_nType == LabelPreview::kTypeImage);
}

void LabelCustomEdit::set_fields(const QString& text, int width, int height, int x, int y)
{
    // A text element with no font size yet starts at 20.
    if (m_nType == LabelPreview::kTypeText && width == 0)
        width = 20;
    // A zero width or height is shown as an empty field so the placeholder range appears.
    ui->lineEdit_w->setText(width == 0 ? QString() : QString::number(width));
    ui->lineEdit_h->setText(height == 0 ? QString() : QString::number(height));
    ui->lineEdit_x->setText(QString::number(x));
    ui->lineEdit_y->setText(QString::number(y));
    ui->lineEdit_text->setText(text);
    // Any text other than "SN" selects CCID at index 0.
    ui->comboBox_type->setCurrentIndex(text == QLatin1String("SN") ? 1 : 0);
}

void LabelCustomEdit::show_missing(const QString& fieldKey)
{
    QMessageBox::information(this, PUBLIC_Translate(QStringLiteral("Hint.Hint")),
                             PUBLIC_Translate(fieldKey) + PUBLIC_Translate(QStringLiteral("PrintLabel.IsNotNull")));
}

// toInt gives 0 for an empty or non-numeric field, so such a field reads as 0 and counts as
// missing where the type requires it.
int LabelCustomEdit::read_field(QLineEdit* edit)
{
    int value = edit->text().toInt(nullptr, 10);
    // The validator lets a number with as many digits as its top through while
    // typing ("6" for 1-5, "999" for 0-960); such a value is taken as the top.
    const auto* range = qobject_cast<const QIntValidator*>(edit->validator());
    // Example: "999" typed into x, whose range is 0–960, returns 960 and rewrites the field to
    // "960".
    if (range && value > range->top()) {
        value = range->top();
        edit->setText(QString::number(value));
    }
    return value;
}

void LabelCustomEdit::slot_click_confirm()
{
    const int width = read_field(ui->lineEdit_w);
    const int height = read_field(ui->lineEdit_h);
    const int x = read_field(ui->lineEdit_x);
    const int y = read_field(ui->lineEdit_y);
    // For a bar code, the text sent is the combo item's data, "CCID" or "SN".
    const QString text =
        m_nType == LabelPreview::kTypeBarCode ? ui->comboBox_type->currentData().toString() : ui->lineEdit_text->text();

    QString missing;
    // Only the first missing field is reported, checked in the order width, height, text;
    // serial-number elements and any other type require nothing.
    switch (m_nType) {
    case LabelPreview::kTypeText:
    case LabelPreview::kTypeCcid:
    case LabelPreview::kTypeMac:
        if (width == 0)
            missing = QStringLiteral("PrintLabel.FontSize");
        else if (m_nType == LabelPreview::kTypeText && text.isEmpty())
            missing = QStringLiteral("PrintLabel.Text");
        break;
    case LabelPreview::kTypeLine:
    case LabelPreview::kTypeImage:
        if (width == 0)
            missing = QStringLiteral("PrintLabel.Width");
        else if (height == 0)
            missing = QStringLiteral("PrintLabel.Height");
        else if (m_nType == LabelPreview::kTypeImage && text.isEmpty())
            missing = QStringLiteral("PrintLabel.ImagePath");
        break;
    case LabelPreview::kTypeBarCode:
        if (width == 0)
            missing = m_strWidthKey;
        else if (height == 0)
            missing = QStringLiteral("PrintLabel.Height");
        break;
    default:
        break;
    }
    if (!missing.isEmpty()) {
        show_missing(missing);
        return;
    }
    // The signal goes out before accept, so a receiver gets the values while the dialog is still
    // open.
    emit sendData(text, width, height, x, y);
    accept();
}

void LabelCustomEdit::slot_click_browse()
{
    const QString path =
        QFileDialog::getOpenFileName(this, PUBLIC_Translate(QStringLiteral("Public.Open")), QStringLiteral("."),
                                     QStringLiteral("Image File(*.png *.jpg *.ico)"));
    // A cancelled file dialog returns an empty path and leaves the current path unchanged.
    if (!path.isEmpty())
        ui->lineEdit_text->setText(path);
}

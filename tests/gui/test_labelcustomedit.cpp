// The item dialog of the label designer: which fields each item type offers,
// what it refuses to confirm, and what it hands back.
#define QTEST_QPA_MOUSE_HANDLING
#include "../support/answermodal.h"
#include "labelcustomedit.h"
#include "public_translate.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QIntValidator>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
enum Field
{
    // Bit flags that rows combine with | to say which of the width, height, text, combo and browse
    // controls should show. Image, for example, is 1|2|4|16 = 23, and 0 means none of the five.
    FieldW = 1,
    FieldH = 2,
    FieldText = 4,
    FieldCombo = 8,
    FieldBrowse = 16
};
} // namespace

class TestLabelCustomEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fieldsFollowType_data();
    void fieldsFollowType();
    void titleSaysAddOrEdit();
    void textItemStartsAtFontSize20();
    void inputRanges_data();
    void inputRanges();
    void missingValueKeepsDialogOpen_data();
    void missingValueKeepsDialogOpen();
    void confirmSendsValues_data();
    void confirmSendsValues();
    void browseFillsImagePath();

private:
    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        // Warns and returns null when the name is missing. Most callers dereference the result
        // directly.
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }
};

void TestLabelCustomEdit::initTestCase()
{
    // Loads the English catalogue before any test, because the expected texts come from
    // PUBLIC_Translate, which reads gLanguageJson.
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    QVERIFY(!gLanguageJson.isEmpty());
}

void TestLabelCustomEdit::fieldsFollowType_data()
{
    // Columns are the item type number, the universal flag, the mask of shown fields, and the
    // catalogue keys expected on the width and text labels. Barcode (5) appears twice because its
    // width label depends on the universal flag.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("universal");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("widthKey");
    QTest::addColumn<QString>("textKey");
    QTest::newRow("qrcode") << 0 << false << 0 << "PrintLabel.Width"
                            << "PrintLabel.ImagePath";
    QTest::newRow("text") << 1 << false << (FieldW | FieldText) << "PrintLabel.FontSize"
                          << "PrintLabel.Text";
    QTest::newRow("line") << 2 << false << (FieldW | FieldH) << "PrintLabel.Width"
                          << "PrintLabel.ImagePath";
    QTest::newRow("image") << 3 << false << (FieldW | FieldH | FieldText | FieldBrowse) << "PrintLabel.Width"
                           << "PrintLabel.ImagePath";
    QTest::newRow("sn") << 4 << false << 0 << "PrintLabel.FontSize"
                        << "PrintLabel.Text";
    QTest::newRow("barcode label printer")
        << 5 << false << (FieldW | FieldH | FieldCombo) << "PrintLabel.WidthNarrowScale"
        << "PrintLabel.Content";
    QTest::newRow("barcode universal") << 5 << true << (FieldW | FieldH | FieldCombo) << "PrintLabel.Width"
                                       << "PrintLabel.Content";
    QTest::newRow("ccid") << 6 << false << int(FieldW) << "PrintLabel.FontSize"
                          << "PrintLabel.Text";
    QTest::newRow("mac") << 7 << false << int(FieldW) << "PrintLabel.FontSize"
                         << "PrintLabel.Text";
}

void TestLabelCustomEdit::fieldsFollowType()
{
    QFETCH(int, type);
    QFETCH(bool, universal);
    QFETCH(int, shown);
    QFETCH(QString, widthKey);
    QFETCH(QString, textKey);
    // The arguments run parent, type, text, width, height, x, y and the universal flag, as
    // titleSaysAddOrEdit shows by reading width, height, x and y back from the fields.
    LabelCustomEdit dialog(nullptr, type, QString(), 0, 0, 0, 0, universal);

    // Uses isHidden rather than isVisible, because this dialog is never shown and isVisible would
    // be false for every field.
    QCOMPARE(!child<QLineEdit>(&dialog, "lineEdit_w")->isHidden(), bool(shown & FieldW));
    QCOMPARE(!child<QLabel>(&dialog, "label_w")->isHidden(), bool(shown & FieldW));
    QCOMPARE(!child<QLineEdit>(&dialog, "lineEdit_h")->isHidden(), bool(shown & FieldH));
    QCOMPARE(!child<QLineEdit>(&dialog, "lineEdit_text")->isHidden(), bool(shown & FieldText));
    QCOMPARE(!child<QComboBox>(&dialog, "comboBox_type")->isHidden(), bool(shown & FieldCombo));
    QCOMPARE(!child<QPushButton>(&dialog, "btn_browse")->isHidden(), bool(shown & FieldBrowse));
    // Only the image type, 3, makes the text field read-only; its path is filled by the browse
    // button instead.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_text")->isReadOnly(), type == 3);
    // Coordinates are offered for every type.
    QVERIFY(!child<QLineEdit>(&dialog, "lineEdit_x")->isHidden());
    QVERIFY(!child<QLineEdit>(&dialog, "lineEdit_y")->isHidden());

    QCOMPARE(child<QLabel>(&dialog, "label_w")->text(), PUBLIC_Translate(widthKey));
    QCOMPARE(child<QLabel>(&dialog, "label_h")->text(), PUBLIC_Translate("PrintLabel.Height"));
    QCOMPARE(child<QLabel>(&dialog, "label_text")->text(), PUBLIC_Translate(textKey));
    // startsWith, because the coordinate labels may carry more text after the translated word.
    QVERIFY(child<QLabel>(&dialog, "label_x")->text().startsWith(PUBLIC_Translate("PrintLabel.coordinate")));
    QVERIFY(child<QLabel>(&dialog, "label_y")->text().startsWith(PUBLIC_Translate("PrintLabel.coordinate")));
    QCOMPARE(child<QPushButton>(&dialog, "btn_confirm")->text(), PUBLIC_Translate("Public.Confirm"));
    QCOMPARE(child<QPushButton>(&dialog, "btn_cancel")->text(), PUBLIC_Translate("Public.Cancel"));
    QCOMPARE(child<QPushButton>(&dialog, "btn_browse")->text(), PUBLIC_Translate("TestItems.Browse"));
}

void TestLabelCustomEdit::titleSaysAddOrEdit()
{
    // Built with width and height 0 and position 15, 25, this is expected to carry the add title.
    // The next two, with a non-zero size, carry the edit title.
    LabelCustomEdit adding(nullptr, 2, QString(), 0, 0, 15, 25);
    QCOMPARE(adding.windowTitle(), PUBLIC_Translate("PrintLabel.CustomAdd"));
    QCOMPARE(child<QLineEdit>(&adding, "lineEdit_x")->text(), QStringLiteral("15"));
    QCOMPARE(child<QLineEdit>(&adding, "lineEdit_y")->text(), QStringLiteral("25"));

    LabelCustomEdit editing(nullptr, 2, QString(), 300, 3, 0, 0);
    QCOMPARE(editing.windowTitle(), PUBLIC_Translate("PrintLabel.CustomEdit"));
    QCOMPARE(child<QLineEdit>(&editing, "lineEdit_w")->text(), QStringLiteral("300"));
    QCOMPARE(child<QLineEdit>(&editing, "lineEdit_h")->text(), QStringLiteral("3"));

    LabelCustomEdit barcode(nullptr, 5, QStringLiteral("SN"), 2, 40, 0, 0);
    QCOMPARE(barcode.windowTitle(), PUBLIC_Translate("PrintLabel.CustomEdit"));
    auto* combo = child<QComboBox>(&barcode, "comboBox_type");
    // The barcode combo offers two sources: CCID, whose text and data are both "CCID", and the
    // translated serial number. The "SN" passed as text selects the entry whose data is "SN".
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("CCID"));
    QCOMPARE(combo->itemData(0).toString(), QStringLiteral("CCID"));
    QCOMPARE(combo->itemText(1), PUBLIC_Translate("LineStation.Serialnum"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("SN"));
}

void TestLabelCustomEdit::textItemStartsAtFontSize20()
{
    // For the text type, the width field holds the font size. Given 0 it shows 20, and given 32 it
    // shows 32 beside the passed text.
    LabelCustomEdit fresh(nullptr, 1, QString(), 0, 0, 0, 0);
    QCOMPARE(child<QLineEdit>(&fresh, "lineEdit_w")->text(), QStringLiteral("20"));
    LabelCustomEdit sized(nullptr, 1, QStringLiteral("Hi"), 32, 0, 0, 0);
    QCOMPARE(child<QLineEdit>(&sized, "lineEdit_w")->text(), QStringLiteral("32"));
    QCOMPARE(child<QLineEdit>(&sized, "lineEdit_text")->text(), QStringLiteral("Hi"));
}

void TestLabelCustomEdit::inputRanges_data()
{
    // Each row names one field and the bottom, top and placeholder its int validator should have.
    // The bar code width is 1 to 5 for the label printer but 0 to 960 when universal.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("universal");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("x") << 2 << false << QByteArray("lineEdit_x") << 0 << 960 << "1-960";
    QTest::newRow("w") << 2 << false << QByteArray("lineEdit_w") << 0 << 960 << "1-960";
    QTest::newRow("y") << 2 << false << QByteArray("lineEdit_y") << 0 << 480 << "1-480";
    QTest::newRow("h") << 2 << false << QByteArray("lineEdit_h") << 0 << 480 << "1-480";
    QTest::newRow("narrow bar") << 5 << false << QByteArray("lineEdit_w") << 1 << 5 << "1-5";
    QTest::newRow("bar code width on paper") << 5 << true << QByteArray("lineEdit_w") << 0 << 960 << "1-960";
}

void TestLabelCustomEdit::inputRanges()
{
    QFETCH(int, type);
    QFETCH(bool, universal);
    QFETCH(QByteArray, field);
    QFETCH(int, bottom);
    QFETCH(int, top);
    QFETCH(QString, placeholder);
    LabelCustomEdit dialog(nullptr, type, QString(), 0, 0, 0, 0, universal);
    auto* edit = child<QLineEdit>(&dialog, field.constData());
    const auto* validator = qobject_cast<const QIntValidator*>(edit->validator());
    QVERIFY(validator);
    QCOMPARE(validator->bottom(), bottom);
    QCOMPARE(validator->top(), top);
    QCOMPARE(edit->placeholderText(), placeholder);

    // Longer numbers cannot be typed; one of the top's length above it is
    // taken as the top on confirm.
    edit->clear();
    edit->setFocus();
    // With top 960, typing "9609" keeps only "960", because the validator refuses a digit beyond
    // the top's length. With top 5, "59" keeps "5".
    QTest::keyClicks(edit, QString::number(top) + QStringLiteral("9"));
    QCOMPARE(edit->text(), QString::number(top));
    // Fills width and height so confirm cannot stop on an empty field. The next line then
    // overwrites whichever of them is under test.
    child<QLineEdit>(&dialog, "lineEdit_w")->setText(QStringLiteral("1"));
    child<QLineEdit>(&dialog, "lineEdit_h")->setText(QStringLiteral("1"));
    // setText skips the validator, so "961" reaches confirm. Confirm must still send once and
    // leave "960" in the field.
    edit->setText(QString::number(top + 1));
    QSignalSpy sent(&dialog, &LabelCustomEdit::sendData);
    child<QPushButton>(&dialog, "btn_confirm")->click();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(edit->text(), QString::number(top));
}

void TestLabelCustomEdit::missingValueKeepsDialogOpen_data()
{
    // Each row leaves one required value empty, and missingKey names the field the warning should
    // name. The text type needs both size and text, while the line needs width and height.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("w");
    QTest::addColumn<QString>("h");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("missingKey");
    QTest::newRow("text without size") << 1 << ""
                                       << ""
                                       << "Hello"
                                       << "PrintLabel.FontSize";
    QTest::newRow("text without text") << 1 << "20"
                                       << ""
                                       << ""
                                       << "PrintLabel.Text";
    QTest::newRow("ccid without size") << 6 << ""
                                       << ""
                                       << ""
                                       << "PrintLabel.FontSize";
    QTest::newRow("line without width") << 2 << ""
                                        << "3"
                                        << ""
                                        << "PrintLabel.Width";
    QTest::newRow("line without height") << 2 << "200"
                                         << ""
                                         << ""
                                         << "PrintLabel.Height";
    QTest::newRow("image without path") << 3 << "50"
                                        << "50"
                                        << ""
                                        << "PrintLabel.ImagePath";
    QTest::newRow("bar code without narrow bar") << 5 << ""
                                                 << "40"
                                                 << ""
                                                 << "PrintLabel.WidthNarrowScale";
    QTest::newRow("bar code without height") << 5 << "2"
                                             << ""
                                             << ""
                                             << "PrintLabel.Height";
}

void TestLabelCustomEdit::missingValueKeepsDialogOpen()
{
    QFETCH(int, type);
    QFETCH(QString, w);
    QFETCH(QString, h);
    QFETCH(QString, text);
    QFETCH(QString, missingKey);
    LabelCustomEdit dialog(nullptr, type, QString(), 0, 0, 0, 0);
    QSignalSpy sent(&dialog, &LabelCustomEdit::sendData);
    // Shown and exposed, so the warning has a visible parent and the later isVisible check means
    // something.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QLineEdit>(&dialog, "lineEdit_w")->setText(w);
    child<QLineEdit>(&dialog, "lineEdit_h")->setText(h);
    child<QLineEdit>(&dialog, "lineEdit_text")->setText(text);

    QString shown;
    // The handler records the warning's text and accepts the box, so the click on confirm can
    // return.
    answer_modal<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_confirm"), Qt::LeftButton);

    // The warning is the field's translated name followed by the "is not null" text.
    QCOMPARE(shown, PUBLIC_Translate(missingKey) + PUBLIC_Translate("PrintLabel.IsNotNull"));
    QVERIFY(dialog.isVisible());
    // A refused confirm must leave the dialog open and unfinished, with no sendData.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(sent.count(), 0);
}

void TestLabelCustomEdit::confirmSendsValues_data()
{
    // The inputs come first, then the expected text, width and height of sendData. For bar codes,
    // combo index 1 sends "SN" and index 0 sends "CCID". The serial number type sends only its
    // position, with empty text and zero size.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<QString>("w");
    QTest::addColumn<QString>("h");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentText");
    QTest::addColumn<int>("sentW");
    QTest::addColumn<int>("sentH");
    QTest::newRow("text") << 1 << 0 << "18"
                          << ""
                          << "Made in PRC"
                          << "Made in PRC" << 18 << 0;
    QTest::newRow("line") << 2 << 0 << "300"
                          << "3"
                          << ""
                          << "" << 300 << 3;
    QTest::newRow("bar code of the serial") << 5 << 1 << "2"
                                            << "40"
                                            << ""
                                            << "SN" << 2 << 40;
    QTest::newRow("bar code of the ICCID") << 5 << 0 << "1"
                                           << "30"
                                           << ""
                                           << "CCID" << 1 << 30;
    QTest::newRow("mac") << 7 << 0 << "16"
                         << ""
                         << ""
                         << "" << 16 << 0;
    QTest::newRow("serial number position only") << 4 << 0 << ""
                                                 << ""
                                                 << ""
                                                 << "" << 0 << 0;
}

void TestLabelCustomEdit::confirmSendsValues()
{
    QFETCH(int, type);
    QFETCH(int, comboIndex);
    QFETCH(QString, w);
    QFETCH(QString, h);
    QFETCH(QString, text);
    QFETCH(QString, sentText);
    QFETCH(int, sentW);
    QFETCH(int, sentH);
    LabelCustomEdit dialog(nullptr, type, QString(), 0, 0, 0, 0);
    QSignalSpy sent(&dialog, &LabelCustomEdit::sendData);
    child<QLineEdit>(&dialog, "lineEdit_w")->setText(w);
    child<QLineEdit>(&dialog, "lineEdit_h")->setText(h);
    child<QLineEdit>(&dialog, "lineEdit_text")->setText(text);
    child<QComboBox>(&dialog, "comboBox_type")->setCurrentIndex(comboIndex);
    child<QLineEdit>(&dialog, "lineEdit_x")->setText(QStringLiteral("12"));
    child<QLineEdit>(&dialog, "lineEdit_y")->setText(QStringLiteral("34"));

    // exec() blocks, so the confirm click is queued with a zero timer to run inside exec's own
    // event loop.
    QTimer::singleShot(0, &dialog,
                       [&dialog]() { QTest::mouseClick(child<QPushButton>(&dialog, "btn_confirm"), Qt::LeftButton); });
    // Closes the dialog should the confirm be refused, so the test cannot hang.
    QTimer::singleShot(3000, &dialog, [&dialog]() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
        dialog.reject();
    });
    // Accepted only if confirm went through; the fallback timer would end it as Rejected.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(sent.count(), 1);
    // sendData's arguments are in the order text, width, height, x, y; x and y come from the 12
    // and 34 typed above.
    const QList<QVariant> args = sent.takeFirst();
    QCOMPARE(args.at(0).toString(), sentText);
    QCOMPARE(args.at(1).toInt(), sentW);
    QCOMPARE(args.at(2).toInt(), sentH);
    QCOMPARE(args.at(3).toInt(), 12);
    QCOMPARE(args.at(4).toInt(), 34);
}

void TestLabelCustomEdit::browseFillsImagePath()
{
    // Writes a real 8 by 8 PNG into a temporary directory, so the file dialog can select a file
    // that exists.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));

    LabelCustomEdit dialog(nullptr, 3, QString(), 0, 0, 0, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString caption;
    QStringList filters;
    // The handler records the dialog's caption and filters, selects the picture and closes the
    // dialog as accepted.
    answer_modal<QFileDialog>([&](QFileDialog* files) {
        caption = files->windowTitle();
        filters = files->nameFilters();
        // The name field only takes the chosen name while it has no focus.
        if (QWidget* focused = files->focusWidget())
            focused->clearFocus();
        files->selectFile(picture);
        static_cast<QDialog*>(files)->done(QDialog::Accepted);
    });
    // The click returns only after the handler has closed the file dialog. The chosen path should
    // then fill the read-only text field.
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_browse"), Qt::LeftButton);
    QCOMPARE(caption, PUBLIC_Translate("Public.Open"));
    // Exactly one filter, listing png, jpg and ico files.
    QCOMPARE(filters, QStringList{QStringLiteral("Image File(*.png *.jpg *.ico)")});
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_text")->text(), picture);
}

QTEST_MAIN(TestLabelCustomEdit)
#include "test_labelcustomedit.moc"

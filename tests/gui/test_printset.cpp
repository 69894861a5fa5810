// The label designer driven through its widgets and the mouse, in a working
// folder of its own: what it shows for a label file, how items move, what may be
// deleted, and what the printing side reads back from a save.
#define QTEST_QPA_MOUSE_HANDLING
#include "../support/answermodal.h"
#include "printset.h"
#include "public_labelconfig.h"
#include "public_translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Picks path in a file dialog and accepts it. The name field only takes the
// chosen name while it has no focus.
void choose_file(QFileDialog* files, const QString& path)
{
    // Any child holding focus is cleared, whichever it is, so that the path given to selectFile
    // ends up in the name field before the dialog closes.
    if (QWidget* focused = files->focusWidget())
        focused->clearFocus();
    files->selectFile(path);
    // Calling done through QDialog reaches the file dialog's own handling by virtual dispatch. The
    // accepted result ends the exec loop that the designer's button handler waits in, just as
    // pressing Open would.
    static_cast<QDialog*>(files)->done(QDialog::Accepted);
}

// Clicks a check box on its mark: a box stretched by its layout does not toggle
// when clicked beyond its text.
void click_box(QCheckBox* box)
{
    // The x of 6 lands on the indicator near the left edge, and y is the vertical middle. For a
    // box 20 pixels high the click goes to (6, 10), wherever the layout has stretched the box.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// Replaces the whole file. The QFile closes when it leaves scope, so the text is on disk before a
// designer opens it. A failed QVERIFY here only returns from this helper, and the calling test
// then fails on what it reads next.
void write_file(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened reads as an empty array, so comparisons treat a missing file as
// empty content instead of stopping here.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 300 DPI label printer layout: scale 12, QR factor 29.
const QByteArray kPrinterLayout = "[Printer]\n"
                                  "UniversalPrint=false\n"
                                  "Brand=TSC\n"
                                  "DPI=300\n"
                                  "[Basic]\n"
                                  "LabelWidth=50\n"
                                  "LabelHeight=30\n"
                                  "PrintMode=1\n"
                                  "PaperSpacing=3\n"
                                  "PrintNum=2\n"
                                  "PrintDarkness=10\n"
                                  "[Qrcode]\n"
                                  "Show=true\n"
                                  "Size=5\n"
                                  "UseSN=true\n"
                                  "[SN]\n"
                                  "Show=true\n"
                                  "ShowEnglish=true\n"
                                  "FontSize=24\n"
                                  "[Labels]\n"
                                  "0=0, 10, 12, 999, 999, , 0\n"
                                  "1=1, 200, 40, 18, 0, Hello, 1\n"
                                  "2=2, 0, 300, 400, 3, , 2\n"
                                  "3=5, 20, 200, 2, 40, SN, 3\n"
                                  "4=4, 130, 10, 24, 0, SN:03001234567890123456, 4\n";
} // namespace

// Each test writes config/label.ini, or leaves it absent, in the shared temporary folder. It then
// opens a fresh designer, acts through widgets or the mouse, and checks either the widgets or what
// the shared label reader gets back from the saved file.
class TestPrintSet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensLabelPrinterLayout();
    void opensUniversalLayout();
    void opensWithoutFileAddsQrCodeAndSerial();
    void hiddenQrCodeStaysHidden();
    void unusableEntriesAreLeftOut();
    void imageItemShowsItsPicture();
    void previewShowsShippedPictures_data();
    void previewShowsShippedPictures();
    void dragStopsAtEdges_data();
    void dragStopsAtEdges();
    void rightClickOnFixedItemOpensNoMenu_data();
    void rightClickOnFixedItemOpensNoMenu();
    void rightClickDeletesTextItem();
    void universalSwitchFollowsRoute();
    void qrSizeSurvivesOpenAndSave_data();
    void qrSizeSurvivesOpenAndSave();
    void showQrCodeToggle();
    void saveIsWhatPrintingReads();
    void saveKeepsFieldValueForBadInput();
    void doubleClickEditsItem();
    void customAddCreatesItem_data();
    void customAddCreatesItem();
    void customAddCancelledAddsNothing();
    void loadButtonReadsChosenFile();
    void saveAsCopiesLayout();
    void saveAsOntoLayoutItselfKeepsIt();

private:
    // Opens the designer shown, so mouse events reach it.
    std::unique_ptr<PrintSet> open_designer();
    // Collects every label under the dialog whose object name starts with prefix. The default
    // prefix matches every designer item, whatever its kind.
    static QList<QLabel*> items(PrintSet* dialog, const QString& prefix = QStringLiteral("PLabel_"));
    // Null unless exactly one item matches. A QVERIFY on the result therefore also fails when a
    // kind of item appears twice.
    static QLabel* item(PrintSet* dialog, const QString& prefix);
    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        return dialog->findChild<T*>(QLatin1String(name));
    }
    // Clicks save and answers the message box it raises, checking that the box shows the
    // translated save notice.
    static void save(PrintSet* dialog);
    // Moves an item by a distance counted in preview pixels, pressing on the item and then moving
    // and releasing over the preview area.
    static void drag(QLabel* label, const QPoint& byPreviewPixels);

    // Working folder for the whole run. The designer finds config and Resources relative to the
    // current directory, which initTestCase points here.
    QTemporaryDir m_dir;
    // The directory the process was in before initTestCase moved into m_dir.
    QString m_previousDir;
};

// Runs once. The catalogue has to be in gLanguageJson before any designer opens, because the
// checks compare widget texts with translated keys.
void TestPrintSet::initTestCase()
{
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    // An empty object means the catalogue was empty or did not parse. Stopping here keeps every
    // translated-text check from running against an empty catalogue.
    QVERIFY(!gLanguageJson.isEmpty());
    // The designer works in "./config" as the tool does beside its executable.
    QVERIFY(m_dir.isValid());
    m_previousDir = QDir::currentPath();
    // The folder change has to succeed; otherwise config/label.ini would be read and written
    // wherever the run started.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// Runs before each test function and before each data row. Every test therefore begins with an
// empty config folder and no copied pictures, and the designer finds no label.ini unless the test
// writes one.
void TestPrintSet::init()
{
    // Resources receives the copied pictures of previewShowsShippedPictures. Left in place, they
    // would change what later previews show.
    QDir(QStringLiteral("Resources")).removeRecursively();
    QDir(QStringLiteral("config")).removeRecursively();
    QVERIFY(QDir().mkpath(QStringLiteral("config")));
}

void TestPrintSet::cleanup()
{
    // A modal dialog still open after a test means an answer was never given. Failing here keeps
    // the dialog from blocking the next test.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // A context menu left open, as after the right-click tests, is closed so the next test starts
    // without a popup.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

std::unique_ptr<PrintSet> TestPrintSet::open_designer()
{
    auto dialog = std::make_unique<PrintSet>();
    dialog->show();
    // Only a warning, because QVERIFY returns without a value and cannot be used in a function
    // that returns one. A designer that never shows then fails in the test's own mouse checks.
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qWarning("designer not exposed");
    return dialog;
}

QList<QLabel*> TestPrintSet::items(PrintSet* dialog, const QString& prefix)
{
    // Items removed with deleteLater stay children until deferred deletes run. Flushing them first
    // keeps items deleted by a menu action or a refresh out of the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QLabel*> found;
    // findChildren searches the whole tree, so items placed inside the preview widget are found
    // from the dialog itself.
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->objectName().startsWith(prefix))
            found.append(label);
    }
    return found;
}

QLabel* TestPrintSet::item(PrintSet* dialog, const QString& prefix)
{
    const QList<QLabel*> found = items(dialog, prefix);
    return found.size() == 1 ? found.first() : nullptr;
}

void TestPrintSet::save(PrintSet* dialog)
{
    // Stays empty unless a message box appeared, so the comparison below also fails when saving
    // showed nothing.
    QString shown;
    // The answer is arranged before the click, since a modal box would block the click until
    // someone closed it.
    answer_modal<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    QTest::mouseClick(child<QPushButton>(dialog, "btn_save"), Qt::LeftButton);
    QCOMPARE(shown, PUBLIC_Translate("PrintLabel.SaveConifgTips"));
}

void TestPrintSet::drag(QLabel* label, const QPoint& by)
{
    // Pressed on the item; the moves are counted in the preview area, which
    // stays put while the item follows the mouse.
    const QPoint grip(2, 2);
    // The label's parent is the preview area, and label->pos() is expressed in its coordinates.
    QWidget* area = label->parentWidget();
    // The grip point in area coordinates. With grip (2,2), a label at (100,60) and by = (30,20),
    // start is (102,62). The four moves add (8,5), (15,10), (23,15) and (30,20), because QPoint
    // division rounds 7.5 up to 8.
    const QPoint start = label->pos() + grip;
    // The press goes to the label so that the item takes the mouse. The moves and the release
    // after it go to the area, whose coordinates do not shift as the item follows.
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, grip);
    // In steps, as a hand moves.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(area, start + by * step / 4);
    // The release lands exactly at start + by, so the end point does not depend on how the
    // intermediate steps were rounded.
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, start + by);
}

void TestPrintSet::opensLabelPrinterLayout()
{
    write_file(QStringLiteral("config/label.ini"), kPrinterLayout);
    auto dialog = open_designer();

    // Every Printer and Basic value from kPrinterLayout appears in its own field. A PrintMode of 1
    // selects the second entry of the mode list.
    QVERIFY(!child<QCheckBox>(dialog.get(), "checkBox_universal_print")->isChecked());
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_brand")->currentText(), QStringLiteral("TSC"));
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_dpi")->currentText(), QStringLiteral("300"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_width")->text(), QStringLiteral("50"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_height")->text(), QStringLiteral("30"));
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_print_mode")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_print_mode")->currentText(),
             PUBLIC_Translate("PrintLabel.DoubleRowPrint"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_paper_spacing")->text(), QStringLiteral("3"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_print_num")->text(), QStringLiteral("2"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_print_darkness")->text(), QStringLiteral("10"));
    QVERIFY(child<QCheckBox>(dialog.get(), "checkBox_showQrCode")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size")->text(), QStringLiteral("5"));
    // A label printer's QR size is entered in the 1-20 range, shown both as the placeholder and as
    // the tip beside the field.
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size")->placeholderText(), QStringLiteral("1-20"));
    QCOMPARE(child<QLabel>(dialog.get(), "label_qrcode_size_tip")->text(), QStringLiteral("(1-20)"));
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_qrcode_content")->currentIndex(), 1);
    QVERIFY(child<QCheckBox>(dialog.get(), "checkBox_showSN")->isChecked());
    QVERIFY(child<QCheckBox>(dialog.get(), "checkBox_showEnglish")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_font_size")->text(), QStringLiteral("24"));
    QVERIFY(child<QGroupBox>(dialog.get(), "groupBox_printer")->isVisible());
    QVERIFY(!child<QGroupBox>(dialog.get(), "groupBox_origin_correct")->isVisible());
    QVERIFY(child<QLabel>(dialog.get(), "label_tips")->isVisible());
    QVERIFY(child<QLineEdit>(dialog.get(), "lineEdit_print_darkness")->isVisible());

    // Validators and placeholders of the label fields.
    const struct
    {
        const char* name;
        const char* placeholder;
    } fields[] = {{"lineEdit_width", "1-80"},
                  {"lineEdit_height", "1-40"},
                  {"lineEdit_paper_spacing", "1-10"},
                  {"lineEdit_print_num", "1-10"},
                  {"lineEdit_print_darkness", "1-15"}};
    for (const auto& field : fields) {
        // Every field listed here must be a line edit with a validator.
        auto* edit = child<QLineEdit>(dialog.get(), field.name);
        QCOMPARE(edit->placeholderText(), QString::fromLatin1(field.placeholder));
        // Three digits are more than any of these ranges can take.
        QString text = QStringLiteral("100");
        int position = 0;
        // validate may rewrite both the text and the position it is given, so both are plain
        // locals made fresh for each field.
        QCOMPARE(edit->validator()->validate(text, position), QValidator::Invalid);
    }

    // The preview is the label's millimetres times the 300 DPI scale of 12: 50 x 12 = 600 wide and
    // 30 x 12 = 360 high.
    QCOMPARE(child<QWidget>(dialog.get(), "widget_preview")->size(), QSize(50 * 12, 30 * 12));
    // One item for each of the five Labels entries in the file.
    QCOMPARE(items(dialog.get()).size(), 5);
    // The QR item's size always comes from the QR size, whatever the file says.
    QLabel* qr = item(dialog.get(), "PLabel_qrcode_");
    QVERIFY(qr);
    // The file asks for 999 x 999. The item is instead 5 x 29 = 145 square, placed at the file's
    // (10, 12).
    QCOMPARE(qr->geometry(), QRect(10, 12, 5 * 29, 5 * 29));
    QLabel* text = item(dialog.get(), "PLabel_text_");
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Hello"));
    // A text item's font pixel size comes from the entry's fourth field, 18 here.
    QCOMPARE(text->font().pixelSize(), 18);
    QCOMPARE(text->pos(), QPoint(200, 40));
    QLabel* line = item(dialog.get(), "PLabel_line_");
    QVERIFY(line);
    // A line keeps the width and height the file gives: 400 x 3 at (0, 300).
    QCOMPARE(line->geometry(), QRect(0, 300, 400, 3));
    // A narrow bar of 2 at 300 DPI is shown 2 x 10 x 12 pixels wide.
    QLabel* barcode = item(dialog.get(), "PLabel_ccidbarcode_");
    QVERIFY(barcode);
    QCOMPARE(barcode->geometry(), QRect(20, 200, 240, 40));
    QLabel* serial = item(dialog.get(), "PLabel_sn_");
    QVERIFY(serial);
    QCOMPARE(serial->pos(), QPoint(130, 10));
    QCOMPARE(serial->text(), QStringLiteral("SN:03001234567890123456"));
    // Object names carry one running number per dialog.
    QStringList numbers;
    // The running number is the part after the last underscore of each object name.
    for (QLabel* label : items(dialog.get()))
        numbers << label->objectName().section(QLatin1Char('_'), -1);
    numbers.sort();
    // Sorted because findChildren's order need not follow creation. In a fresh dialog five items
    // carry 0 to 4, with no gaps.
    QCOMPARE(numbers, (QStringList{"0", "1", "2", "3", "4"}));

    // The type list offers six kinds, and the entry at index 3 carries type 5. Positions in the
    // list and stored types therefore differ, which is why customAddCreatesItem selects by
    // findData.
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_label_type")->count(), 6);
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_label_type")->itemData(3).toInt(), 5);
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_label_type")->itemText(4), QStringLiteral("CCID"));
}

void TestPrintSet::opensUniversalLayout()
{
    write_file(QStringLiteral("config/label.ini"),
               "[Printer]\nUniversalPrint=true\nDPI=203\n"
               "[OriginCorrect]\nXOffset=1.5\nYOffset=-0.5\n"
               "[Qrcode]\nSize=6\n"
               "[Labels]\n0=0, 4, 4, 60, 60, , 0\n1=5, 10, 120, 300, 50, CCID, 1\n");
    auto dialog = open_designer();

    QVERIFY(child<QCheckBox>(dialog.get(), "checkBox_universal_print")->isChecked());
    // A stored QR size of 6 is below the system printer's range of 30-400, so opening shows 100
    // instead.
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size")->text(), QStringLiteral("100"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size")->placeholderText(), QStringLiteral("30-400"));
    QCOMPARE(child<QLabel>(dialog.get(), "label_qrcode_size_tip")->text(), QStringLiteral("(30-400)"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_correct_x")->text(), QStringLiteral("1.5"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_correct_y")->text(), QStringLiteral("-0.5"));
    // In universal mode the printer group, the darkness field and the tips are hidden, and the
    // origin correction group is shown.
    QVERIFY(!child<QGroupBox>(dialog.get(), "groupBox_printer")->isVisible());
    QVERIFY(!child<QLabel>(dialog.get(), "label_print_darkness")->isVisible());
    QVERIFY(!child<QLineEdit>(dialog.get(), "lineEdit_print_darkness")->isVisible());
    QVERIFY(!child<QLabel>(dialog.get(), "label_tips")->isVisible());
    QVERIFY(child<QGroupBox>(dialog.get(), "groupBox_origin_correct")->isVisible());

    // Tenths of a millimetre: a 40 x 20 mm label is 400 x 200.
    QCOMPARE(child<QWidget>(dialog.get(), "widget_preview")->size(), QSize(400, 200));
    QLabel* qr = item(dialog.get(), "PLabel_qrcode_");
    QVERIFY(qr);
    // The 60 x 60 in the file gives way to the QR size of 100, at the file's (4, 4).
    QCOMPARE(qr->geometry(), QRect(4, 4, 100, 100));
    // On paper the bar code's width is its own.
    QLabel* barcode = item(dialog.get(), "PLabel_ccidbarcode_");
    QVERIFY(barcode);
    // Unlike on a label printer, the file's 300 x 50 is not multiplied by any scale.
    QCOMPARE(barcode->geometry(), QRect(10, 120, 300, 50));
    // The list was not empty, so no serial number item was added on opening.
    QCOMPARE(items(dialog.get(), "PLabel_sn_").size(), 0);
}

void TestPrintSet::opensWithoutFileAddsQrCodeAndSerial()
{
    auto dialog = open_designer();
    QVERIFY(!QFile::exists(QStringLiteral("config/label.ini")));
    // With no layout file the designer shows its defaults: brand Postek, 300 DPI, width 40 and QR
    // size 6.
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_brand")->currentText(), QStringLiteral("Postek"));
    QCOMPARE(child<QComboBox>(dialog.get(), "comboBox_dpi")->currentText(), QStringLiteral("300"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_width")->text(), QStringLiteral("40"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size")->text(), QStringLiteral("6"));
    // The default label at scale 12 gives 40 x 12 = 480 by 240, that is, a height of 20.
    QCOMPARE(child<QWidget>(dialog.get(), "widget_preview")->size(), QSize(480, 240));
    // With nothing to read, exactly two items are created: the QR code and the serial number.
    QCOMPARE(items(dialog.get()).size(), 2);
    QLabel* qr = item(dialog.get(), "PLabel_qrcode_");
    QVERIFY(qr);
    // At the origin, 6 x 29 = 174 square.
    QCOMPARE(qr->geometry(), QRect(0, 0, 6 * 29, 6 * 29));
    QLabel* serial = item(dialog.get(), "PLabel_sn_");
    QVERIFY(serial);
    QCOMPARE(serial->pos(), QPoint(0, 0));
    QCOMPARE(serial->font().pixelSize(), 20);
    // The serial item shows the translated serial caption followed by a sample number, in a
    // 20-pixel font.
    QCOMPARE(serial->text(), PUBLIC_Translate("LineStation.Serialnum") + QStringLiteral(":03001234567890123456"));
    // Opening writes nothing.
    QVERIFY(!QFile::exists(QStringLiteral("config/label.ini")));
}

void TestPrintSet::hiddenQrCodeStaysHidden()
{
    // Spelled as the designer writes it, read through another spelling.
    write_file(QStringLiteral("config/label.ini"), "[Qrcode]\nShow=false\n[SN]\nShow=false\n"
                                                   "[Labels]\n0=4, 5, 5, 20, 0, x, 0\n1=1, 8, 9, 16, 0, Keep, 1\n");
    auto dialog = open_designer();
    // Show=false in both sections leaves both check boxes off.
    QVERIFY(!child<QCheckBox>(dialog.get(), "checkBox_showQrCode")->isChecked());
    QVERIFY(!child<QCheckBox>(dialog.get(), "checkBox_showSN")->isChecked());
    // The serial number item is dropped while its check box is off.
    QCOMPARE(items(dialog.get()).size(), 1);
    QVERIFY(item(dialog.get(), "PLabel_text_"));
    // After a refresh the count is still one: neither the QR item nor the serial item comes back
    // while its box is off.
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_refresh"), Qt::LeftButton);
    QCOMPARE(items(dialog.get()).size(), 1);
}

void TestPrintSet::unusableEntriesAreLeftOut()
{
    // Three entries: one with only three fields, one of type 9, and one whose x is not a number.
    // Only the last is kept, with x read as 0. The bad LabelWidth does not stop the dialog from
    // opening.
    write_file(QStringLiteral("config/label.ini"), "[Basic]\nLabelWidth=abc\n"
                                                   "[Labels]\n0=1, 5, 5\n1=9, 1, 1, 1, 1, what, 1\n"
                                                   "2=1, x, 7, 16, 0, Still here, 2\n");
    auto dialog = open_designer();
    QCOMPARE(items(dialog.get()).size(), 1);
    QLabel* text = item(dialog.get(), "PLabel_text_");
    QVERIFY(text);
    QCOMPARE(text->pos(), QPoint(0, 7));
    QCOMPARE(text->text(), QStringLiteral("Still here"));
}

void TestPrintSet::imageItemShowsItsPicture()
{
    // A real 16 x 8 picture is written, and a second entry points to a file that is never created.
    const QString picture = m_dir.filePath(QStringLiteral("logo.png"));
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(picture));
    write_file(QStringLiteral("config/label.ini"),
               QStringLiteral("[Labels]\n0=3, 10, 20, 64, 32, %1, 0\n1=3, 200, 20, 40, 40, %2, 1\n")
                   .arg(picture, m_dir.filePath(QStringLiteral("gone.png")))
                   .toUtf8());
    auto dialog = open_designer();
    const QList<QLabel*> images = items(dialog.get(), "PLabel_image_");
    QCOMPARE(images.size(), 2);
    for (QLabel* shown : images) {
        // Both items show a non-null pixmap scaled to their geometry, including the one whose file
        // is missing.
        QVERIFY(!shown->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(shown->hasScaledContents());
    }
    // findChildren's order is not fixed, so the item at x 10 is taken as the one whose picture
    // exists.
    QLabel* present = images.at(0)->x() == 10 ? images.at(0) : images.at(1);
    QLabel* missing = present == images.at(0) ? images.at(1) : images.at(0);
    QCOMPARE(present->geometry(), QRect(10, 20, 64, 32));
    // The pixmap keeps the picture's own 16 x 8 size. Scaled contents stretch it to the item's 64
    // x 32 on screen.
    QCOMPARE(present->pixmap(Qt::ReturnByValue).size(), QSize(16, 8));
    // A file that is gone still leaves an item that can be seen, moved and deleted.
    QCOMPARE(missing->geometry(), QRect(200, 20, 40, 40));
}

void TestPrintSet::previewShowsShippedPictures_data()
{
    // Runs once with the pictures copied into the working folder's Resources and once without
    // them.
    QTest::addColumn<bool>("installed");
    QTest::newRow("pictures beside the tool") << true;
    QTest::newRow("pictures missing") << false;
}

void TestPrintSet::previewShowsShippedPictures()
{
    QFETCH(bool, installed);
    const struct
    {
        const char* prefix;
        const char* file;
    } pictures[] = {{"PLabel_qrcode_", "qc.png"}, {"PLabel_ccidbarcode_", "bc.png"}};
    for (const auto& picture : pictures) {
        const QString name = QString::fromLatin1(picture.file);
        // The source tree's picture must load, or the comparison at the end would hold for the
        // wrong reason.
        const QString shipped = QStringLiteral(LS_SOURCE_DIR "/Resources/") + name;
        QVERIFY2(!QImage(shipped).isNull(), qPrintable(shipped));
        // The build puts the runtime folders beside the executable.
        QCOMPARE(read_file(QStringLiteral(LS_BIN_DIR "/Resources/") + name), read_file(shipped));
        // Only the installed row copies qc.png and bc.png, so the other row opens the designer
        // with no Resources folder at all.
        if (installed) {
            QVERIFY(QDir().mkpath(QStringLiteral("Resources")));
            QVERIFY(QFile::copy(shipped, QStringLiteral("Resources/") + name));
        }
    }
    // One QR entry and one bar code entry, so each picture has exactly one item to check.
    write_file(QStringLiteral("config/label.ini"), "[Labels]\n0=0, 0, 0, 0, 0, , 0\n1=5, 20, 180, 1, 40, SN, 1\n");
    auto dialog = open_designer();
    for (const auto& picture : pictures) {
        QLabel* shown = item(dialog.get(), QString::fromLatin1(picture.prefix));
        QVERIFY(shown);
        QVERIFY(shown->hasScaledContents());
        // Both sides are converted to RGB32, so the comparison depends on pixels and not on how
        // each image was loaded.
        const QImage image = shown->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        const QImage file = QImage(QStringLiteral(LS_SOURCE_DIR "/Resources/") + QString::fromLatin1(picture.file))
                                .convertToFormat(QImage::Format_RGB32);
        // Without the files a stand-in keeps the item visible.
        QCOMPARE(image == file, installed);
    }
}

void TestPrintSet::dragStopsAtEdges_data()
{
    // The distance handed to drag, in preview pixels.
    QTest::addColumn<QPoint>("by");
    // "left" expects 0, "right" expects the far limit (area minus item size), and "moved" expects
    // start plus by. Each axis is chosen separately.
    QTest::addColumn<QString>("edgeX"); // "left", "right" or "moved"
    QTest::addColumn<QString>("edgeY");
    QTest::newRow("inside") << QPoint(30, 20) << "moved"
                            << "moved";
    QTest::newRow("right edge") << QPoint(700, 0) << "right"
                                << "moved";
    QTest::newRow("left edge") << QPoint(-300, 0) << "left"
                               << "moved";
    QTest::newRow("bottom edge") << QPoint(0, 400) << "moved"
                                 << "right";
    QTest::newRow("top edge") << QPoint(0, -200) << "moved"
                              << "left";
    // Both axes overshoot, so the item stops in the bottom right corner, still fully inside the
    // area.
    QTest::newRow("bottom right corner") << QPoint(900, 900) << "right"
                                         << "right";
}

void TestPrintSet::dragStopsAtEdges()
{
    QFETCH(QPoint, by);
    QFETCH(QString, edgeX);
    QFETCH(QString, edgeY);
    write_file(QStringLiteral("config/label.ini"), "[Labels]\n0=1, 100, 60, 24, 0, Drag me, 0\n");
    auto dialog = open_designer();
    const QSize area = child<QWidget>(dialog.get(), "widget_preview")->size();
    // With no Printer section the default 300 DPI, 40 x 20 mm label gives 480 x 240.
    QCOMPARE(area, QSize(480, 240));
    QLabel* label = item(dialog.get(), "PLabel_text_");
    QVERIFY(label);
    const QPoint start = label->pos();

    drag(label, by);

    // For the right edge the limit keeps the whole item visible. From x 100, by 700 would reach
    // 800, well past 480 minus the label's width, so x stops at that limit.
    auto expected = [](const QString& edge, int start, int by, int limit) {
        if (edge == QLatin1String("left"))
            return 0;
        if (edge == QLatin1String("right"))
            return limit;
        return start + by;
    };
    QCOMPARE(label->x(), expected(edgeX, start.x(), by.x(), area.width() - label->width()));
    QCOMPARE(label->y(), expected(edgeY, start.y(), by.y(), area.height() - label->height()));

    // The saved position is where the widget ended.
    save(dialog.get());
    // The file is read back through the shared label reader rather than the designer, so the check
    // covers what printing would receive.
    QList<PUBLIC_LabelEntry> entries;
    QVERIFY(PUBLIC_ReadLabelFile(QStringLiteral("config/label.ini"), nullptr, &entries));
    bool found = false;
    for (const PUBLIC_LabelEntry& entry : entries) {
        LabelItem saved;
        QVERIFY(PUBLIC_LabelItemFromFields(entry.second, &saved));
        // Type 1 is the one text entry in this layout, the item that was dragged.
        if (saved.type == 1) {
            QCOMPARE(QPoint(saved.x, saved.y), label->pos());
            found = true;
        }
    }
    QVERIFY(found);
}

void TestPrintSet::rightClickOnFixedItemOpensNoMenu_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::newRow("qr code") << "PLabel_qrcode_";
    QTest::newRow("serial number") << "PLabel_sn_";
}

void TestPrintSet::rightClickOnFixedItemOpensNoMenu()
{
    QFETCH(QString, prefix);
    // A QR entry and a type 4 serial entry, the two items that offer no menu.
    write_file(QStringLiteral("config/label.ini"), "[Labels]\n0=0, 0, 0, 0, 0, , 0\n1=4, 300, 200, 20, 0, x, 1\n");
    auto dialog = open_designer();
    QLabel* fixed = item(dialog.get(), prefix);
    QVERIFY(fixed);
    // A right click on either leaves no popup open and removes nothing.
    QTest::mouseClick(fixed, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(items(dialog.get()).size(), 2);
}

void TestPrintSet::rightClickDeletesTextItem()
{
    write_file(QStringLiteral("config/label.ini"), "[Labels]\n0=0, 0, 0, 0, 0, , 0\n1=1, 250, 100, 20, 0, Gone, 1\n"
                                                   "2=2, 10, 200, 100, 2, , 2\n");
    auto dialog = open_designer();
    QLabel* text = item(dialog.get(), "PLabel_text_");
    QVERIFY(text);
    // A text item does open a context menu.
    QTest::mouseClick(text, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // A single action, Delete.
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), PUBLIC_Translate("Public.Delete"));
    menu->actions().first()->trigger();
    // Triggering an action does not close the menu, so it is closed here before the counts are
    // taken.
    menu->close();

    // Only the text item goes. Two of the three items, the QR code and the line, remain.
    QCOMPARE(items(dialog.get(), "PLabel_text_").size(), 0);
    QCOMPARE(items(dialog.get()).size(), 2);
    save(dialog.get());
    // The deleted text does not reach the saved file.
    QVERIFY(!read_file(QStringLiteral("config/label.ini")).contains("Gone"));
}

void TestPrintSet::universalSwitchFollowsRoute()
{
    write_file(QStringLiteral("config/label.ini"),
               "[Printer]\nDPI=300\n[Qrcode]\nSize=6\n[Labels]\n0=0, 0, 0, 0, 0, , 0\n");
    auto dialog = open_designer();
    auto* size = child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size");
    auto* preview = child<QWidget>(dialog.get(), "widget_preview");
    QCOMPARE(size->text(), QStringLiteral("6"));
    QCOMPARE(preview->size(), QSize(480, 240));
    QCOMPARE(item(dialog.get(), "PLabel_qrcode_")->size(), QSize(6 * 29, 6 * 29));

    // Switching to the system printer replaces the QR size 6 with 100, because 6 is outside
    // 30-400. The preview becomes tenths of a millimetre of the 40 x 20 label, 400 x 200, and the
    // QR item becomes 100 square.
    click_box(child<QCheckBox>(dialog.get(), "checkBox_universal_print"));
    QCOMPARE(size->text(), QStringLiteral("100"));
    QCOMPARE(size->placeholderText(), QStringLiteral("30-400"));
    QCOMPARE(child<QLabel>(dialog.get(), "label_qrcode_size_tip")->text(), QStringLiteral("(30-400)"));
    QVERIFY(!child<QGroupBox>(dialog.get(), "groupBox_printer")->isVisible());
    QVERIFY(child<QGroupBox>(dialog.get(), "groupBox_origin_correct")->isVisible());
    QCOMPARE(preview->size(), QSize(400, 200));
    QCOMPARE(item(dialog.get(), "PLabel_qrcode_")->size(), QSize(100, 100));
    QString typed = QStringLiteral("20");
    int position = 0;
    // "20" is Intermediate rather than Invalid, since more typing could still bring it into
    // 30-400.
    QCOMPARE(size->validator()->validate(typed, position), QValidator::Intermediate);

    click_box(child<QCheckBox>(dialog.get(), "checkBox_universal_print"));
    // Back on the label printer, the size of 100 is above 20 and the field shows 4, not the 6 it
    // had before the switch.
    QCOMPARE(size->text(), QStringLiteral("4"));
    QCOMPARE(size->placeholderText(), QStringLiteral("1-20"));
    QCOMPARE(child<QLabel>(dialog.get(), "label_qrcode_size_tip")->text(), QStringLiteral("(1-20)"));
    QVERIFY(child<QGroupBox>(dialog.get(), "groupBox_printer")->isVisible());
    QCOMPARE(preview->size(), QSize(480, 240));
    QCOMPARE(item(dialog.get(), "PLabel_qrcode_")->size(), QSize(4 * 29, 4 * 29));

    // At 203 DPI the scale is 8 and the QR factor 24; Enter in a field refreshes.
    child<QComboBox>(dialog.get(), "comboBox_dpi")->setCurrentIndex(0);
    // Return in the QR field refreshes: 40 x 8 = 320 by 20 x 8 = 160, and the QR item is 4 x 24 =
    // 96 square.
    QTest::keyClick(size, Qt::Key_Return);
    QCOMPARE(preview->size(), QSize(320, 160));
    QCOMPARE(item(dialog.get(), "PLabel_qrcode_")->size(), QSize(4 * 24, 4 * 24));
}

void TestPrintSet::qrSizeSurvivesOpenAndSave_data()
{
    QTest::addColumn<bool>("universal");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("saved");
    // saved is both what the field shows after opening and what the file holds after saving.
    QTest::newRow("label printer, in range") << false << 5 << 5;
    // Only the operator's switch to the label printer shrinks a large size.
    QTest::newRow("label printer, above 20") << false << 25 << 25;
    QTest::newRow("label printer, far above 20") << false << 120 << 120;
    // The only row that changes its value: 6 is below 30 on a system printer and becomes 100.
    QTest::newRow("system printer, below 30") << true << 6 << 100;
    QTest::newRow("system printer, in range") << true << 250 << 250;
}

void TestPrintSet::qrSizeSurvivesOpenAndSave()
{
    QFETCH(bool, universal);
    QFETCH(int, stored);
    QFETCH(int, saved);
    // One QR entry, so the file has a Labels section besides the two settings under test.
    write_file(QStringLiteral("config/label.ini"),
               QStringLiteral("[Printer]\nUniversalPrint=%1\n[Qrcode]\nSize=%2\n[Labels]\n0=0, 0, 0, 0, 0, , 0\n")
                   .arg(universal ? "true" : "false")
                   .arg(stored)
                   .toUtf8());
    auto dialog = open_designer();
    // No switch happens on opening, so a label printer keeps 25 or 120 even though they are above
    // 20.
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size")->text(), QString::number(saved));
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_qrcode_size")->placeholderText(),
             universal ? QStringLiteral("30-400") : QStringLiteral("1-20"));
    save(dialog.get());
    LabelPrintConfig config;
    QVERIFY(PUBLIC_ReadLabelFile(QStringLiteral("config/label.ini"), &config, nullptr));
    QCOMPARE(config.universalPrint, universal);
    QCOMPARE(config.qrSize, saved);
}

void TestPrintSet::showQrCodeToggle()
{
    write_file(QStringLiteral("config/label.ini"), "[Labels]\n0=0, 150, 30, 0, 0, , 0\n");
    auto dialog = open_designer();
    QLabel* before = item(dialog.get(), "PLabel_qrcode_");
    QVERIFY(before);
    QCOMPARE(before->pos(), QPoint(150, 30));
    const QString firstName = before->objectName();

    // Unchecking the box and refreshing removes the QR item.
    click_box(child<QCheckBox>(dialog.get(), "checkBox_showQrCode"));
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_refresh"), Qt::LeftButton);
    QCOMPARE(items(dialog.get(), "PLabel_qrcode_").size(), 0);

    click_box(child<QCheckBox>(dialog.get(), "checkBox_showQrCode"));
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_refresh"), Qt::LeftButton);
    QLabel* after = item(dialog.get(), "PLabel_qrcode_");
    QVERIFY(after);
    // Brought back, it starts at (0,0) under a new running number. The old item at (150,30) is not
    // reused.
    QCOMPARE(after->pos(), QPoint(0, 0));
    QVERIFY(after->objectName() != firstName);
}

void TestPrintSet::saveIsWhatPrintingReads()
{
    // Twelve items, so that the file holds keys "10" and "11" besides "2".
    QByteArray layout = "[Comment]\nNote=hand written\n[Basic]\nLabelWidth=60\nLabelHeight=30\nExtra=1\n"
                        "[SN]\nShow=false\n[Labels]\n";
    // The QR entry comes first and is numbered 0.
    layout += "0=0, 0, 0, 0, 0, , 0\n";
    // Entry i is a text item at (20i, 10i) with size 12 and number i. For i = 11: "11=1, 220, 110,
    // 12, 0, Text 11, 11".
    for (int i = 1; i < 12; ++i)
        layout += QStringLiteral("%1=1, %2, %3, 12, 0, Text %1, %1\n").arg(i).arg(i * 20).arg(i * 10).toUtf8();
    write_file(QStringLiteral("config/label.ini"), layout);
    auto dialog = open_designer();
    QCOMPARE(items(dialog.get()).size(), 12);
    // The QR item moves from (0,0) by (40,15), checked later as (40, 15).
    drag(item(dialog.get(), "PLabel_qrcode_"), QPoint(40, 15));
    // Index 1 of the brand list shows up as TSC in the printing side's reading.
    child<QComboBox>(dialog.get(), "comboBox_brand")->setCurrentIndex(1);
    child<QLineEdit>(dialog.get(), "lineEdit_print_num")->setText(QStringLiteral("3"));
    save(dialog.get());

    const QByteArray saved = read_file(QStringLiteral("config/label.ini"));
    // Sections and keys the designer does not use are gone from the saved file.
    QVERIFY(!saved.contains("Comment"));
    QVERIFY(!saved.contains("hand written"));
    QVERIFY(!saved.contains("Extra"));

    // The printing side's own reading.
    PUBLIC_SetLabelFilePath(QStringLiteral("./config/label.ini"));
    // load_label_config reads the path set just above and fills gLabelPrintConfig and gLabelItems.
    // 0 is the result the test treats as success.
    QCOMPARE(load_label_config(), 0);
    QCOMPARE(gLabelPrintConfig.brand, QStringLiteral("TSC"));
    QCOMPARE(gLabelPrintConfig.printNum, 3);
    QCOMPARE(gLabelPrintConfig.labelWidth, 60);
    // The QR code counts as shown even though the layout never set Qrcode/Show.
    QVERIFY(gLabelPrintConfig.qrShow);
    QCOMPARE(gLabelItems.size(), 12);

    // The designer took the hand-written keys in the store's order ("0", "1",
    // "10", "11", "2", ...) and numbered its list afresh: saved key k holds the
    // item that came k-th. The printing side reads that order again.
    const QStringList loadedOrder{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"};
    QList<PUBLIC_LabelEntry> entries;
    QVERIFY(PUBLIC_ReadLabelFile(QStringLiteral("config/label.ini"), nullptr, &entries));
    QCOMPARE(entries.size(), 12);
    QStringList savedKeys;
    for (const PUBLIC_LabelEntry& entry : entries)
        savedKeys << entry.first;
    QCOMPARE(savedKeys, loadedOrder);
    for (int i = 0; i < entries.size(); ++i) {
        // Field 6 of every saved entry repeats its own key.
        QCOMPARE(entries.at(i).second.value(6), entries.at(i).first);
        // Saved key k holds the k-th loaded item, whose original number is loadedOrder[k]. For
        // example, key "2" holds the item first numbered 10.
        const int original = loadedOrder.at(entries.at(i).first.toInt()).toInt();
        // The printing side keeps the file's order, so gLabelItems[i] matches entries[i].
        const LabelItem& printed = gLabelItems.at(i);
        if (original == 0) {
            QCOMPARE(printed.type, 0);
            QCOMPARE(QPoint(printed.x, printed.y), QPoint(40, 15));
            // The QR width is the default size 6 x 29 = 174.
            QCOMPARE(printed.width, 6 * 29);
        } else {
            QCOMPARE(printed.type, 1);
            QCOMPARE(printed.text, QStringLiteral("Text %1").arg(original));
            QCOMPARE(QPoint(printed.x, printed.y), QPoint(original * 20, original * 10));
            QCOMPARE(printed.width, 12);
        }
    }
}

void TestPrintSet::saveKeepsFieldValueForBadInput()
{
    auto dialog = open_designer();
    auto* width = child<QLineEdit>(dialog.get(), "lineEdit_width");
    // An empty width is saved as 40, and the field shows 40 again after saving.
    width->clear();
    // "abc" is not a number, and the saved x offset is 0.
    child<QLineEdit>(dialog.get(), "lineEdit_correct_x")->setText(QStringLiteral("abc"));
    child<QLineEdit>(dialog.get(), "lineEdit_height")->setText(QStringLiteral("25"));
    // Two digits pass the validator while typing, but 95 is beyond 1-15.
    child<QLineEdit>(dialog.get(), "lineEdit_print_darkness")->setText(QStringLiteral("95"));
    // The save notice still appears despite the bad fields.
    save(dialog.get());
    LabelPrintConfig config;
    QVERIFY(PUBLIC_ReadLabelFile(QStringLiteral("config/label.ini"), &config, nullptr));
    QCOMPARE(config.labelWidth, 40);
    QCOMPARE(config.labelHeight, 25);
    QCOMPARE(config.xOffset, 0.0);
    // The darkness of 95 is not saved. The file holds 8.
    QCOMPARE(config.printDarkness, 8);
    QCOMPARE(width->text(), QStringLiteral("40"));
}

void TestPrintSet::doubleClickEditsItem()
{
    write_file(QStringLiteral("config/label.ini"), "[Labels]\n0=0, 300, 0, 0, 0, , 0\n1=1, 50, 60, 18, 0, Old, 1\n");
    auto dialog = open_designer();
    QLabel* text = item(dialog.get(), "PLabel_text_");
    QVERIFY(text);

    QString title;
    QString shownText;
    QString shownSize;
    // The handler reads the edit dialog's fields before changing them, so the checks below show
    // what it was prefilled with.
    answer_modal<QDialog>([&](QDialog* edit) {
        title = edit->windowTitle();
        shownText = edit->findChild<QLineEdit*>("lineEdit_text")->text();
        shownSize = edit->findChild<QLineEdit*>("lineEdit_w")->text();
        edit->findChild<QLineEdit*>("lineEdit_text")->setText(QStringLiteral("New text"));
        edit->findChild<QLineEdit*>("lineEdit_w")->setText(QStringLiteral("30"));
        edit->findChild<QLineEdit*>("lineEdit_x")->setText(QStringLiteral("70"));
        edit->findChild<QLineEdit*>("lineEdit_y")->setText(QStringLiteral("80"));
        // On confirm, w becomes the text item's font size, 30, and x and y its position.
        QTest::mouseClick(edit->findChild<QPushButton*>("btn_confirm"), Qt::LeftButton);
    });
    // The double click opens the edit dialog, answered above, before it returns.
    QTest::mouseDClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));

    QCOMPARE(title, PUBLIC_Translate("PrintLabel.CustomEdit"));
    QCOMPARE(shownText, QStringLiteral("Old"));
    QCOMPARE(shownSize, QStringLiteral("18"));
    QCOMPARE(text->text(), QStringLiteral("New text"));
    QCOMPARE(text->font().pixelSize(), 30);
    QCOMPARE(text->pos(), QPoint(70, 80));

    // After a save, the printing side's loader sees the new text, a width of 30 and the position
    // (70, 80).
    save(dialog.get());
    PUBLIC_SetLabelFilePath(QStringLiteral("./config/label.ini"));
    load_label_config();
    bool found = false;
    for (const LabelItem& printed : gLabelItems) {
        if (printed.type == 1) {
            QCOMPARE(printed.text, QStringLiteral("New text"));
            QCOMPARE(printed.width, 30);
            QCOMPARE(QPoint(printed.x, printed.y), QPoint(70, 80));
            found = true;
        }
    }
    QVERIFY(found);
}

void TestPrintSet::customAddCreatesItem_data()
{
    // The type is looked up in the type list's data. w, h and text are typed into the add dialog,
    // and shown is the text the new item should display.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("w");
    QTest::addColumn<QString>("h");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("text") << 1 << "PLabel_text_"
                          << "16"
                          << ""
                          << "Batch 7"
                          << "Batch 7";
    QTest::newRow("line") << 2 << "PLabel_line_"
                          << "200"
                          << "4"
                          << ""
                          << "";
    // CCID and MAC items are typed no text, yet show a sample value with their caption.
    QTest::newRow("ccid") << 6 << "PLabel_ccid_"
                          << "14"
                          << ""
                          << ""
                          << "ICCID:89861122219041470996";
    QTest::newRow("mac") << 7 << "PLabel_mac_"
                         << "14"
                         << ""
                         << ""
                         << "MAC:C4:98:94:D0:00:C8";
    // A bar code with w 1 and h 30 shows no text.
    QTest::newRow("bar code") << 5 << "PLabel_ccidbarcode_"
                              << "1"
                              << "30"
                              << ""
                              << "";
}

void TestPrintSet::customAddCreatesItem()
{
    QFETCH(int, type);
    QFETCH(QString, prefix);
    QFETCH(QString, w);
    QFETCH(QString, h);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    auto dialog = open_designer();
    const int before = items(dialog.get()).size();
    auto* types = child<QComboBox>(dialog.get(), "comboBox_label_type");
    // Selected by item data, because list positions and types differ.
    types->setCurrentIndex(types->findData(type));

    QString title;
    answer_modal<QDialog>([&](QDialog* edit) {
        title = edit->windowTitle();
        edit->findChild<QLineEdit*>("lineEdit_w")->setText(w);
        edit->findChild<QLineEdit*>("lineEdit_h")->setText(h);
        edit->findChild<QLineEdit*>("lineEdit_text")->setText(text);
        edit->findChild<QLineEdit*>("lineEdit_x")->setText(QStringLiteral("40"));
        edit->findChild<QLineEdit*>("lineEdit_y")->setText(QStringLiteral("50"));
        QTest::mouseClick(edit->findChild<QPushButton*>("btn_confirm"), Qt::LeftButton);
    });
    // Clicking Add opens the modal answered above, titled with the add caption.
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_custom_add"), Qt::LeftButton);
    QCOMPARE(title, PUBLIC_Translate("PrintLabel.CustomAdd"));
    QCOMPARE(items(dialog.get()).size(), before + 1);
    QLabel* added = item(dialog.get(), prefix);
    QVERIFY(added);
    QVERIFY(added->isVisible());
    // The typed x and y of 40 and 50 become the item's position.
    QCOMPARE(added->pos(), QPoint(40, 50));
    QCOMPARE(added->text(), shown);

    save(dialog.get());
    QList<PUBLIC_LabelEntry> entries;
    QVERIFY(PUBLIC_ReadLabelFile(QStringLiteral("config/label.ini"), nullptr, &entries));
    LabelItem saved;
    // The added item is the last entry in the saved file.
    QVERIFY(PUBLIC_LabelItemFromFields(entries.last().second, &saved));
    QCOMPARE(saved.type, type);
    QCOMPARE(saved.width, w.toInt());
    // Rows without an h type an empty string, which toInt turns into 0.
    QCOMPARE(saved.height, h.toInt());
    // A bar code is saved with the text "CCID" although it shows none. The other kinds save
    // exactly what they show.
    if (type == 5)
        QCOMPARE(saved.text, QStringLiteral("CCID"));
    else
        QCOMPARE(saved.text, shown);
}

void TestPrintSet::customAddCancelledAddsNothing()
{
    auto dialog = open_designer();
    const int before = items(dialog.get()).size();
    // The add dialog is rejected, and the item count must not change.
    answer_modal<QDialog>([](QDialog* edit) { edit->reject(); });
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_custom_add"), Qt::LeftButton);
    QCOMPARE(items(dialog.get()).size(), before);
}

void TestPrintSet::loadButtonReadsChosenFile()
{
    auto dialog = open_designer();
    const QString other = m_dir.filePath(QStringLiteral("other.ini"));
    // Another layout outside config, with width 70 and one line item.
    write_file(other, "[Basic]\nLabelWidth=70\n[Labels]\n0=2, 5, 6, 70, 2, , 0\n");

    QString caption;
    answer_modal<QFileDialog>([&](QFileDialog* files) {
        caption = files->windowTitle();
        // Picks the other file in the open dialog, whose title is checked as the translated Open.
        choose_file(files, other);
    });
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_loadconfig"), Qt::LeftButton);
    QCOMPARE(caption, PUBLIC_Translate("Public.Open"));
    // The chosen file's values replace the defaults in the fields and in the preview.
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_width")->text(), QStringLiteral("70"));
    QCOMPARE(items(dialog.get()).size(), 1);
    QVERIFY(item(dialog.get(), "PLabel_line_"));
    // Nothing is written until saved.
    QVERIFY(!QFile::exists(QStringLiteral("config/label.ini")));
}

void TestPrintSet::saveAsCopiesLayout()
{
    write_file(QStringLiteral("config/label.ini"), kPrinterLayout);
    auto dialog = open_designer();
    const QString target = m_dir.filePath(QStringLiteral("copy.ini"));
    // Stale content in the target shows that save as replaces the file and does not merge into it.
    write_file(target, "[Old]\nstale=1\n");
    answer_modal<QFileDialog>([&](QFileDialog* files) { choose_file(files, target); });
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_save_as"), Qt::LeftButton);
    const QByteArray copy = read_file(target);
    QVERIFY(!copy.isEmpty());
    // The copy is byte for byte the same as config/label.ini.
    QCOMPARE(copy, read_file(QStringLiteral("config/label.ini")));
    QVERIFY(!copy.contains("stale"));
}

void TestPrintSet::saveAsOntoLayoutItselfKeepsIt()
{
    write_file(QStringLiteral("config/label.ini"), kPrinterLayout);
    auto dialog = open_designer();
    answer_modal<QFileDialog>([](QFileDialog* files) {
        // The absolute path of the layout itself is chosen as the target of save as.
        choose_file(files, QDir::current().absoluteFilePath(QStringLiteral("config/label.ini")));
    });
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btn_save_as"), Qt::LeftButton);
    LabelPrintConfig config;
    QVERIFY(PUBLIC_ReadLabelFile(QStringLiteral("config/label.ini"), &config, nullptr));
    // The layout is still readable after saving onto itself and keeps kPrinterLayout's width of
    // 50.
    QCOMPARE(config.labelWidth, 50);
}

// Creates the application the widgets need and runs the slots in the order they are declared, each
// data function feeding the test of the same name.
QTEST_MAIN(TestPrintSet)
#include "test_printset.moc"

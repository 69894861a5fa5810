// Every caption of the label designer and its item dialog comes from the
// translation catalogue: with the Chinese catalogue loaded, no text of the
// dialogs may be one the catalogue does not hold. The few texts that are not
// words (numbers, ranges, printer makers' names, preview contents) are allowed
// by name below.
#define QTEST_QPA_MOUSE_HANDLING
#include "labelcustomedit.h"
#include "printset.h"
#include "public_translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {
struct Caption
{
    // Object name of the widget that shows the text, or of the dialog itself for its window title;
    // failures are reported under this name.
    QString widget; // object name
    // Empty for a label's or button's own text; otherwise "title", "item N", "tab N" or "header
    // N", so a failure points at the exact entry.
    QString where;  // which of its texts
    QString text;
};

// Texts that are not words of any language, by the widget that shows them.
struct Allowed
{
    // Compared exactly with the caption's widget name, so an entry exempts texts of that one
    // widget and of no other.
    const char* widget;
    // Anchored regular expression that must cover the whole caption, e.g. "(1-40)" passes for
    // label_qrcode_size_tip but "(1-40) px" would not.
    const char* pattern;
};
// A caption is exempt only when both fields of one entry fit: "300" passes on comboBox_dpi but is
// reported on any other widget.
const Allowed kAllowed[] = {
    // Printer makers' names, stored as the brand of the layout.
    {"comboBox_brand", "^(Postek|TSC)$"},
    {"comboBox_dpi", "^(203|300)$"},
    // The layout names these item kinds by their abbreviations.
    {"comboBox_label_type", "^(CCID|MAC)$"},
    {"comboBox_type", "^CCID$"},
    {"label_qrcode_size_tip", "^\\(\\d+-\\d+\\)$"},
};

// Scans every entry in order and returns true on the first whose widget and pattern both fit;
// false when none does, which includes any widget with an empty object name.
bool allowed_by_name(const QString& widget, const QString& text)
{
    for (const Allowed& entry : kAllowed) {
        // The expression is compiled on each call; a pattern that fails to compile finds no match,
        // so that entry allows nothing.
        if (widget == QLatin1String(entry.widget) &&
            QRegularExpression(QString::fromLatin1(entry.pattern)).match(text).hasMatch())
            return true;
    }
    return false;
}

// The second argument becomes the caption's widget field; each section's text comes from the
// model's header data in the header's own orientation.
void add_header(QList<Caption>* out, const QString& where, QHeaderView* header)
{
    // A missing header or model gives nothing, and a hidden header is skipped so its default
    // section numbers are not checked as words.
    if (!header || !header->model() || header->isHidden())
        return;
    // One caption per section, named "header 0", "header 1" and so on.
    for (int section = 0; section < header->count(); ++section)
        out->append({where, QStringLiteral("header %1").arg(section),
                     header->model()->headerData(section, header->orientation()).toString()});
}

// Everything a dialog shows as a caption, hidden widgets included: another item
// type or printer route shows them.
QList<Caption> captions(QWidget* root)
{
    QList<Caption> out;
    // The window title is the first caption, filed under the root's own object name.
    out.append({root->objectName(), QStringLiteral("title"), root->windowTitle()});
    // findChildren is recursive, so widgets on hidden pages and in nested containers are walked as
    // well.
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QString name = widget->objectName();
        // Item widgets of the preview show the label's contents.
        if (widget->parentWidget() && widget->parentWidget()->objectName() == QLatin1String("widget_preview") &&
            name.startsWith(QLatin1String("PLabel_")))
            continue;
        // The type checks are independent, so a widget that is of more than one of these kinds
        // adds a caption for each.
        if (auto* label = qobject_cast<QLabel*>(widget))
            out.append({name, QString(), label->text()});
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            out.append({name, QString(), button->text()});
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            out.append({name, QStringLiteral("title"), group->title()});
        // Every item is taken, not just the current one, so choices the operator has not opened
        // are checked too.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                out.append({name, QStringLiteral("item %1").arg(i), combo->itemText(i)});
        }
        // The bar inside a tab widget is itself a child, so tab texts arrive through this branch.
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                out.append({name, QStringLiteral("tab %1").arg(i), tabs->tabText(i)});
        }
        // Both the column and the row header are read; add_header drops whichever of them is
        // hidden.
        if (auto* table = qobject_cast<QTableView*>(widget)) {
            add_header(&out, name, table->horizontalHeader());
            add_header(&out, name, table->verticalHeader());
        }
        if (auto* tree = qobject_cast<QTreeView*>(widget))
            add_header(&out, name, tree->header());
    }
    // Captions follow the order of findChildren and are not deduplicated.
    return out;
}
} // namespace

class TestLabelDesignerTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printSetCaptions_data();
    void printSetCaptions();
    void deleteMenuIsTranslated();
    void itemDialogCaptions_data();
    void itemDialogCaptions();

private:
    // Reports every caption that is neither a catalogue text nor allowed by name.
    QStringList foreign_captions(QWidget* root) const;
    static void write_layout(const QByteArray& text);

    // Membership is exact string equality, so a caption with an extra space or different
    // punctuation counts as foreign.
    QSet<QString> m_texts; // every text of the Chinese catalogue
    // Made the current directory for the whole run, so every relative "config" path used by the
    // dialogs and the test lands inside it.
    QTemporaryDir m_dir;
};

void TestLabelDesignerTexts::initTestCase()
{
    // LS_SOURCE_DIR points at the source tree, so the catalogue is read in place rather than
    // copied next to the test.
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/zh-cn.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    // Loaded into the global gLanguageJson before any dialog is built, so the dialogs are
    // constructed with the Chinese catalogue.
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
    QVERIFY(!gLanguageJson.isEmpty());
    // Two levels: each group is an object of key to text; a value that is not an object yields an
    // empty object and adds nothing.
    for (auto group = gLanguageJson.begin(); group != gLanguageJson.end(); ++group) {
        const QJsonObject members = group.value().toObject();
        for (auto member = members.begin(); member != members.end(); ++member)
            m_texts.insert(member.value().toString());
    }
    // Values that are not strings convert to empty strings; removing the empty string leaves only
    // real texts in the set.
    m_texts.remove(QString());
    // The designer works in "./config" as the tool does beside its executable.
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestLabelDesignerTexts::init()
{
    // Runs before every test function and every data row, so no row sees a label.ini left by an
    // earlier one.
    QDir(QStringLiteral("config")).removeRecursively();
    QVERIFY(QDir().mkpath(QStringLiteral("config")));
}

void TestLabelDesignerTexts::cleanup()
{
    // A modal still open fails the row here, and a popup is closed so it cannot take the input of
    // the next row.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

void TestLabelDesignerTexts::write_layout(const QByteArray& text)
{
    // Relative to the temporary directory made current in initTestCase; Truncate drops any earlier
    // content.
    QFile file(QStringLiteral("config/label.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QStringList TestLabelDesignerTexts::foreign_captions(QWidget* root) const
{
    // Translated once per call, because the coordinate labels show this word followed by an axis
    // letter.
    const QString coordinate = PUBLIC_Translate(QStringLiteral("PrintLabel.coordinate"));
    QStringList foreign;
    for (const Caption& caption : captions(root)) {
        // Empty texts are skipped, so a widget with no caption at all never fails the check.
        if (caption.text.isEmpty() || m_texts.contains(caption.text) || allowed_by_name(caption.widget, caption.text))
            continue;
        // The coordinate fields join the catalogue's word with their axis.
        if ((caption.widget == QLatin1String("label_x") && caption.text == coordinate + QStringLiteral(" X")) ||
            (caption.widget == QLatin1String("label_y") && caption.text == coordinate + QStringLiteral(" Y")))
            continue;
        // Builds the location shown in the failure message, e.g. comboBox_type item 0: "…".
        const QString where =
            caption.where.isEmpty() ? caption.widget : caption.widget + QLatin1Char(' ') + caption.where;
        foreign.append(QStringLiteral("%1: \"%2\"").arg(where, caption.text));
    }
    return foreign;
}

void TestLabelDesignerTexts::printSetCaptions_data()
{
    QTest::addColumn<QByteArray>("layout");
    // An empty array writes no file, so the designer starts without any stored layout.
    QTest::newRow("no layout file") << QByteArray();
    // Every item type on the preview, on a label printer.
    QTest::newRow("label printer, every item") << QByteArray("[Printer]\nBrand=TSC\nDPI=300\n[Labels]\n"
                                                             "0=0, 0, 0, 0, 0, , 0\n"
                                                             "1=1, 200, 40, 18, 0, Hello, 1\n"
                                                             "2=2, 0, 300, 400, 3, , 2\n"
                                                             "3=3, 300, 10, 40, 40, gone.png, 3\n"
                                                             "4=4, 130, 10, 24, 0, x, 4\n"
                                                             "5=5, 20, 200, 2, 40, SN, 5\n"
                                                             "6=6, 10, 250, 16, 0, x, 6\n"
                                                             "7=7, 10, 270, 16, 0, x, 7\n");
    // Takes the UniversalPrint route with an origin offset set, which shows the other printer
    // widgets.
    QTest::newRow("system printer") << QByteArray("[Printer]\nUniversalPrint=true\n[OriginCorrect]\nXOffset=1.5\n");
}

void TestLabelDesignerTexts::printSetCaptions()
{
    QFETCH(QByteArray, layout);
    // Only a non-empty layout is written, which is how the first row runs with no file.
    if (!layout.isEmpty())
        write_layout(layout);
    PrintSet dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The title must equal the catalogue entry itself, not merely be some text the catalogue
    // contains.
    QCOMPARE(dialog.windowTitle(), PUBLIC_Translate(QStringLiteral("TestItems.LabelSet")));
    // The walk must see the whole dialog, not just an empty shell.
    QVERIFY(captions(&dialog).size() > 30);
    const QStringList foreign = foreign_captions(&dialog);
    // All foreign captions are joined with "; " into one failure message, so a single run lists
    // every offending widget.
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral("; "))));
}

void TestLabelDesignerTexts::deleteMenuIsTranslated()
{
    // A single label entry, so exactly one PLabel_text_ widget is expected on the preview.
    write_layout("[Labels]\n0=1, 100, 60, 24, 0, Menu, 0\n");
    PrintSet dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel* text = nullptr;
    // If several match, the last one found is used.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QLatin1String("PLabel_text_")))
            text = label;
    }
    QVERIFY(text);
    // With QTEST_QPA_MOUSE_HANDLING defined, the click is delivered through the window system like
    // a real one; (3, 3) lies inside the label.
    QTest::mouseClick(text, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    // The menu may appear after the click returns, so this polls until the active popup is a
    // QMenu.
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(!menu->actions().isEmpty());
    // Each action's text must be a catalogue text verbatim.
    for (const QAction* action : menu->actions())
        QVERIFY2(m_texts.contains(action->text()), qPrintable(action->text()));
    // Closing here keeps cleanup from having to close the menu for the next test.
    menu->close();
}

void TestLabelDesignerTexts::itemDialogCaptions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("universal");
    QTest::addColumn<bool>("adding");
    // Indexed by type, so names[type] labels the row for item type 0 to 7.
    const char* const names[] = {"qrcode", "text", "line", "image", "sn", "bar code", "ccid", "mac"};
    // Sixteen rows, an add and an edit for each type, all with universal false; two more follow
    // for type 5 with universal true.
    for (int type = 0; type < 8; ++type) {
        QTest::addRow("%s, add", names[type]) << type << false << true;
        QTest::addRow("%s, edit", names[type]) << type << false << false;
    }
    QTest::newRow("bar code on paper, add") << 5 << true << true;
    QTest::newRow("bar code on paper, edit") << 5 << true << false;
}

void TestLabelDesignerTexts::itemDialogCaptions()
{
    QFETCH(int, type);
    QFETCH(bool, universal);
    QFETCH(bool, adding);
    // Type 5 is edited with "SN", every other type with "Hello".
    const QString text = type == 5 ? QStringLiteral("SN") : QStringLiteral("Hello");
    // Adding passes an empty text at 0, 0; editing passes the text at 20, 30. The values 5 and 6
    // are the same in every row.
    LabelCustomEdit dialog(nullptr, type, adding ? QString() : text, adding ? 0 : 20, adding ? 0 : 30, 5, 6, universal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Adding and editing are told apart only by the title key.
    QCOMPARE(dialog.windowTitle(), PUBLIC_Translate(adding ? QStringLiteral("PrintLabel.CustomAdd")
                                                           : QStringLiteral("PrintLabel.CustomEdit")));
    // A lower floor than the designer's 30, because this dialog holds fewer captions.
    QVERIFY(captions(&dialog).size() > 8);
    const QStringList foreign = foreign_captions(&dialog);
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestLabelDesignerTexts)
#include "test_labeldesignertexts.moc"

// What the operator reads in the main window on a 1600x900 screen, in each
// shipped language: every caption fits its widget as the style sheet lays it
// out, a 20-character serial number is read whole in the device table, and
// every control is named in the chosen language. No camera is involved: the
// window sends nothing until "Search device" is pressed, which this test never
// does.
#include "apppaths.h"
#include "linestation.h"
#include "public_searchdeviceinfo.h"
#include "public_translate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QSize kScreen(1600, 900);

QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

bool loadCatalogue(const QString& language)
{
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/") + language + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    gLanguageJson = document.object();
    return document.isObject() && !gLanguageJson.isEmpty();
}

// The application as the tool starts it: its font and its style sheet.
void styleLikeTheTool()
{
    QFont font;
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    QFile qss(QStringLiteral(LS_SOURCE_DIR "/qss/linestation.qss"));
    if (qss.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
}

QString nameOf(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Only the item delegate knows how it fills the option it paints a cell with.
class CellOption : public QStyledItemDelegate
{
public:
    QStyleOptionViewItem of(const QTableWidget* table, const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.font = table->font();
        option.fontMetrics = QFontMetrics(table->font());
        option.rect = table->visualRect(index);
        option.displayAlignment = Qt::AlignCenter;
        option.textElideMode = table->textElideMode();
        option.widget = table;
        initStyleOption(&option, index);
        return option;
    }
};

// The width a cell's text can use: the style's text rectangle less the margin
// the item painter keeps on each side before it elides.
int cellTextWidth(const QTableWidget* table, const QModelIndex& index, QFont* font)
{
    const QStyleOptionViewItem option = CellOption().of(table, index);
    *font = option.font;
    QStyle* style = table->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, table);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    return text.width() - 2 * margin;
}

// Captions that do not fit where they are laid out, as "name: text (needs N, has M)".
QStringList cutCaptions(QWidget* window)
{
    QStringList cut;
    const auto check = [&cut](const QWidget* widget, const QString& text, const QFont& font, int room) {
        const int needs = QFontMetrics(font).horizontalAdvance(text);
        if (needs > room)
            cut.append(
                QStringLiteral("%1: \"%2\" (needs %3 px, has %4)").arg(nameOf(widget), text).arg(needs).arg(room));
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QStyle* style = widget->style();
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            if (button->isFlat())
                option.features |= QStyleOptionButton::Flat;
            const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            check(button, button->text(), button->font(), contents.width());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect contents = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            check(box, box->text(), box->font(), contents.width());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            const int indent = qMax(label->indent(), 0);
            check(label, label->text(), label->font(), label->contentsRect().width() - 2 * label->margin() - indent);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (group->title().isEmpty())
                continue;
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.textAlignment = group->alignment();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (group->isCheckable())
                option.subControls |= QStyle::SC_GroupBoxCheckBox;
            const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            // The title rectangle is as wide as the text; it must end inside the box.
            check(group, group->title(), group->font(), group->width() - title.left());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.frame = combo->hasFrame();
            option.subControls = QStyle::SC_All;
            const QRect field =
                style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            // Any item may be the one shown; the label keeps 1 px each side.
            for (int i = 0; i < combo->count(); ++i)
                check(combo, combo->itemText(i), combo->font(), field.width() - 2);
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            QHeaderView* header = table->horizontalHeader();
            for (int section = 0; section < header->count(); ++section) {
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = section;
                option.text = table->model()->headerData(section, Qt::Horizontal).toString();
                option.rect =
                    QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
                const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &option, header);
                // The style sheet paints the sections bold.
                QFont bold = header->font();
                bold.setBold(true);
                check(header, option.text, bold, label.width());
            }
        }
    }
    return cut;
}

// A run of two or more letters with a lower-case one in it is a word of some
// language; capitals and digits alone (CCID, IMEI, 4G/5G) read the same in all.
bool hasWord(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*"));
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        if (it.next().capturedLength() >= 2)
            return true;
    }
    return false;
}

bool hasHan(const QString& text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}
} // namespace

class TestStationLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void captionsFitAt1600x900_data();
    void captionsFitAt1600x900();
    void serialNumberAndAddressAreReadWhole_data();
    void serialNumberAndAddressAreReadWhole();
    void everyControlIsNamedInTheLanguage_data();
    void everyControlIsNamedInTheLanguage();

private:
    void open(const QString& language);
    void languageRows();

    QTemporaryDir m_dir;
    std::unique_ptr<LineStation> m_window;
};

void TestStationLayout::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No config.ini here: the window's own defaults.
    QDir::setCurrent(m_dir.path());
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
    styleLikeTheTool();
}

void TestStationLayout::cleanup()
{
    m_window.reset();
    gLanguageJson = QJsonObject();
}

void TestStationLayout::languageRows()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en-us") << QStringLiteral("en-us");
    QTest::newRow("zh-cn") << QStringLiteral("zh-cn");
}

// The window as a maximised frameless window fills a 1600x900 screen; the
// offscreen screen is smaller, so the geometry is given outright.
void TestStationLayout::open(const QString& language)
{
    QVERIFY(loadCatalogue(language));
    m_window = std::make_unique<LineStation>();
    m_window->setGeometry(QRect(QPoint(0, 0), kScreen));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QApplication::processEvents();
    // A window that needs more than the screen cannot be maximised onto it.
    QCOMPARE(m_window->size(), kScreen);
}

void TestStationLayout::captionsFitAt1600x900_data()
{
    languageRows();
}

void TestStationLayout::captionsFitAt1600x900()
{
    QFETCH(QString, language);
    open(language);
    if (QTest::currentTestFailed())
        return;
    // The speed label must hold the slider's largest value too.
    auto* speed = m_window->findChild<QSlider*>(QStringLiteral("horizontalSlider_speed"));
    QVERIFY(speed);
    speed->setValue(speed->maximum());
    QApplication::processEvents();
    QStringList cut = cutCaptions(m_window.get());

    // Captions the window changes while it runs fit as well: the pipeline
    // button's other texts, the talk-back state and the pipeline's headings.
    const QList<QPair<const char*, const char*>> later{{"btn_start_perform", "LineStation.StopAutoDraw"},
                                                       {"btn_start_perform", "Public.PleaseWait"},
                                                       {"label_talk_state", "LineStation.Talking"}};
    for (const auto& caption : later) {
        auto* widget = m_window->findChild<QWidget*>(QString::fromLatin1(caption.first));
        QVERIFY(widget);
        widget->setProperty("text", T(caption.second));
        QApplication::processEvents();
        QCOMPARE(m_window->size(), kScreen);
        cut += cutCaptions(m_window.get());
    }
    auto* table = m_window->findChild<QTableWidget*>(QStringLiteral("tableWidget_searchdevice"));
    QVERIFY(table);
    table->setHorizontalHeaderLabels({T("LineStation.Number"), T("LineStation.Serialnum"), T("LineStation.Status")});
    QApplication::processEvents();
    cut += cutCaptions(m_window.get());
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));
}

void TestStationLayout::serialNumberAndAddressAreReadWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("ip");
    for (const char* language : {"en-us", "zh-cn"}) {
        QTest::addRow("%s digits", language) << QString::fromLatin1(language) << QStringLiteral("1a2b0000000000000000")
                                             << QStringLiteral("192.168.100.200");
        QTest::addRow("%s letters", language)
            << QString::fromLatin1(language) << QStringLiteral("abcdefmnopqrstuvwxyz") << QStringLiteral("10.0.0.1");
    }
}

void TestStationLayout::serialNumberAndAddressAreReadWhole()
{
    QFETCH(QString, language);
    QFETCH(QString, serial);
    QFETCH(QString, ip);
    QCOMPARE(serial.size(), 20);
    open(language);
    if (QTest::currentTestFailed())
        return;
    PUBLIC_SearchDeviceInfo info;
    info.deviceType = QStringLiteral("IPC");
    info.deviceName = QStringLiteral("IPC-4G-PTZ");
    info.serialNo = serial;
    info.localIp = ip;
    m_window->slot_search_device_info(info);
    // Enough rows for the vertical scroll bar to take its share.
    for (int i = 0; i < 40; ++i) {
        info.serialNo = QStringLiteral("%1").arg(i, 20, 10, QLatin1Char('0'));
        m_window->slot_search_device_info(info);
    }
    QApplication::processEvents();

    auto* table = m_window->findChild<QTableWidget*>(QStringLiteral("tableWidget_searchdevice"));
    QVERIFY(table);
    QCOMPARE(table->item(0, 1)->text(), serial);
    QCOMPARE(table->item(0, 2)->text(), ip);
    // The address is what the operator double-clicks by; it is read whole too.
    QStringList cut;
    for (int column : {1, 2}) {
        const QModelIndex cell = table->model()->index(0, column);
        QFont font;
        const int room = cellTextWidth(table, cell, &font);
        const int needs = QFontMetrics(font).horizontalAdvance(cell.data().toString());
        if (needs > room)
            cut.append(QStringLiteral("column %1 holds %2 px of the %3 px \"%4\" needs")
                           .arg(column)
                           .arg(room)
                           .arg(needs)
                           .arg(cell.data().toString()));
        // Whole means without scrolling the table sideways.
        const int left = table->columnViewportPosition(column);
        const int right = left + table->columnWidth(column);
        if (left < 0 || right > table->viewport()->width())
            cut.append(QStringLiteral("column %1 spans %2..%3 px of a %4 px view")
                           .arg(column)
                           .arg(left)
                           .arg(right)
                           .arg(table->viewport()->width()));
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));
}

void TestStationLayout::everyControlIsNamedInTheLanguage_data()
{
    languageRows();
}

void TestStationLayout::everyControlIsNamedInTheLanguage()
{
    QFETCH(QString, language);
    open(language);
    if (QTest::currentTestFailed())
        return;
    QStringList unnamed;
    QStringList untranslated;
    for (QWidget* widget : m_window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                             qobject_cast<QAbstractItemView*>(widget);
        if (!control || widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString name = widget->accessibleName();
        if (name.isEmpty() && !(button && !button->text().isEmpty()))
            unnamed.append(widget->objectName());
        // A name in Chinese has Chinese in it, or only what reads the same in
        // every language.
        if (language == QLatin1String("zh-cn") && !name.isEmpty() && hasWord(name) && !hasHan(name))
            untranslated.append(QStringLiteral("%1: \"%2\"").arg(widget->objectName(), name));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QStringLiteral("\n"))));
}

int main(int argc, char** argv)
{
    // The tool's font mapping (Microsoft YaHei to the installed CJK family) is
    // read when fontconfig starts.
    AppPaths::useBundledFontConfig(QStringLiteral(LS_SOURCE_DIR));
    QApplication app(argc, argv);
    TestStationLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_station_layout.moc"

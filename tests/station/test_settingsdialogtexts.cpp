// Every caption of the settings dialogs and the message dialog comes from the
// translation catalogue; the only texts of their own are "4G/5G" and the
// language names of the language list. Also the window kind they share and an
// accessible name on every control.
#define QTEST_QPA_MOUSE_HANDLING
#include "hint.h"
#include "public_translate.h"
#include "sysconfig.h"
#include "testconfig.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Caption
{
    QString widget; // object name
    QString where;  // which of its texts
    QString text;
};

// Everything a dialog shows as a caption, hidden widgets included.
QList<Caption> captions(QWidget* root)
{
    QList<Caption> out;
    out.append({root->objectName(), QStringLiteral("title"), root->windowTitle()});
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QString name = widget->objectName();
        if (auto* label = qobject_cast<QLabel*>(widget))
            out.append({name, QString(), label->text()});
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            out.append({name, QString(), button->text()});
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            out.append({name, QStringLiteral("title"), group->title()});
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                out.append({name, QStringLiteral("item %1").arg(i), combo->itemText(i)});
        }
    }
    return out;
}

QJsonObject load_catalogue(const QString& code)
{
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The list as start-up writes it: the names come from the catalogues' "Name".
const QByteArray kLanguageList =
    "[Language]\nLanguageType=zh-cn\n"
    "[Language0]\nname=English\ntranslator=en-us\n"
    "[Language1]\nname=\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87\ntranslator=zh-cn\n";

QDialog* make_dialog(const QString& kind)
{
    if (kind == QLatin1String("SysConfig"))
        return new SysConfig;
    if (kind == QLatin1String("TestConfig"))
        return new TestConfig;
    auto* hint = new Hint(nullptr, kind == QLatin1String("Hint"));
    hint->set_message(PUBLIC_Translate(QStringLiteral("Public.SetSuccess")));
    return hint;
}

void add_dialog_rows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("titleKey");
    QTest::addColumn<int>("minimum"); // captions the walk must at least find
    QTest::newRow("SysConfig") << "SysConfig"
                               << "SystemConfig.SystemConfig" << 23;
    QTest::newRow("TestConfig") << "TestConfig"
                                << "SystemConfig.AutoTestCfg" << 13;
    QTest::newRow("Hint") << "Hint"
                          << "Hint.Hint" << 4;
    QTest::newRow("Hint, confirm only") << "Hint confirm only"
                                        << "Hint.Hint" << 4;
}
} // namespace

class TestSettingsDialogTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void captionsFromCatalogue_data();
    void captionsFromCatalogue();
    void fourGBoxKeepsItsText_data();
    void fourGBoxKeepsItsText();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void windowKind_data();
    void windowKind();

private:
    QDialog* open_dialog(const QString& kind);

    QJsonObject m_chinese;
    QSet<QString> m_texts; // every text of the Chinese catalogue
    QTemporaryDir m_dir;
    QPointer<QDialog> m_dialog;
};

void TestSettingsDialogTexts::initTestCase()
{
    m_chinese = load_catalogue(QStringLiteral("zh-cn"));
    QVERIFY(!m_chinese.isEmpty());
    for (auto group = m_chinese.begin(); group != m_chinese.end(); ++group) {
        const QJsonObject members = group.value().toObject();
        for (auto member = members.begin(); member != members.end(); ++member)
            m_texts.insert(member.value().toString());
    }
    m_texts.remove(QString());
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("config")));
    QFile list(QStringLiteral("config/language.ini"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(kLanguageList);
}

void TestSettingsDialogTexts::cleanup()
{
    delete m_dialog;
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QDialog* TestSettingsDialogTexts::open_dialog(const QString& kind)
{
    m_dialog = make_dialog(kind);
    m_dialog->show();
    if (!QTest::qWaitForWindowExposed(m_dialog))
        qWarning("dialog not exposed");
    return m_dialog;
}

void TestSettingsDialogTexts::captionsFromCatalogue_data()
{
    add_dialog_rows();
}

void TestSettingsDialogTexts::captionsFromCatalogue()
{
    QFETCH(QString, kind);
    QFETCH(QString, titleKey);
    QFETCH(int, minimum);
    gLanguageJson = m_chinese;
    open_dialog(kind);
    QCOMPARE(m_dialog->windowTitle(), PUBLIC_Translate(titleKey));
    const QList<Caption> all = captions(m_dialog);
    QVERIFY2(all.size() >= minimum, qPrintable(QString::number(all.size())));
    QStringList foreign;
    for (const Caption& caption : all) {
        if (caption.text.isEmpty() || m_texts.contains(caption.text))
            continue;
        if (caption.widget == QLatin1String("checkBox_test_4g") && caption.text == QLatin1String("4G/5G"))
            continue;
        // Display names from the language list.
        if (caption.widget == QLatin1String("comboBox_language") &&
            (caption.text == QLatin1String("English") || caption.text == QString::fromUtf8("简体中文")))
            continue;
        foreign.append(QStringLiteral("%1 %2: \"%3\"").arg(caption.widget, caption.where, caption.text));
    }
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral("; "))));
}

void TestSettingsDialogTexts::fourGBoxKeepsItsText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    for (const char* kind : {"SysConfig", "TestConfig"}) {
        for (const char* code : {"en-us", "zh-cn"})
            QTest::addRow("%s, %s", kind, code) << kind << code;
    }
}

void TestSettingsDialogTexts::fourGBoxKeepsItsText()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    gLanguageJson = load_catalogue(code);
    QVERIFY(!gLanguageJson.isEmpty());
    open_dialog(kind);
    auto* fourG = m_dialog->findChild<QCheckBox*>("checkBox_test_4g");
    QVERIFY(fourG);
    QCOMPARE(fourG->text(), QStringLiteral("4G/5G"));
    // Its neighbours do follow the language.
    const QString fillLight =
        gLanguageJson.value(QStringLiteral("TestItems")).toObject().value(QStringLiteral("FillLightTest")).toString();
    QVERIFY(!fillLight.isEmpty());
    QCOMPARE(m_dialog->findChild<QCheckBox*>("checkBox_test_irlight")->text(), fillLight);
}

void TestSettingsDialogTexts::everyControlHasAName_data()
{
    add_dialog_rows();
}

void TestSettingsDialogTexts::everyControlHasAName()
{
    QFETCH(QString, kind);
    gLanguageJson = load_catalogue(QStringLiteral("en-us"));
    open_dialog(kind);
    int controls = 0;
    QStringList unnamed;
    for (QWidget* widget : m_dialog->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QComboBox*>(widget))
            continue;
        ++controls;
        // A list's current item is its value, not its name: it needs a name of its own.
        if (qobject_cast<QComboBox*>(widget) && widget->accessibleName().isEmpty())
            unnamed.append(widget->objectName());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(widget->objectName());
    }
    QVERIFY(controls >= 2);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
}

void TestSettingsDialogTexts::windowKind_data()
{
    add_dialog_rows();
}

void TestSettingsDialogTexts::windowKind()
{
    QFETCH(QString, kind);
    open_dialog(kind);
    QVERIFY(m_dialog->isModal());
    QCOMPARE(QApplication::activeModalWidget(), m_dialog.data());
    QVERIFY(m_dialog->testAttribute(Qt::WA_DeleteOnClose));
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // Close button only: no help, minimise or maximise buttons.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

QTEST_MAIN(TestSettingsDialogTexts)
#include "test_settingsdialogtexts.moc"

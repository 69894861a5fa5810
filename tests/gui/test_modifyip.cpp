// The address dialog: what it shows for a camera's record, which input it
// refuses and how, and what it hands back when confirmed or cancelled.
#define QTEST_QPA_MOUSE_HANDLING
#include "../support/answermodal.h"
#include "modifyip.h"
#include "public_translate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// The catalogue's own text, looked up without the function under use.
QString catalogue(const QString& key)
{
    // Uses only the first and last parts: "Public.Confirm" reads member Confirm of group Public;
    // an unknown key gives an empty string.
    const QStringList parts = key.split(QLatin1Char('.'));
    return gLanguageJson.value(parts.first()).toObject().value(parts.last()).toString();
}

PUBLIC_SearchDeviceInfo camera()
{
    PUBLIC_SearchDeviceInfo record;
    record.serialNo = QStringLiteral("03001234567890123456");
    record.localIp = QStringLiteral("192.168.1.64");
    record.netMask = QStringLiteral("255.255.0.0");
    record.gateWay = QStringLiteral("192.168.1.1");
    record.macAddress = QStringLiteral("00:11:22:33:44:55");
    return record;
}

// What a message box showed when it was answered.
struct Box
{
    // Stays false unless the callback ran, which tells "no box" from "box with empty texts".
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Button texts in the order the box lists them.
    QStringList buttons;
};

// Closes any message box that comes up while it lives, so a box where none
// belongs fails the test instead of hanging it.
class UnexpectedBoxes
{
public:
    // Polls every 10 ms while it lives; the timer fires only while an event loop runs, such as the
    // one a message box's own exec starts.
    UnexpectedBoxes()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts.append(box->text());
                // done(0) ends the box's loop, so the click that opened it returns and the test
                // can fail on texts().
                box->done(0);
            }
        });
        m_timer.start(10);
    }
    const QStringList& texts() const { return m_texts; }

private:
    QTimer m_timer;
    QStringList m_texts;
};
} // namespace

class TestModifyIp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void texts_data();
    void texts();
    void windowHasCloseButtonOnly();
    void fieldsFromRecord();
    void confirm_data();
    void confirm();
    void correctedInputIsSent();
    void execResult_data();
    void execResult();

private:
    ModifyIp* open_dialog(const PUBLIC_SearchDeviceInfo& record = camera());
    void fill(const QString& ip, const QString& netMask, const QString& gateWay);
    // Null, with a warning naming the child, when the dialog is gone or has no such child, so a
    // QVERIFY on the result fails with a clear cause.
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_dialog ? m_dialog->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }

    // Goes null once the dialog deletes itself after closing, so later uses see that the dialog is
    // gone.
    QPointer<ModifyIp> m_dialog;
};

void TestModifyIp::initTestCase()
{
    // The English catalogue, so expected texts can be compared directly with what catalogue()
    // returns.
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(file.readAll()).object();
    QVERIFY(!gLanguageJson.isEmpty());
}

void TestModifyIp::cleanup()
{
    // Deleting a null QPointer does nothing, so rows in which the dialog already deleted itself
    // pass through.
    delete m_dialog;
    // A modal still open after the delete fails the row instead of blocking the ones after it.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

ModifyIp* TestModifyIp::open_dialog(const PUBLIC_SearchDeviceInfo& record)
{
    // Parentless, so it is a top-level window as it is when opened from the main window.
    m_dialog = new ModifyIp(nullptr, record);
    m_dialog->show();
    // Only a warning, because this helper returns a pointer and cannot use QVERIFY.
    if (!QTest::qWaitForWindowExposed(m_dialog))
        qWarning("dialog not exposed");
    return m_dialog;
}

void TestModifyIp::fill(const QString& ip, const QString& netMask, const QString& gateWay)
{
    // In field order: address, mask, gateway.
    const std::pair<const char*, QString> fields[] = {
        {"lineEdit_ip", ip}, {"lineEdit_netmask", netMask}, {"lineEdit_gateway", gateWay}};
    for (const auto& field : fields) {
        auto* edit = child<QLineEdit>(field.first);
        QVERIFY(edit);
        // The record's text is cleared first so the typed value replaces it rather than being
        // appended to it.
        edit->clear();
        // Typed key by key, so input limits act as they would for an operator.
        QTest::keyClicks(edit, field.second);
        QCOMPARE(edit->text(), field.second);
    }
}

void TestModifyIp::texts_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("key");
    // An empty widget name stands for the window title.
    QTest::newRow("window title") << QString() << "LineStation.ModifyIp";
    QTest::newRow("label_ip") << "label_ip"
                              << "LineStation.IPAdress";
    QTest::newRow("label_netmask") << "label_netmask"
                                   << "LineStation.NetMask";
    QTest::newRow("label_gateway") << "label_gateway"
                                   << "LineStation.Gateway";
    QTest::newRow("btn_ok") << "btn_ok"
                            << "Public.Confirm";
    QTest::newRow("btn_cancel") << "btn_cancel"
                                << "Public.Cancel";
}

void TestModifyIp::texts()
{
    QFETCH(QString, widget);
    QFETCH(QString, key);
    const QString expected = catalogue(key);
    // Both checks make sure the lookup found the key, so an empty or echoed key cannot make the
    // comparison pass.
    QVERIFY(!expected.isEmpty());
    QVERIFY(expected != key);
    open_dialog();
    if (widget.isEmpty()) {
        QCOMPARE(m_dialog->windowTitle(), expected);
        return;
    }
    QWidget* shown = m_dialog->findChild<QWidget*>(widget);
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    if (auto* label = qobject_cast<QLabel*>(shown)) {
        QCOMPARE(label->text(), expected);
        // The field beside a label is named after it.
        QVERIFY(label->buddy());
        // The buddy's accessible name must equal the label's text.
        QCOMPARE(label->buddy()->accessibleName(), expected);
    } else {
        auto* button = qobject_cast<QAbstractButton*>(shown);
        QVERIFY(button);
        QCOMPARE(button->text(), expected);
    }
}

void TestModifyIp::windowHasCloseButtonOnly()
{
    open_dialog();
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    // Closing must delete the dialog; the QTRY waits for the deferred delete that nulls the
    // QPointer.
    QVERIFY(m_dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(m_dialog->close());
    QTRY_VERIFY(m_dialog.isNull());
}

void TestModifyIp::fieldsFromRecord()
{
    open_dialog();
    QCOMPARE(child<QLineEdit>("lineEdit_ip")->text(), QStringLiteral("192.168.1.64"));
    QCOMPARE(child<QLineEdit>("lineEdit_netmask")->text(), QStringLiteral("255.255.0.0"));
    QCOMPARE(child<QLineEdit>("lineEdit_gateway")->text(), QStringLiteral("192.168.1.1"));

    // Unchanged, the record's own values go out in their order.
    QSignalSpy sent(m_dialog.data(), &ModifyIp::sig_modify_ip);
    UnexpectedBoxes boxes;
    QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
    // Confirming unchanged values must raise no box at all.
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(sent.count(), 1);
    // One emission carrying address, mask and gateway in that order.
    QCOMPARE(sent.first(), QVariantList({"192.168.1.64", "255.255.0.0", "192.168.1.1"}));
}

void TestModifyIp::confirm_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("netMask");
    QTest::addColumn<QString>("gateWay");
    // Label key of the field the box names; empty when the input is sent.
    QTest::addColumn<QString>("named");

    QTest::newRow("address out of range") << "192.168.1.300"
                                          << "255.255.255.0"
                                          << "192.168.1.1"
                                          << "LineStation.IPAdress";
    QTest::newRow("empty address") << ""
                                   << "255.255.255.0"
                                   << "192.168.1.1"
                                   << "LineStation.IPAdress";
    // Both the address and the gateway are bad, and the box must name the address, so the address
    // is checked before the gateway.
    QTest::newRow("address named before gateway") << "camera"
                                                  << "255.255.255.0"
                                                  << ""
                                                  << "LineStation.IPAdress";
    QTest::newRow("bad mask") << "192.168.1.20"
                              << "255.255.255.x"
                              << "192.168.1.1"
                              << "LineStation.NetMask";
    QTest::newRow("empty mask") << "192.168.1.20"
                                << ""
                                << "192.168.1.1"
                                << "LineStation.NetMask";
    QTest::newRow("empty gateway") << "192.168.1.20"
                                   << "255.255.255.0"
                                   << ""
                                   << "LineStation.Gateway";
    QTest::newRow("bad gateway") << "192.168.1.20"
                                 << "255.255.255.0"
                                 << "192.168.1.256"
                                 << "LineStation.Gateway";
    // Only dotted-quad IPv4 goes to a camera: short forms and IPv6 text are refused.
    QTest::newRow("address of one part") << "10"
                                         << "255.0.0.0"
                                         << "10.0.0.254"
                                         << "LineStation.IPAdress";
    QTest::newRow("address of three parts") << "192.168.1"
                                            << "255.255.255.0"
                                            << "192.168.1.1"
                                            << "LineStation.IPAdress";
    QTest::newRow("IPv6 address") << "fe80::1"
                                  << "255.255.255.0"
                                  << "192.168.1.1"
                                  << "LineStation.IPAdress";
    QTest::newRow("address with a blank") << "192.168.1.20 "
                                          << "255.255.255.0"
                                          << "192.168.1.1"
                                          << "LineStation.IPAdress";
    QTest::newRow("address with leading zero") << "192.168.1.020"
                                               << "255.255.255.0"
                                               << "192.168.1.1"
                                               << "LineStation.IPAdress";
    QTest::newRow("mask of three parts") << "192.168.1.20"
                                         << "255.255.255"
                                         << "192.168.1.1"
                                         << "LineStation.NetMask";
    QTest::newRow("IPv6 gateway") << "192.168.1.20"
                                  << "255.255.255.0"
                                  << "::1"
                                  << "LineStation.Gateway";
    QTest::newRow("gateway of one part") << "192.168.1.20"
                                         << "255.255.255.0"
                                         << "1"
                                         << "LineStation.Gateway";
    // The only row that must be sent; its empty label key selects the accepted path in confirm().
    QTest::newRow("all valid") << "10.0.0.20"
                               << "255.0.0.0"
                               << "10.0.0.254"
                               << "";
}

void TestModifyIp::confirm()
{
    QFETCH(QString, ip);
    QFETCH(QString, netMask);
    QFETCH(QString, gateWay);
    QFETCH(QString, named);
    open_dialog();
    fill(ip, netMask, gateWay);
    // The spies are made after fill, so nothing emitted while typing is counted.
    QSignalSpy sent(m_dialog.data(), &ModifyIp::sig_modify_ip);
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);

    // Valid input: no box, one emission, an Accepted finish and the dialog deleted.
    if (named.isEmpty()) {
        UnexpectedBoxes boxes;
        QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first(), QVariantList({ip, netMask, gateWay}));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QTRY_VERIFY(m_dialog.isNull());
        return;
    }

    // Shared so the callback's record outlives the lambda and is read after the click returns.
    auto box = std::make_shared<Box>();
    answer_modal<QMessageBox>([box](QMessageBox* shown) {
        box->shown = true;
        box->title = shown->windowTitle();
        box->text = shown->text();
        box->icon = shown->icon();
        const QList<QAbstractButton*> buttons = shown->buttons();
        for (QAbstractButton* button : buttons)
            box->buttons.append(button->text());
        // The first button is clicked as the operator would; done(0) covers a box that has no
        // buttons.
        if (!buttons.isEmpty())
            buttons.first()->click();
        else
            shown->done(0);
    });
    QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
    QVERIFY(box->shown);
    QCOMPARE(box->title, catalogue("Hint.Hint"));
    // The text is the input-error prefix joined directly to the label of the refused field, e.g.
    // Tips.InputError followed by LineStation.Gateway for "empty gateway".
    QCOMPARE(box->text, catalogue("Tips.InputError") + catalogue(named));
    QCOMPARE(box->icon, QMessageBox::Warning);
    QCOMPARE(box->buttons, QStringList{catalogue("Public.Confirm")});
    // The operator corrects the input in the same dialog.
    QVERIFY(m_dialog);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(sent.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(child<QLineEdit>("lineEdit_ip")->text(), ip);
}

void TestModifyIp::correctedInputIsSent()
{
    open_dialog();
    fill(QStringLiteral("192.168.1.300"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
    QSignalSpy sent(m_dialog.data(), &ModifyIp::sig_modify_ip);
    auto refused = std::make_shared<bool>(false);
    // The box is closed through done(0) and only its appearance is recorded.
    answer_modal<QMessageBox>([refused](QMessageBox* box) {
        *refused = true;
        box->done(0);
    });
    QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
    QVERIFY(*refused);
    QCOMPARE(sent.count(), 0);

    // The same open dialog is refilled, so the earlier refusal must leave it able to accept.
    fill(QStringLiteral("192.168.1.30"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
    UnexpectedBoxes boxes;
    QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first(), QVariantList({"192.168.1.30", "255.255.255.0", "192.168.1.1"}));
}

void TestModifyIp::execResult_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("sends");
    QTest::newRow("ok") << "btn_ok" << int(QDialog::Accepted) << 1;
    QTest::newRow("cancel") << "btn_cancel" << int(QDialog::Rejected) << 0;
    // An empty button name means closing through the window instead of clicking a button.
    QTest::newRow("close button") << QString() << int(QDialog::Rejected) << 0;
}

// As the window runs it: created with new, connected, then exec.
void TestModifyIp::execResult()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(int, sends);
    // Not shown beforehand: exec shows it, as the main window does.
    m_dialog = new ModifyIp(nullptr, camera());
    // Captured by reference; it lives until the end of this function, after the dialog has been
    // deleted.
    QList<QStringList> sent;
    connect(m_dialog.data(), &ModifyIp::sig_modify_ip, this,
            [&sent](const QString& ip, const QString& netMask, const QString& gateWay) {
                sent.append({ip, netMask, gateWay});
            });
    // The callback changes only the address to .65, so a sent triple must carry the record's mask
    // and gateway.
    answer_modal<ModifyIp>([button](ModifyIp* dialog) {
        dialog->findChild<QLineEdit*>("lineEdit_ip")->setText(QStringLiteral("192.168.1.65"));
        if (button.isEmpty())
            dialog->close();
        else
            dialog->findChild<QPushButton*>(button)->click();
    });
    UnexpectedBoxes boxes;
    // exec returns the result code, and with WA_DeleteOnClose set it deletes the dialog before
    // returning, so the QPointer is already null on the next line.
    QCOMPARE(m_dialog->exec(), result);
    QVERIFY(m_dialog.isNull());
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(sent.size(), sends);
    // Only the Accepted row sends: the edited address with the record's unchanged mask and
    // gateway.
    if (sends)
        QCOMPARE(sent.first(), QStringList({"192.168.1.65", "255.255.0.0", "192.168.1.1"}));
}

QTEST_MAIN(TestModifyIp)
#include "test_modifyip.moc"

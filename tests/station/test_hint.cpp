// The message dialog: which buttons it offers, what each answer returns, and
// that the caller's text is what it shows.
#define QTEST_QPA_MOUSE_HANDLING
#include "../support/answermodal.h"
#include "hint.h"
#include "public_translate.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Each test builds its own parentless Hint into m_dialog, and cleanup removes whatever is left, so
// one test's dialog never reaches the next.
class TestHint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void cancelButtonOnRequest_data();
    void cancelButtonOnRequest();
    void answers_data();
    void answers();
    void showsMessage();
    void execReturnsTheAnswer_data();
    void execReturnsTheAnswer();

private:
    // QPointer turns null when the dialog deletes itself on close. The QTRY_VERIFY checks wait for
    // that, and it makes cleanup's delete harmless.
    QPointer<Hint> m_dialog;
};

void TestHint::initTestCase()
{
    // Loads the English catalogue into the global gLanguageJson once, before any dialog is built;
    // if the file will not open, the whole run stops here.
    QFile catalogue(QStringLiteral(LS_SOURCE_DIR "/language/en-us.json"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    gLanguageJson = QJsonDocument::fromJson(catalogue.readAll()).object();
}

void TestHint::cleanup()
{
    delete m_dialog;
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestHint::cancelButtonOnRequest_data()
{
    QTest::addColumn<bool>("showCancel");
    QTest::newRow("with cancel") << true;
    QTest::newRow("confirm only") << false;
}

void TestHint::cancelButtonOnRequest()
{
    QFETCH(bool, showCancel);
    m_dialog = new Hint(nullptr, showCancel);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    auto* confirm = m_dialog->findChild<QPushButton*>("btn_confirm");
    auto* cancel = m_dialog->findChild<QPushButton*>("btn_cancel");
    QVERIFY(confirm && cancel);
    QVERIFY(confirm->isVisible());
    // Both checks are needed: isVisible also depends on the window being shown, while isHidden
    // reflects only whether the button itself was hidden.
    QCOMPARE(cancel->isVisible(), showCancel);
    QCOMPARE(cancel->isHidden(), !showCancel);
}

void TestHint::answers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("btn_confirm") << "btn_confirm" << int(QDialog::Accepted);
    QTest::newRow("btn_cancel") << "btn_cancel" << int(QDialog::Rejected);
    // An empty name means closing the window instead of clicking a button; the row expects that to
    // count as a rejection, the same as Cancel.
    QTest::newRow("close button") << QString() << int(QDialog::Rejected);
}

void TestHint::answers()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    m_dialog = new Hint(nullptr, true);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    // The spy is made after show, so it counts only the signal the answer below causes; exactly
    // one is expected.
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    if (how.isEmpty())
        QVERIFY(m_dialog->close());
    else
        QTest::mouseClick(m_dialog->findChild<QPushButton*>(how), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), result);
    // Deleted when closed.
    QTRY_VERIFY(m_dialog.isNull());
}

void TestHint::showsMessage()
{
    m_dialog = new Hint(nullptr, false);
    // The label must show exactly the string passed to set_message, here one taken from the
    // catalogue loaded in initTestCase.
    const QString text = PUBLIC_Translate(QStringLiteral("Public.SetSuccess"));
    m_dialog->set_message(text);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    auto* label = m_dialog->findChild<QLabel*>("label_message");
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QVERIFY(label->isVisible());
    // A second set_message after show must replace the text in the same label.
    m_dialog->set_message(QStringLiteral("Second line"));
    QCOMPARE(label->text(), QStringLiteral("Second line"));
}

void TestHint::execReturnsTheAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("confirm") << "btn_confirm" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "btn_cancel" << int(QDialog::Rejected);
}

// As a caller runs it: exec on a dialog that deletes itself when closed.
void TestHint::execReturnsTheAnswer()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    m_dialog = new Hint(nullptr, true);
    m_dialog->set_message(QStringLiteral("Restore?"));
    QString shown;
    // exec blocks until the dialog ends, so the answer is arranged first. The callback reads the
    // label and clicks the chosen button on the Hint it is given.
    answer_modal<Hint>([&shown, button](Hint* hint) {
        shown = hint->findChild<QLabel*>("label_message")->text();
        hint->findChild<QPushButton*>(button)->click();
    });
    QCOMPARE(m_dialog->exec(), result);
    QCOMPARE(shown, QStringLiteral("Restore?"));
    // Deletion may come later than exec's return, so the check polls until the QPointer turns
    // null.
    QTRY_VERIFY(m_dialog.isNull());
}

QTEST_MAIN(TestHint)
#include "test_hint.moc"

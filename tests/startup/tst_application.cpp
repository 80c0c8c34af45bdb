#include "platform/recordingmessagebox.h"
#include "startup/terminalapplication.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

namespace {

// Throws from its event handler, as a window's handler might.
class Thrower : public QObject {
public:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Сбой обработчика");
        return QObject::event(event);
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    // Whatever the workstation's locale (the tests run under C or C.UTF-8), the words Qt puts
    // on the terminal's boxes and dialogs are Russian.
    void qtSpeaksRussian() {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Деривативы"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::Cancel | QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Отмена"));

        QFileDialog save;
        save.setOption(QFileDialog::DontUseNativeDialog);
        save.setAcceptMode(QFileDialog::AcceptSave);
        const auto *buttons = save.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Save)->text().remove(u'&'), QStringLiteral("Сохранить"));

        QCalendarWidget calendar;
        calendar.setCurrentPage(2026, 12);
        const auto *month = calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text().toLower(), QStringLiteral("декабрь"));
    }

    void errorOfAHandlerIsShownAndTheLoopGoesOn() {
        RecordingMessageBox *box = RecordingMessageBox::install();
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(box->shown().size(), 2);
        QCOMPARE(box->lastText(), QStringLiteral("Сбой обработчика"));
    }

    // The order window is a dialog over a page of the main window, the calculator a dialog of
    // no parent over the order window: each window that closes gives the keyboard to the one
    // it was opened over.
    void closedWindowHandsTheKeyboardBack() {
        QWidget mainWindow;
        QWidget *page = new QWidget(&mainWindow);
        mainWindow.show();
        mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

        QDialog order(page);
        order.setModal(true);
        order.show();
        QVERIFY(QTest::qWaitForWindowActive(&order));
        QDialog calc;
        calc.setModal(true);
        calc.show();
        QVERIFY(QTest::qWaitForWindowActive(&calc));

        calc.reject();
        QTRY_COMPARE(QApplication::activeWindow(), &order);
        order.reject();
        QTRY_COMPARE(QApplication::activeWindow(), &mainWindow);
    }
};

int main(int argc, char **argv) {
    TerminalApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"

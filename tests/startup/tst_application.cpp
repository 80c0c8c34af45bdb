#include "platform/recordingmessagebox.h"
#include "startup/terminalapplication.h"

#include <QTest>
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
    void errorOfAHandlerIsShownAndTheLoopGoesOn() {
        RecordingMessageBox *box = RecordingMessageBox::install();
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(box->shown().size(), 2);
        QCOMPARE(box->lastText(), QStringLiteral("Сбой обработчика"));
    }
};

int main(int argc, char **argv) {
    TerminalApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"

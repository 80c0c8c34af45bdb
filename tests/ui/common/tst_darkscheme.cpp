#include "ui/common/darkscheme.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

// The terminal's look, applied the way the program applies it before its first dialog.
class TestDarkScheme : public QObject {
    Q_OBJECT

private slots:
    void passwordFieldsShowAsterisks();
};

// A style sheet of the application's keeps a field's own mask setting from reaching the field,
// so the asterisk lives in the application's sheet.
void TestDarkScheme::passwordFieldsShowAsterisks() {
    DarkScheme::apply(*qApp);
    QLineEdit field;
    field.setEchoMode(QLineEdit::Password);
    QTest::keyClicks(&field, QStringLiteral("pass1"));
    QCOMPARE(field.displayText(), QStringLiteral("*****"));
}

QTEST_MAIN(TestDarkScheme)
#include "tst_darkscheme.moc"

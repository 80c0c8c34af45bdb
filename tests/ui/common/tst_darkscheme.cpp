#include "ui/common/darkscheme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

// The terminal's look, applied the way the program applies it before its first dialog.
class TestDarkScheme : public QObject {
    Q_OBJECT

private slots:
    void passwordFieldsShowAsterisks();
    void disabledMenuItemsLookDisabled();
};

namespace {

// The lightest pixel of an item's place on the menu: its caption's strokes.
int lightestIn(const QImage &image, const QRect &rect) {
    int lightest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
    return lightest;
}

} // namespace

// A style sheet of the application's keeps a field's own mask setting from reaching the field,
// so the asterisk lives in the application's sheet.
void TestDarkScheme::passwordFieldsShowAsterisks() {
    DarkScheme::apply(*qApp);
    QLineEdit field;
    field.setEchoMode(QLineEdit::Password);
    QTest::keyClicks(&field, QStringLiteral("pass1"));
    QCOMPARE(field.displayText(), QStringLiteral("*****"));
}

// An item the dealer may not choose is drawn greyed on the dark menu, not like the others.
void TestDarkScheme::disabledMenuItemsLookDisabled() {
    DarkScheme::apply(*qApp);
    QMenu menu;
    QAction *enabled = menu.addAction(QStringLiteral("Новая заявка"));
    QAction *disabled = menu.addAction(QStringLiteral("Снять заявку"));
    disabled->setEnabled(false);
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage image = menu.grab().toImage();
    const int shown = lightestIn(image, menu.actionGeometry(enabled));
    const int greyed = lightestIn(image, menu.actionGeometry(disabled));
    QVERIFY2(greyed < shown - 64,
             qPrintable(QStringLiteral("enabled %1, disabled %2").arg(shown).arg(greyed)));
    menu.close();
}

QTEST_MAIN(TestDarkScheme)
#include "tst_darkscheme.moc"

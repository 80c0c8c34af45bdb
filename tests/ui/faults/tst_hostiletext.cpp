#include "boardfixture.h"
#include "core/numbertext.h"
#include "db/tdm.h"
#include "decimalseparatorscope.h"
#include "platform/recordingmessagebox.h"
#include "startup/tfrmavtorizatsiya.h"
#include "startup/tfrmconnection.h"
#include "ui/archive/datebox.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/calc/tfrmcalc.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Where a dealer can type: the window and the field.
enum class Field {
    ConnectionHost,
    ConnectionPort,
    LoginUser,
    LoginPassword,
    OrderAmount,
    OrderPoints,
    OrderRate,
    CalcPoints,
    CalcRate,
    ArchiveFrom,
};

const struct {
    Field field;
    const char *name;
} fields[] = {
    {Field::ConnectionHost, "connection host"}, {Field::ConnectionPort, "connection port"},
    {Field::LoginUser, "login user"},           {Field::LoginPassword, "login password"},
    {Field::OrderAmount, "order amount"},       {Field::OrderPoints, "order points"},
    {Field::OrderRate, "order rate"},           {Field::CalcPoints, "calculator points"},
    {Field::CalcRate, "calculator rate"},       {Field::ArchiveFrom, "archive from"},
};

// Text that has broken programs of this kind: statement pieces, quotes, control characters,
// a pasted page, digits of other scripts.
const struct {
    const char *name;
    QString text;
} texts[] = {
    {"statement", QStringLiteral("1'); DELETE FROM d_buysale; --\"`")},
    {"control characters", QStringLiteral("1\x01\x07\t2\r\n3\x1b")},
    {"long digits", QString(10000, u'9')},
    {"long letters", QString(10000, u'ж')},
    {"other scripts' digits", QStringLiteral("١٢٣٤１２３４")},
    {"connect string", QStringLiteral("a@127.0.0.1:1:postgres host=evil")},
};

// What no typed text may change: the exchange's tables other than orders and the accounts an
// order reserves on, and the set of tables itself.
const QString UntouchedDigest = QStringLiteral(
    "SELECT md5(string_agg(t, '|' ORDER BY t)) FROM (SELECT u::text AS t FROM d_users u UNION ALL "
    "SELECT s::text FROM sp_uclnt s UNION ALL SELECT i::text FROM d_inst i UNION ALL "
    "SELECT d::text FROM d_deals d UNION ALL SELECT relname::text FROM pg_class "
    "WHERE relnamespace = 'public'::regnamespace) x");

// Key by key, as a keyboard of any layout sends them: printable ASCII with its key code, every
// other character as text alone. A page of text comes in as a paste does, in one insert.
void typeInto(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    if (text.size() > 100) {
        field->insert(text);
        return;
    }
    for (const QChar c : text) {
        const int key = c.unicode() > 0x20 && c.unicode() < 0x7f ? QChar(c).toUpper().unicode() : 0;
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &event);
        }
    }
}

} // namespace

// Hostile text typed into every field a dealer can type in, through the real windows against
// the exchange: each is refused in words or stored as typed, never runs as part of a statement,
// and never brings the terminal down.
class TestHostileText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void typedAndSubmitted_data();
    void typedAndSubmitted();

private:
    void connectionDialog(Field field, const QString &text);
    void loginDialog(Field field, const QString &text);
    void orderWindow(Field field, const QString &text);
    void calculator(Field field, const QString &text);
    void archive(const QString &text);

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<DecimalSeparatorScope> m_comma;
    std::unique_ptr<BoardFixture> m_fixture;
    bool m_fixtureSpent = false;
};

void TestHostileText::initTestCase() {
    m_box = RecordingMessageBox::install();
    SetThousandSeparator(u' ');
}

void TestHostileText::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_comma = std::make_unique<DecimalSeparatorScope>(u',');
    // The connection and login dialogs replace or unbind the data module's session: they get a
    // terminal of their own. The working windows share one logged-in terminal.
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const bool spends = tag.startsWith(QLatin1String("connection")) || tag.startsWith(QLatin1String("login"));
    if (!m_fixture || m_fixtureSpent || spends) {
        m_fixture.reset();
        m_fixture = std::make_unique<BoardFixture>();
    }
    m_fixtureSpent = spends;
    m_box->clear();
}

void TestHostileText::cleanup() {
    m_comma.reset();
}

void TestHostileText::cleanupTestCase() {
    m_fixture.reset();
}

void TestHostileText::typedAndSubmitted_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    for (const auto &f : fields) {
        for (const auto &t : texts)
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.name), QLatin1String(t.name))))
                << int(f.field) << t.text;
    }
}

void TestHostileText::typedAndSubmitted() {
    QFETCH(int, field);
    QFETCH(QString, text);
    const QString untouched = m_fixture->scalar(UntouchedDigest);
    switch (Field(field)) {
    case Field::ConnectionHost:
    case Field::ConnectionPort:
        connectionDialog(Field(field), text);
        break;
    case Field::LoginUser:
    case Field::LoginPassword:
        loginDialog(Field(field), text);
        break;
    case Field::OrderAmount:
    case Field::OrderPoints:
    case Field::OrderRate:
        orderWindow(Field(field), text);
        break;
    case Field::CalcPoints:
    case Field::CalcRate:
        calculator(Field(field), text);
        break;
    case Field::ArchiveFrom:
        archive(text);
        break;
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_fixture->scalar(UntouchedDigest), untouched);
}

void TestHostileText::connectionDialog(Field field, const QString &text) {
    TfrmConnection dialog;
    m_fixture->terminal().showDialog(dialog);
    typeInto(dialog.edNetworkAdressOfDbServer,
             field == Field::ConnectionHost ? text : m_fixture->terminal().host());
    typeInto(dialog.edPortOSForExchangeDataWithServer,
             field == Field::ConnectionPort ? text : m_fixture->terminal().port());
    QTest::mouseClick(dialog.btConnect, Qt::LeftButton);
    // No typed text reaches this database: it is refused, or it is a plain address that was
    // kept in the settings file as typed.
    if (dialog.result() == QDialog::Accepted) {
        const QString key = field == Field::ConnectionHost ? QStringLiteral("HOST") : QStringLiteral("PORT");
        QCOMPARE(m_fixture->terminal().setting(QStringLiteral("DATABASE"), key),
                 (field == Field::ConnectionHost ? dialog.edNetworkAdressOfDbServer
                                                 : dialog.edPortOSForExchangeDataWithServer)
                     ->text()
                     .trimmed());
    } else {
        QVERIFY2(!m_box->lastText().isEmpty() || dialog.isVisible(), "refused without a word");
    }
}

void TestHostileText::loginDialog(Field field, const QString &text) {
    TfrmAvtorizatsiya dialog;
    m_fixture->terminal().showDialog(dialog);
    typeInto(dialog.edUserName, field == Field::LoginUser ? text : QStringLiteral("dealer1"));
    typeInto(dialog.edPassword, field == Field::LoginPassword ? text : QStringLiteral("pass1"));
    QTest::mouseClick(dialog.btLogIn, Qt::LeftButton);
    QVERIFY(!dialog.Authorized);
    QVERIFY2(!m_box->lastText().isEmpty(), "refused without a word");
}

void TestHostileText::orderWindow(Field field, const QString &text) {
    const QString before = m_fixture->scalar(QStringLiteral("SELECT count(*) FROM d_buysale"));
    TFrmZay form;
    form.OperType = poInsert;
    form.BuySale = bsSale;
    form.cbbInVal = 2;
    form.show();
    typeInto(form.edtValue, field == Field::OrderAmount ? text : QStringLiteral("1000"));
    typeInto(form.edtSwap, field == Field::OrderPoints ? text : QStringLiteral("1,5"));
    if (field == Field::OrderRate)
        typeInto(form.edtKurs, text);
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    const int stored =
        m_fixture->scalar(QStringLiteral("SELECT count(*) FROM d_buysale")).toInt() - before.toInt();
    if (form.isVisible()) {
        QCOMPARE(stored, 0);
        QVERIFY2(!m_box->lastText().isEmpty(), "refused without a word");
    } else {
        // Stored once, with the amount as the field read it.
        QCOMPARE(stored, 1);
        QCOMPARE(
            m_fixture
                ->scalar(QStringLiteral("SELECT bu_kol::float8 FROM d_buysale ORDER BY bu_id DESC LIMIT 1"))
                .toDouble(),
            NumberTextToFloatDef(form.edtValue->numberText(), -1));
    }
}

void TestHostileText::calculator(Field field, const QString &text) {
    TFrmCalc calc;
    calc.InID = 2;
    calc.show();
    typeInto(field == Field::CalcPoints ? calc.edtSwap1 : calc.edtBaseKurs1, text);
    QTest::mouseClick(calc.btnRas1, Qt::LeftButton);
    QTest::mouseClick(calc.btnRas2, Qt::LeftButton);
    QVERIFY(calc.isVisible());
}

void TestHostileText::archive(const QString &text) {
    TFrmBitim bitim;
    bitim.show();
    const QString statement = bitim.SE_BITIM.sql();
    QTest::mouseClick(bitim.chbShowOneDay, Qt::LeftButton);
    QVERIFY(!bitim.chbShowOneDay->isChecked());
    typeInto(bitim.cxFROM, text);
    typeInto(bitim.cxTO, QStringLiteral("31122099"));
    // The mask takes digits only, of any script; the statement gets them as a bound value.
    for (const QChar c : bitim.cxFROM->dateText())
        QVERIFY2(c.isDigit() || c == u'.', qPrintable(bitim.cxFROM->text()));
    m_box->clear();
    QTest::mouseClick(bitim.btRefresh, Qt::LeftButton);
    QCOMPARE(bitim.SE_BITIM.sql(), statement);
    QVERIFY2(bitim.SE_BITIM.isActive() || !m_box->lastText().isEmpty(), "refused without a word");
    QVERIFY(bitim.isVisible());
}

QTEST_MAIN(TestHostileText)
#include "tst_hostiletext.moc"

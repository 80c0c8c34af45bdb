// A manual look at the order window and the calculator: logs dealer1 in on a copy of the demo
// exchange, shows the board and opens one window the way the board's commands do, with a few
// values typed, and leaves it open for a screenshot. Not a test; run it under Xvfb:
//
//   xshot zay-sell.png 8 -- build/tests/ui/order/zayshot sell
//
// Modes: sell (new sell/buy), buy-formula (new buy/sell from the instrument list, price by the
// formula), eurusd (EUR/USD points with three decimals and a long refusal on the message line),
// counter (answer to another bank's non-system order), recall (withdrawal of an own order), calc
// (the swap calculator), calc-long (the calculator working out a figure of thirty digits). The exchange is
// found as by the tests (EXCHANGE_*).

#include "orderfixture.h"
#include "ui/board/boardactions.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/calc/tfrmcalc.h"
#include "ui/common/darkscheme.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

// Demo orders: 35 is Центральный расчетный банк's non-system order addressed to Азия Банк,
// 28 is Азия Банк's own.
constexpr int CounterOrder = 35;
constexpr int OwnOrder = 28;

void typeInto(NumericEdit *field, const QString &text) {
    field->setValueText(text);
    emit field->left();
}

// What the dealer has typed by the time of the shot.
void fill(const QString &mode, TFrmZay &form) {
    if (mode == QLatin1String("sell")) {
        OrderFixture::choose(form, 1);
        typeInto(form.edtValue, QStringLiteral("100000"));
        typeInto(form.edtSwap, QStringLiteral("30"));
    } else if (mode == QLatin1String("buy-formula")) {
        form.rbFormula->setChecked(true);
        typeInto(form.edtValue, QStringLiteral("250000"));
    } else if (mode == QLatin1String("eurusd")) {
        OrderFixture::choose(form, 4);
        typeInto(form.edtValue, QStringLiteral("50000,30"));
        typeInto(form.edtSwap, QStringLiteral("0,015"));
        form.SetMessageLine(QStringLiteral("Ошибка прии вводе новой заявки: -6 - Сумма заявки может иметь "
                                           "не более двух знаков после запятой"));
    }
}

void open(const QString &mode, TFrmTablo &board) {
    if (mode == QLatin1String("calc") || mode == QLatin1String("calc-long")) {
        if (mode == QLatin1String("calc-long")) {
            // A figure of thirty digits, worked out once the window is up.
            QTimer::singleShot(1500, FrmCalc, [] {
                FrmCalc->edtSwap3->setText(QStringLiteral("123456789012345678901234567890,5"));
                FrmCalc->btnRas3->click();
            });
        }
        board.ShowCalc(board.views()->currentInstrument());
    } else if (mode == QLatin1String("sell") || mode == QLatin1String("eurusd")) {
        board.actions()->Panel4Click();
    } else if (mode == QLatin1String("buy-formula")) {
        board.actions()->mniInNewBuy->trigger();
    } else if (mode == QLatin1String("counter")) {
        board.ShowZay(poInsert, bsBuy, CounterOrder, -1);
    } else if (mode == QLatin1String("recall")) {
        board.ShowZay(poReCall, bsBuy, OwnOrder, -1);
    }
}

// Types the mode's values once the window is up.
class Typist : public QObject {
public:
    explicit Typist(QString mode)
        : m_mode(std::move(mode)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->inherits("TFrmZay")) {
            auto *form = static_cast<TFrmZay *>(watched);
            QMetaObject::invokeMethod(
                form, [this, form] { fill(m_mode, *form); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_mode;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    DarkScheme::apply(app);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sell");
    OrderFixture fixture;
    if (!fixture.loggedIn()) {
        std::fprintf(stderr, "dealer1 could not log in\n");
        return 1;
    }
    FrmCalc = new TFrmCalc;
    TFrmTablo board;
    board.setGeometry(board.screen()->availableGeometry());
    board.show();
    Typist typist(mode);
    QTimer::singleShot(500, &board, [&] { open(mode, board); });
    const int code = QApplication::exec();
    delete FrmCalc;
    return code;
}

/*
 * Owns a terminal that is logged in at construction and opens order windows by setting TFrmZay's
 * public inputs before show(). The static helpers act on a shown window the way the dealer's input
 * would.
 */
#include "orderfixture.h"

#include "core/numbertext.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QComboBox>
#include <QTest>

OrderFixture::OrderFixture()
    : m_terminal(std::make_unique<TerminalFixture>()) {
    m_terminal->prepareLogin();
    // The outcome is only stored; callers check loggedIn() before relying on the session.
    m_loggedIn = m_terminal->logIn(QStringLiteral("dealer1"), QStringLiteral("pass1"));
}

OrderFixture::~OrderFixture() = default;

std::unique_ptr<TFrmZay> OrderFixture::newOrder(TBuySale buySale, int inId) {
    auto form = std::make_unique<TFrmZay>();
    form->OperType = poInsert;
    form->BuySale = buySale;
    form->cbbInVal = inId;
    form->show();
    return form;
}

std::unique_ptr<TFrmZay> OrderFixture::existingOrder(int id, TPostOperType operType) {
    auto form = std::make_unique<TFrmZay>();
    form->ID = id;
    form->OperType = operType;
    form->show();
    return form;
}

void OrderFixture::choose(TFrmZay &form, int key, bool counterparty) {
    QComboBox *list = counterparty ? form.cbbContrAgent : form.cbbInst;
    // findData gives -1 for a key that is not listed, and that index clears the choice.
    list->setCurrentIndex(list->findData(key));
    // setCurrentIndex never emits activated, which comes only from the user, so it is emitted here
    // to run the window's reaction to a choice.
    emit list->activated(list->currentIndex());
}

void OrderFixture::type(NumericEdit *field, const QString &text) {
    // Clearing first makes the key clicks replace the old text instead of adding to it.
    field->clear();
    QTest::keyClicks(field, text);
}

int OrderFixture::orderCount() {
    // Counts the orders of every participant, not only this dealer's.
    return scalar(QStringLiteral("SELECT count(*) FROM d_buysale")).toInt();
}

/*
 * Runs a modal payment dialog. Each call to platba() resets it, blocks in exec(), and returns the
 * chosen mode, or nothing when ZPĚT closes it. The total stays fixed, while the amount due can be
 * lowered through the m_dueWithCard callback once a customer card is found. Change is recomputed
 * from the paid spin box on every edit. The F2, F5, F6 and F7 shortcuts are enabled only while
 * platba() runs. The QR path confirms the payment in a separate QrPaymentDialog before it counts
 * as a choice.
 */
#include "sale/ui/payment_dialog.h"

#include "sale/ui/qr_payment_dialog.h"
#include "text/text_utils.h"
#include "widgets/enter_as_tab.h"
#include "widgets/error_box.h"
#include "widgets/fonts.h"
#include "widgets/legend_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSpinBox>

namespace {

// Right-aligned captions for the grid's first column.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

PaymentDialog::PaymentDialog(QWidget *parent)
    : QDialog(parent), m_totalValue(new QLabel(this)), m_dueValue(new QLabel(this)),
      m_paid(new QSpinBox(this)), m_change(new QLineEdit(this)), m_customer(new QPushButton(this)),
      m_discount(new QLabel(this)), m_cardField(new QLineEdit(this)),
      m_cardLegend(new QLabel(QStringLiteral("F2"), this)),
      m_cash(new LegendButton(QStringLiteral("HOTOVĚ"), QStringLiteral("F5"), this)),
      m_cardPayment(new LegendButton(QStringLiteral("KARTA"), QStringLiteral("F6"), this)),
      m_qrPayment(new LegendButton(QStringLiteral("QR PLATBA"), QStringLiteral("F7"), this)),
      m_back(new LegendButton(QStringLiteral("ZPĚT"), QString(), this)),
      m_f2(new QShortcut(QKeySequence(Qt::Key_F2), this)),
      m_f5(new QShortcut(QKeySequence(Qt::Key_F5), this)),
      m_f6(new QShortcut(QKeySequence(Qt::Key_F6), this)),
      m_f7(new QShortcut(QKeySequence(Qt::Key_F7), this))
{
    setWindowTitle(QStringLiteral("Účtenka - platba"));
    setModal(true);
    new EnterAsTab(this);
    const QFont big = scaledFont(font(), 2.2);
    const QFont large = scaledFont(font(), 1.5);

    for (QLabel *value : {m_totalValue, m_dueValue}) {
        value->setFont(big);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(220);
    }
    m_dueValue->setStyleSheet(QStringLiteral("color: #00308f"));
    m_paid->setObjectName(QStringLiteral("paid"));
    // A symmetric range, so the spin box never clamps any realistic amount typed by the cashier.
    m_paid->setRange(-99999999, 99999999);
    m_paid->setGroupSeparatorShown(true);
    m_paid->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_paid->setAlignment(Qt::AlignRight);
    m_paid->setFont(big);
    m_change->setObjectName(QStringLiteral("change"));
    m_change->setReadOnly(true);
    m_change->setAlignment(Qt::AlignRight);
    m_change->setFont(big);
    m_customer->setObjectName(QStringLiteral("customer"));
    m_customer->setFlat(true);
    m_customer->setAutoDefault(false);
    // Kept out of the tab chain; the card entry is reached by clicking it or by F2.
    m_customer->setFocusPolicy(Qt::NoFocus);
    m_customer->setStyleSheet(
        QStringLiteral("text-align: left; border: 1px solid palette(mid); padding: 4px"));
    m_customer->setMinimumHeight(34);
    m_discount->setObjectName(QStringLiteral("discount"));
    m_discount->setFont(large);
    m_cardField->setObjectName(QStringLiteral("cardField"));
    m_cardField->setMaxLength(20);
    m_cardField->setFont(large);
    // Stays hidden until openCardEntry shows it, and is hidden again once a card number has been
    // handled.
    m_cardField->hide();
    m_cardLegend->setStyleSheet(QStringLiteral("color: #800000"));
    m_cash->setObjectName(QStringLiteral("cash"));
    m_cardPayment->setObjectName(QStringLiteral("card"));
    m_qrPayment->setObjectName(QStringLiteral("qr"));
    m_back->setObjectName(QStringLiteral("back"));
    for (LegendButton *b : {m_cash, m_cardPayment, m_qrPayment, m_back}) {
        b->setFont(large);
        b->setMinimumSize(150, 64);
    }

    auto *grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("Součet"), this), 0, 0);
    grid->addWidget(m_totalValue, 0, 1);
    grid->addWidget(caption(QStringLiteral("K úhradě"), this), 1, 0);
    grid->addWidget(m_dueValue, 1, 1);
    grid->addWidget(caption(QStringLiteral("Platil"), this), 2, 0);
    grid->addWidget(m_paid, 2, 1);
    grid->addWidget(caption(QStringLiteral("Vrátit"), this), 3, 0);
    grid->addWidget(m_change, 3, 1);
    grid->addWidget(caption(QStringLiteral("Zákazník"), this), 4, 0);
    grid->addWidget(m_customer, 4, 1);
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(m_cardLegend);
    cardRow->addWidget(m_cardField, 1);
    cardRow->addWidget(caption(QStringLiteral("sleva %"), this));
    cardRow->addWidget(m_discount);
    grid->addLayout(cardRow, 5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cash);
    buttons->addWidget(m_cardPayment);
    buttons->addWidget(m_qrPayment);
    buttons->addStretch();
    buttons->addWidget(m_back);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    // Tab goes from paid to the three payment buttons, then to change, the card field and ZPĚT.
    setTabOrder(m_paid, m_cash);
    setTabOrder(m_cash, m_cardPayment);
    setTabOrder(m_cardPayment, m_qrPayment);
    setTabOrder(m_qrPayment, m_change);
    setTabOrder(m_change, m_cardField);
    setTabOrder(m_cardField, m_back);

    connect(m_paid, &QSpinBox::valueChanged, this, &PaymentDialog::paidChanged);
    connect(m_customer, &QPushButton::clicked, this, &PaymentDialog::openCardEntry);
    connect(m_f2, &QShortcut::activated, this, &PaymentDialog::openCardEntry);
    // Queued, so cardFieldExit hides the field and moves focus only after the line edit has
    // finished emitting editingFinished.
    connect(m_cardField, &QLineEdit::editingFinished, this, &PaymentDialog::cardFieldExit,
            Qt::QueuedConnection);
    connect(m_cash, &QPushButton::clicked, this, [this] { choose(PaymentMode::Cash); });
    connect(m_f5, &QShortcut::activated, m_cash, &QPushButton::click);
    connect(m_cardPayment, &QPushButton::clicked, this, [this] { choose(PaymentMode::Card); });
    connect(m_f6, &QShortcut::activated, m_cardPayment, &QPushButton::click);
    connect(m_qrPayment, &QPushButton::clicked, this, &PaymentDialog::payByQr);
    connect(m_f7, &QShortcut::activated, m_qrPayment, &QPushButton::click);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    // Shortcuts stay off outside platba(), so the F-keys do nothing while the dialog is not in
    // use.
    setKeysEnabled(false);
}

void PaymentDialog::setKeysEnabled(bool on)
{
    m_f2->setEnabled(on);
    m_f5->setEnabled(on);
    // F6 follows whether card payment is allowed, and F7 follows whether a QR offer was given for
    // this payment. F2 and F5 depend only on `on`.
    m_f6->setEnabled(on && m_cardPayment->isEnabled());
    m_f7->setEnabled(on && m_qr);
}

// Clears everything from the previous payment: choice, card, customer text, discount and card
// field. Both total and due start at `due`. After exec() returns, the session, QR offer and
// callback are dropped, because they are valid only for this call. The return value is empty
// unless choose() ran.
std::optional<PaymentChoice> PaymentDialog::platba(int due, bool cardPaymentAllowed,
                                                   DbSession &session,
                                                   const DueWithCard &dueWithCard,
                                                   const QrOffer *qr)
{
    m_session = &session;
    m_qr = qr;
    m_qrPayment->setVisible(qr != nullptr);
    m_dueWithCard = dueWithCard;
    m_customer->setEnabled(bool(dueWithCard));
    m_cardLegend->setVisible(bool(dueWithCard));
    m_choice.reset();
    m_card = {};
    m_customer->setText(QString());
    m_discount->clear();
    m_cardField->clear();
    m_cardField->hide();
    m_total = due;
    m_due = due;
    m_cardPayment->setEnabled(cardPaymentAllowed);
    m_cardPayment->setLegendVisible(cardPaymentAllowed);
    // Starting from 0 with due 250, the change first shows -250 in red, until the cashier types
    // what was paid.
    m_paid->setValue(0);
    showAmounts();
    setKeysEnabled(true);
    m_paid->setFocus();
    m_paid->selectAll();
    exec();
    setKeysEnabled(false);
    m_session = nullptr;
    m_qr = nullptr;
    m_dueWithCard = {};
    return m_choice;
}

void PaymentDialog::showAmounts()
{
    m_totalValue->setText(text::formatWholeAmount(m_total));
    m_dueValue->setText(text::formatWholeAmount(m_due));
    paidChanged();
}

void PaymentDialog::paidChanged()
{
    // Example: due 250 and paid 300 give 50 in the normal colour; paid 200 gives -50 in red.
    const int change = m_paid->value() - m_due;
    m_change->setText(text::formatWholeAmount(change));
    QPalette p = m_change->palette();
    p.setColor(QPalette::Text,
               change < 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    m_change->setPalette(p);
}

void PaymentDialog::openCardEntry()
{
    if (!m_session || !m_dueWithCard)
        return;
    // The card list is loaded on first use and then reused by later payments through the same
    // dialog; if the load fails, the field does not open.
    if (!m_cards.isLoaded() && !runGuarded(this, [this] { m_cards.load(*m_session); }))
        return;
    m_cardField->clear();
    m_cardField->show();
    m_cardField->setFocus();
}

void PaymentDialog::cardFieldExit()
{
    const QString typed = m_cardField->text();
    // An exit with empty text or from a hidden field does nothing, so the hide below does not run
    // the lookup twice.
    if (typed.isEmpty() || !m_cardField->isVisible())
        return;
    const QString number = typedCardNumber(typed);
    const std::optional<CustomerCard> card = m_cards.find(number);
    // An unknown card resets due to the full total, clears m_card and shows the not-found text. A
    // failing discount callback leaves everything as it was.
    int due = m_total;
    if (card && !runGuarded(this, [&] { due = m_dueWithCard(card->discount); }))
        return;
    m_card = card.value_or(CustomerCard{});
    m_customer->setText(card ? card->customer : cardNotFoundText(number));
    m_discount->setText(card ? QString::number(card->discount) : QString());
    m_cardField->clear();
    m_cardField->hide();
    // The signal is sent only on a real change. For example, due 1000 becomes 900 with a card, and
    // goes back to 1000 if an unknown card is then typed.
    if (due != m_due) {
        m_due = due;
        emit amountDueChanged(due);
    }
    showAmounts();
    m_paid->setFocus();
}

void PaymentDialog::payByQr()
{
    if (!m_qr)
        return;
    qint64 symbol = 0;
    if (!runGuarded(this, [&] { symbol = m_qr->symbol(); }))
        return;
    // Due is a whole amount, so 250 becomes 25000 hundredths for the QR text.
    const qint64 hundredths = qint64(m_due) * 100;
    const std::optional<QString> text = m_qr->settings.paymentText(hundredths, symbol);
    // With no payment text, the payment dialog stays open and another mode can be chosen.
    if (!text) {
        showError(this, QStringLiteral("Částku %1 Kč nelze zaplatit QR kódem.")
                            .arg(text::formatWholeAmount(m_due)));
        return;
    }
    QrPaymentDialog dialog(*text, hundredths, symbol, m_qr->settings.iban,
                           m_qr->settings.customerScreen, this);
    // Only an accepted QR dialog sets the choice, and the symbol is kept with it.
    if (dialog.exec() == QDialog::Accepted)
        choose(PaymentMode::Qr, symbol);
}

void PaymentDialog::choose(PaymentMode mode, qint64 qrSymbol)
{
    PaymentChoice choice;
    choice.mode = mode;
    choice.qrSymbol = qrSymbol;
    // Only cash records the amount paid; card and QR record 0. The card's discount and number go
    // with every mode.
    choice.paid = mode == PaymentMode::Cash ? m_paid->value() : 0;
    choice.cardDiscount = m_card.discount;
    choice.cardNumber = m_card.number;
    m_choice = choice;
    // accept() ends the exec() in platba(), which then returns this choice.
    accept();
}

/*
 * Lets the cashier set a line's new price directly or derive it from the list price through a
 * percent or a crown discount, and returns all three values. The constructor builds the fields and
 * connects leaving the percent and crown fields to a recomputation of the new price. ask resets
 * every field before each modal run, so one dialog serves every line. Closing goes through done,
 * which sets m_closing, so an editingFinished that arrives while the dialog closes changes nothing
 * after the choice is made.
 */
#include "sale/ui/price_change_dialog.h"

#include "text/text_utils.h"
#include "widgets/enter_as_tab.h"
#include "widgets/fonts.h"
#include "widgets/legend_button.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QShortcut>
#include <QSpinBox>

namespace {

// A right-aligned two-decimal field with no arrows; the range takes negative values, so a crown
// discount above the list price gives a negative new price instead of being clipped at zero.
QDoubleSpinBox *moneyField(QWidget *parent, const QString &name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(2);
    box->setRange(-9999999.99, 9999999.99);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

PriceChangeDialog::PriceChangeDialog(QWidget *parent)
    : QDialog(parent), m_newPrice(moneyField(this, QStringLiteral("newPrice"))),
      m_percent(new QSpinBox(this)), m_discountKc(moneyField(this, QStringLiteral("discountKc"))),
      m_listPrice(moneyField(this, QStringLiteral("listPrice"))), m_purchasePrice(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Změna prodejní ceny"));
    new EnterAsTab(this);
    const QFont big = scaledFont(font(), 1.5);
    m_percent->setObjectName(QStringLiteral("percent"));
    m_percent->setRange(0, 100);
    m_percent->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_percent->setAlignment(Qt::AlignRight);
    // The list price is only shown; ask sets it, and both recomputations read it.
    m_listPrice->setReadOnly(true);
    m_purchasePrice->setObjectName(QStringLiteral("purchasePrice"));
    m_purchasePrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QWidget *w : {static_cast<QWidget *>(m_newPrice), static_cast<QWidget *>(m_percent),
                       static_cast<QWidget *>(m_discountKc), static_cast<QWidget *>(m_listPrice)})
        w->setFont(big);
    auto *change = new LegendButton(QStringLiteral("Změnit cenu"), QStringLiteral("^Enter"), this);
    auto *back = new LegendButton(QStringLiteral("Zpět"), QStringLiteral("Esc"), this);
    for (LegendButton *b : {change, back})
        b->setMinimumSize(150, 48);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Nová cena"), this), 0, 0);
    grid->addWidget(m_newPrice, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sleva"), this), 1, 0);
    grid->addWidget(m_percent, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 1, 2);
    grid->addWidget(m_discountKc, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Kč"), this), 2, 2);
    grid->addWidget(change, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Původní cena"), this), 4, 0);
    grid->addWidget(m_listPrice, 4, 1);
    grid->addWidget(m_purchasePrice, 4, 2);
    grid->addWidget(back, 5, 1);

    // Tab goes from the new price through percent and crowns to the change button, then to the
    // list price and on to Zpět.
    setTabOrder(m_newPrice, m_percent);
    setTabOrder(m_percent, m_discountKc);
    setTabOrder(m_discountKc, change);
    setTabOrder(change, m_listPrice);
    setTabOrder(m_listPrice, back);

    connect(m_percent, &QSpinBox::editingFinished, this, &PriceChangeDialog::percentLeft);
    connect(m_discountKc, &QDoubleSpinBox::editingFinished, this, &PriceChangeDialog::discountLeft);
    connect(change, &QPushButton::clicked, this, &QDialog::accept);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Ctrl with either Return or keypad Enter accepts, so both keys match the "^Enter" legend.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::accept);
}

std::optional<PriceChangeDialog::Result> PriceChangeDialog::ask(double listPrice,
                                                                std::optional<double> purchasePrice)
{
    // done set this on the previous run; left true, neither field would ever recompute the new
    // price again.
    m_closing = false;
    // Zeroed so values typed for the previous line do not carry over.
    m_newPrice->setValue(0);
    m_percent->setValue(0);
    m_discountKc->setValue(0);
    m_listPrice->setValue(listPrice);
    // The purchase price is plain text, empty when there is none.
    m_purchasePrice->setText(purchasePrice ? text::formatAmount(*purchasePrice) : QString());
    m_newPrice->setFocus();
    m_newPrice->selectAll();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // All three fields as they stand; after a price typed directly, percent and crowns are usually
    // 0.
    return Result{m_newPrice->value(), m_percent->value(), m_discountKc->value()};
}

void PriceChangeDialog::done(int result)
{
    // Closing is not leaving a field: nothing is recomputed on the way out.
    m_closing = true;
    QDialog::done(result);
}

void PriceChangeDialog::percentLeft()
{
    // Example: list price 250 and 12 % give a crown discount of 30.00 and a new price of 220.00.
    // With 0 % the crown field keeps its value, and the new price still becomes list price minus
    // crowns.
    if (m_closing)
        return;
    if (m_percent->value() > 0)
        m_discountKc->setValue(
            text::roundToDigits(2, m_percent->value() * m_listPrice->value() / 100.0));
    m_newPrice->setValue(m_listPrice->value() - m_discountKc->value());
}

void PriceChangeDialog::discountLeft()
{
    // Example: list price 120 and a crown discount of 15.50 give 104.50; the percent field is not
    // updated.
    if (!m_closing)
        m_newPrice->setValue(m_listPrice->value() - m_discountKc->value());
}

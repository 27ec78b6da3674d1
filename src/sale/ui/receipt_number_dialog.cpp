/*
 * Asks for the year, branch and running number of a receipt to print again and turns them into one
 * receipt number. The branch field is filled from the branch code and cannot be edited or focused.
 * Focus starts in the running number with its text selected, so typing replaces it. The print
 * button and Ctrl+Enter accept, Zpět and Esc reject, and the result is built from the year, the
 * branch code's text and the running number.
 */
#include "sale/ui/receipt_number_dialog.h"

#include "print/receipt_print.h"
#include "widgets/fonts.h"
#include "widgets/legend_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

ReceiptNumberDialog::ReceiptNumberDialog(QWidget *parent)
    : QDialog(parent), m_year(new QSpinBox(this)), m_branch(new QSpinBox(this)),
      m_running(new QSpinBox(this))
{
    setWindowTitle(QStringLiteral("Tisk účtenky"));
    const QFont big = scaledFont(font(), 1.6);
    m_year->setObjectName(QStringLiteral("year"));
    // Two digits of the year, 0 to 99.
    m_year->setRange(0, 99);
    m_branch->setObjectName(QStringLiteral("branch"));
    m_branch->setRange(0, 999999);
    // Read-only and with no focus, so Tab skips the branch and it only shows the code.
    m_branch->setReadOnly(true);
    m_branch->setFocusPolicy(Qt::NoFocus);
    m_running->setObjectName(QStringLiteral("running"));
    // At most five digits of running number.
    m_running->setRange(0, 99999);
    for (QSpinBox *box : {m_year, m_branch, m_running}) {
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setAlignment(Qt::AlignRight);
        box->setFont(big);
    }
    // The year stays narrow; stretches 1 and 2 give the running number twice the branch's share of
    // the remaining width.
    m_year->setMaximumWidth(70);
    auto *back = new LegendButton(QStringLiteral("Zpět"), QStringLiteral("Esc"), this);
    auto *print = new LegendButton(QStringLiteral("Tisk účtenky"), QStringLiteral("^Enter"), this);
    print->setObjectName(QStringLiteral("print"));
    for (LegendButton *b : {back, print})
        b->setMinimumSize(150, 48);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, this, &QDialog::accept);
    // Esc rejects a dialog already; Ctrl+Enter confirms while the dialog is shown.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::accept);

    auto *fields = new QHBoxLayout;
    fields->addWidget(m_year);
    fields->addWidget(m_branch, 1);
    fields->addWidget(m_running, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addStretch();
    buttons->addWidget(print);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Číslo účtenky"), this));
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

std::optional<qint64> ReceiptNumberDialog::ask(int year, const QString &stredisko,
                                               int runningNumber)
{
    // Filled first: the branch code's conversion is the step that can throw, and it runs before
    // exec, so the dialog never opens for a bad code.
    m_branch->setValue(branchFieldValue(stredisko));
    m_year->setValue(year);
    m_running->setValue(runningNumber);
    m_running->setFocus();
    m_running->selectAll();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The branch part comes from the code's text passed in, not from the spin box value.
    return reprintReceiptNumber(m_year->value(), stredisko, m_running->value());
}

#pragma once

#include "sale/payment.h"

#include <QDialog>

#include <functional>
#include <optional>

class DbSession;
class LegendButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QSpinBox;

// The payment dialog: cash handed over and change, a customer card with its
// discount, cash, card or a QR payment. Created once for the run; it keeps the card list.
class PaymentDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PaymentDialog(QWidget *parent = nullptr);

    // The amount due after a customer card's discount in whole percent.
    using DueWithCard = std::function<int(int discount)>;

    // Shows the dialog modally for a receipt whose amount due is `due`. Returns the
    // payment chosen, or nothing for "ZPĚT" and Esc. The session is used only to
    // read the card list at the first card entry of the run. Without `dueWithCard`
    // no customer card can be entered (no discount). With `qr`, the QR payment key
    // (F7) is offered.
    std::optional<PaymentChoice> platba(int due, bool cardPaymentAllowed, DbSession &session,
                                        const DueWithCard &dueWithCard = {},
                                        const QrOffer *qr = nullptr);

    int amountDueShown() const { return m_due; }

signals:
    // The amount due changed while the dialog is open (a customer card).
    void amountDueChanged(int due);

private:
    void paidChanged();
    void openCardEntry();
    void cardFieldExit();
    void choose(PaymentMode mode, qint64 qrSymbol = 0);
    void payByQr();
    void showAmounts();
    void setKeysEnabled(bool on);

    DbSession *m_session = nullptr;
    DueWithCard m_dueWithCard;
    CardList m_cards;
    int m_total = 0;
    int m_due = 0;
    CustomerCard m_card;
    std::optional<PaymentChoice> m_choice;
    const QrOffer *m_qr = nullptr;

    QLabel *m_totalValue;
    QLabel *m_dueValue;
    QSpinBox *m_paid;
    QLineEdit *m_change;
    QPushButton *m_customer;
    QLabel *m_discount;
    QLineEdit *m_cardField;
    QLabel *m_cardLegend;
    LegendButton *m_cash;
    LegendButton *m_cardPayment;
    LegendButton *m_qrPayment;
    LegendButton *m_back;
    QShortcut *m_f2;
    QShortcut *m_f5;
    QShortcut *m_f6;
    QShortcut *m_f7;
};

#pragma once

#include "startup/qr_settings.h"
#include "store/commit_script.h"

#include <QList>
#include <QString>

#include <functional>

#include <optional>

class DbSession;

struct CustomerCard
{
    QString number;
    int discount = 0;
    QString customer;
};

// The customer cards, read once on first use and kept for the run.
class CardList
{
public:
    bool isLoaded() const { return m_loaded; }
    void load(DbSession &session);
    std::optional<CustomerCard> find(const QString &number) const;

private:
    bool m_loaded = false;
    QList<CustomerCard> m_cards;
};

// What the cashier chose in the payment dialog.
struct PaymentChoice
{
    PaymentMode mode = PaymentMode::Cash;
    int paid = 0; // whole crowns handed over; 0 for card
    int cardDiscount = 0;
    QString cardNumber;
    qint64 qrSymbol = 0; // the variable symbol of a QR payment
};

// QR payment offered in the payment dialog: the settings and where the variable
// symbol comes from (asked only when the cashier chooses the QR payment).
struct QrOffer
{
    QrSettings settings;
    std::function<qint64()> symbol;
};

// The amount due of a receipt total: whole crowns, halves away from zero.
int amountDue(double total);
// The card number in the card field: what follows a "°°" (at most 20 characters).
QString typedCardNumber(const QString &text);
// The customer line for a card missing from the list.
QString cardNotFoundText(const QString &number);

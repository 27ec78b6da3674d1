/*
 * Loads the customer cards from zakarty into a CardList for lookup by exact number, and holds the
 * payment dialog's helpers: rounding a total to the amount due, taking the card number out of the
 * card field, and the not-found text.
 */
#include "sale/payment.h"

#include "store/db_session.h"
#include "text/text_utils.h"

#include <QSqlQuery>

void CardList::load(DbSession &session)
{
    QList<CustomerCard> cards;
    QSqlQuery q = session.query(QStringLiteral("select * from zakarty"));
    while (q.next()) {
        cards.append({q.value(QStringLiteral("cislokarty")).toString(),
                      q.value(QStringLiteral("sleva")).toInt(),
                      q.value(QStringLiteral("nazevpodni")).toString()});
    }
    // The cards and the loaded flag are set only after the whole query has been read.
    m_cards = cards;
    m_loaded = true;
}

std::optional<CustomerCard> CardList::find(const QString &number) const
{
    for (const CustomerCard &card : m_cards) {
        if (card.number == number)
            return card;
    }
    return std::nullopt;
}

int amountDue(double total)
{
    // Halves go away from zero: 12.5 gives 13 and -12.5 gives -13.
    return static_cast<int>(text::roundHalfAway(total));
}

QString typedCardNumber(const QString &text)
{
    const qsizetype p = text.indexOf(QStringLiteral("°°"));
    // Text without "°°" is returned whole, with no 20-character limit.
    return p < 0 ? text : text.mid(p + 2).left(20);
}

QString cardNotFoundText(const QString &number)
{
    return QStringLiteral("Zákaznická karta ") + number + QStringLiteral(" nenalezena");
}

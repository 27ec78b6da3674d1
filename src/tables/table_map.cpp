/*
 * Rules of the table map: ids beginning with a digit are tables or seats with a panel, and other
 * ids are named orders. The open orders' totals are summed per stul from the workstation's receipt
 * table.
 */
#include "tables/table_map.h"

#include "store/db_session.h"
#include "tables/table_sale.h"

namespace tablemap {

namespace {

bool startsWithDigit(const QString &text)
{
    // Only the ASCII digits 0 to 9 count.
    return !text.isEmpty() && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
}

} // namespace

QString panelOf(const QString &tableId)
{
    return startsWithDigit(tableId) ? QStringLiteral("s") + tableId : QString();
}

NameChoice nameChoice(const QString &typed)
{
    // The name is cut to 10 characters before it is checked, so "xx" counts as reserved only when
    // typed as just those two letters, in either case.
    const QString name = typed.left(10);
    if (name.isEmpty())
        return {QString(), kEmptyName};
    if (startsWithDigit(name))
        return {QString(), kDigitFirst};
    // The order "xx" holds a receipt copied for a refund; the next copy empties it.
    if (name.compare(TableSale::kStornoOrder, Qt::CaseInsensitive) == 0)
        return {QString(), kReservedName};
    return {name, QString()};
}

QString captionWhenLeft(const QString &tableId, double total, const QString &totalText)
{
    // Named order: its id while a total remains, or empty, which frees the panel.
    if (!startsWithDigit(tableId))
        return total != 0 ? tableId : QString();
    // Example: seat "2z3" left with total 0 shows "3". With a non-zero total it shows totalText.
    return total != 0 ? totalText : tableId.right(1);
}

QList<OpenOrder> openOrders(DbSession &session, const QString &cisloPC)
{
    QList<OpenOrder> orders;
    QSqlQuery q = session.query(QStringLiteral("select stul, sum(cenar) as sumas from tmp") +
                                cisloPC + QStringLiteral("uct group by stul"));
    while (q.next())
        orders.append({q.value(0).toString(), q.value(1).toDouble()});
    return orders;
}

} // namespace tablemap

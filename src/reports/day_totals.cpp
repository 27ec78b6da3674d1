/*
 * Reads the figures behind the day-totals message box: the branch's cash and QR takings for today
 * from `uctenky`, and the cash-book balance from a separately named database. readDayTotals builds
 * a scratch table of today's receipts for this terminal and sums it by payment type.
 * dayTotalsMessage turns the result into text lines separated by carriage returns.
 */
#include "reports/day_totals.h"

#include "startup/config.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <QRegularExpression>

double readCashBook(DbSession &session, const Config &config)
{
    // With no cash-book branch configured, the balance counts as 0 and the database name is not
    // checked at all.
    if (config.pokladnaStredisko.isEmpty())
        return 0;
    // The name goes into the statement as a name, not a value: only a plain one.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_$]{1,64}$"));
    // The pattern allows 1 to 64 letters, digits, '_' or '$'. Any other name, an empty one
    // included, is refused before any statement is sent.
    if (!plainName.match(config.pokladnaDatabaze).hasMatch())
        throw UserError(
            QStringLiteral("Název databáze pokladní knihy pokladnaDATABAZE=\"%1\" v prodej.ini "
                           "nelze použít.")
                .arg(config.pokladnaDatabaze));
    // Movements into the book (pohyb "P") add and every other movement subtracts, so 500 in and
    // 200 out give 300.
    return session
        .scalar(QStringLiteral("select sum(if (pohyb = \"P\", kc, -kc)) as soucet from ") +
                config.pokladnaDatabaze + QStringLiteral(".pokladna\n where stredisko = ") +
                sql::quote(config.pokladnaStredisko))
        .toDouble();
}

DayTotals readDayTotals(DbSession &session, const Config &config, const QString &cisloPC,
                        const QString &stredisko)
{
    DayTotals totals;
    totals.cashBook = readCashBook(session, config);
    // The table name carries the terminal number, so tills sharing one server each get their own
    // table. It is dropped and built again on every call.
    const QString trz1 = QStringLiteral("tmp") + cisloPC + QStringLiteral("trz1");
    session.exec(QStringLiteral("DROP table IF EXISTS ") + trz1 + QLatin1Char(';'));
    // DISTINCT over the receipt-level columns folds a receipt's line rows into one row per
    // receipt, so each receipt's soucetuzao is summed once.
    session.exec(
        QStringLiteral("CREATE table ") + trz1 +
        QStringLiteral(
            " ENGINE=MyISAM \nselect DISTINCT cisuctenky,stredisko,typplatby,soucetuzao,soucetu "
            "from uctenky\n where date(datum) = date(now())\n and STREDISKO=") +
        sql::quote(stredisko));
    QSqlQuery q =
        session.query(QStringLiteral("select typplatby,sum(soucetuzao) as soucet\n from ") + trz1 +
                          QStringLiteral("\n group by typplatby"),
                      Trace::A);
    // Only cash ("H") and QR ("Q") are kept; card and other payment types are read and ignored.
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("H"))
            totals.cash += q.value(1).toDouble();
        else if (q.value(0).toString() == QLatin1String("Q"))
            totals.qr += q.value(1).toDouble();
    }
    return totals;
}

QString dayTotalsMessage(const DayTotals &totals)
{
    auto money = [](double v) { return text::formatAmount(v) + QStringLiteral(" Kč"); };
    // Lines are joined by '\r'. The QR line is appended as a fourth line only when its sum is not
    // zero.
    return QStringLiteral("hotově     ") + money(totals.cash) + QLatin1Char('\r') +
           QStringLiteral("pokladna  ") + money(totals.cashBook) + QLatin1Char('\r') +
           QStringLiteral("celkem      ") + money(totals.total()) +
           // Paid to the bank, not in the till: apart, and only when there were any.
           (totals.qr != 0 ? QLatin1Char('\r') + QStringLiteral("QR platby ") + money(totals.qr)
                           : QString());
}

/*
 * Provides QR payment symbols and the commit statements built around them: a counter sale's symbol
 * is the branch's expected next receipt number, and a table's symbol is the vs of its row in
 * qr_objednavky.
 */
#include "sale/qr_payment.h"

#include "store/commit_script.h"
#include "store/db_session.h"
#include "store/sql_text.h"

namespace qr {

qint64 expectedReceiptNumber(DbSession &session, const QString &stredisko, int year)
{
    // As the commit numbers (receiptNumberingLines), without its lock.
    const qint64 first = firstReceiptNumber(year, stredisko);
    const qint64 last = lastReceiptNumber(year, stredisko);
    const QVariant highest = session.scalar(
        QStringLiteral("SELECT MAX(cisuctenky) FROM uctenky WHERE stredisko = %1 AND cisuctenky "
                       "BETWEEN %2 AND %3")
            .arg(sql::quote(stredisko), QString::number(first - 1), QString::number(last)));
    // With no receipt in the range, the result is the first number; otherwise it is the highest
    // plus one, capped at the last.
    return highest.isNull() ? first : std::min(highest.toLongLong() + 1, last);
}

qint64 openOrderSymbol(DbSession &session, const QString &cisloPC, const QString &stul)
{
    const QString where = QStringLiteral(" WHERE cislopc = %1 AND stul = %2")
                              .arg(sql::quote(cisloPC), sql::quote(stul));
    // INSERT IGNORE adds a row only when the table has none, so repeated calls return the same vs
    // until forgetOrderStatement deletes the row.
    session.exec(QStringLiteral("INSERT IGNORE INTO qr_objednavky (cislopc, stul) VALUES (%1, %2)")
                     .arg(sql::quote(cisloPC), sql::quote(stul)));
    return session.scalar(QStringLiteral("SELECT vs FROM qr_objednavky") + where).toLongLong();
}

QString recordStatement(const QString &stredisko, qint64 symbol)
{
    // Reads @CiUc and @SouUct at run time, so it must come after the statements that set them in
    // the same connection.
    return QStringLiteral("INSERT INTO qr_platby (stredisko, cisuctenky, vs, castka) VALUES (%1, "
                          "@CiUc, %2, ROUND(@SouUct))")
        .arg(sql::quote(stredisko), QString::number(symbol));
}

QString forgetOrderStatement(const QString &cisloPC, const QString &stul)
{
    return QStringLiteral("DELETE FROM qr_objednavky WHERE cislopc = %1 AND stul = %2")
        .arg(sql::quote(cisloPC), sql::quote(stul));
}

} // namespace qr

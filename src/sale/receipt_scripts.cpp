/*
 * Builds SQL scripts as lists of fragments that move whole receipts between the committed table
 * `uctenky` and the station's work receipt "tmp<PC>uct" or its storno table "tmp<PC>uct4". A
 * statement may span several list items and ends at the item carrying ";". The correction and the
 * copy both start from loadIntoWorkReceipt. withinTransaction can put an extra statement directly
 * after a script's START TRANSACTION.
 */
#include "sale/receipt_scripts.h"

#include "store/sql_text.h"

namespace {

QString uct(const QString &pc)
{
    // For example, pc "03" gives "tmp03uct".
    return QStringLiteral("tmp") + pc + QStringLiteral("uct");
}

// The receipt's lines into the work receipt, dated now, as new sale lines.
QStringList loadIntoWorkReceipt(const QString &pc, qint64 number)
{
    const QString n = QString::number(number);
    // The delete runs before the insert, so the work receipt ends up holding only this receipt's
    // lines. `select *` requires the work receipt to have the same column layout as uctenky. The
    // final UPDATE touches every line in the table.
    return {QStringLiteral("DELETE from ") + uct(pc) + QLatin1Char(';'),
            QStringLiteral("INSERT into ") + uct(pc), QStringLiteral(" (select * from uctenky"),
            QStringLiteral(" where cisuctenky=") + n + QStringLiteral(");"),
            QStringLiteral("UPDATE ") + uct(pc) +
                QStringLiteral(" SET datum=NOW(), vydejka=0, nc=0;")};
}

} // namespace

QStringList withinTransaction(QStringList script, const QString &statement)
{
    // The script must contain the exact item "START TRANSACTION;", a precondition checked only by
    // Q_ASSERT; the statement goes in directly after the first such item.
    const qsizetype start = script.indexOf(QStringLiteral("START TRANSACTION;"));
    Q_ASSERT(start >= 0);
    script.insert(start + 1, statement + QLatin1Char(';'));
    return script;
}

QStringList correctionScript(const QString &pc, qint64 number)
{
    const QString uct4 = uct(pc) + QLatin1Char('4');
    const QString n = QString::number(number);
    // The storno table is created from uctenky with LIMIT 0, which copies the columns but no rows.
    // The CREATE stays before START TRANSACTION, and IF NOT EXISTS keeps a table left from an
    // earlier correction.
    QStringList s{QStringLiteral("CREATE table IF NOT EXISTS ") + uct4 +
                      QStringLiteral(" ENGINE=InnoDB SELECT * from uctenky LIMIT 0;"),
                  QStringLiteral("START TRANSACTION;")};
    s << loadIntoWorkReceipt(pc, number);
    // The storno copy gets the receipt's lines with id set to 0 and every amount negated, so a
    // line with mnoz 2 and cenar 80 becomes mnoz -2 and cenar -80. nc is set to 0, and a positive
    // vydejka becomes -4.
    s << QStringLiteral("DELETE from ") + uct4 + QLatin1Char(';')
      << QStringLiteral("INSERT into ") + uct4 << QStringLiteral(" (select * from uctenky")
      << QStringLiteral(" where cisuctenky=") + n + QStringLiteral(");")
      << QStringLiteral("UPDATE ") + uct4 + QStringLiteral(" SET id=0, mnoz=-mnoz, datum=NOW(),")
      << QStringLiteral(" pocet=-pocet, cenar=-cenar, soucetu=-soucetu, soucetuzao=-soucetuzao,")
      << QStringLiteral(" sleva=-sleva,platil=-platil,z0=-z0,z5=-z5,z23=-z23,d5=-d5,d23=-d23, "
                        "nc=0,cenar0=-cenar0,"
                        " z1=-z1,d1=-d1;")
      << QStringLiteral("UPDATE ") + uct4 + QStringLiteral(" SET vydejka=-4 where vydejka>0;")
      << QStringLiteral("commit;");
    return s;
}

QStringList copyForRefundScript(const QString &pc, qint64 number)
{
    QStringList s{QStringLiteral("START TRANSACTION;")};
    // The DROP comes after the commit, outside the transaction; it removes any storno table left
    // by a correction, so a copied receipt carries none.
    s << loadIntoWorkReceipt(pc, number) << QStringLiteral("commit;")
      << QStringLiteral("DROP table IF EXISTS ") + uct(pc) + QStringLiteral("4;");
    return s;
}

QStringList deleteAllScript(const QString &pc)
{
    // Only the work receipt is emptied; the storno table stays.
    return {QStringLiteral("START TRANSACTION;"),
            QStringLiteral("DELETE from ") + uct(pc) + QLatin1Char(';'), QStringLiteral("commit;")};
}

QStringList tableCopyForRefundScript(const QString &pc, qint64 number, const QString &stul,
                                     const QString &columns)
{
    const QString order = sql::quote(stul);
    // The copied lines still carry the original receipt number, so the UPDATE that restricts on
    // cisuctenky=n re-dates and moves only those lines into order `stul`. Lines of other orders
    // are left as they were.
    const QString n = QString::number(number);
    return {QStringLiteral("START TRANSACTION;"),
            QStringLiteral("DELETE from ") + uct(pc),
            QStringLiteral(" WHERE stul=") + order + QLatin1Char(';'),
            QStringLiteral("INSERT into ") + uct(pc),
            QStringLiteral(" (select ") + columns + QStringLiteral(" from uctenky"),
            QStringLiteral(" where cisuctenky=") + n + QStringLiteral(" order by id2);"),
            QStringLiteral("UPDATE ") + uct(pc) +
                QStringLiteral(" SET datum=NOW(), vydejka=0, nc=0, stul=") + order,
            QStringLiteral(" where cisuctenky=") + n + QLatin1Char(';'),
            QStringLiteral("commit;"),
            QStringLiteral("DROP table IF EXISTS ") + uct(pc) + QStringLiteral("4;")};
}

QStringList deleteOrderScript(const QString &pc, const QString &stul)
{
    // Lines of other orders stay in the work receipt.
    return {QStringLiteral("START TRANSACTION;"), QStringLiteral("DELETE from ") + uct(pc),
            QStringLiteral(" WHERE stul=") + sql::quote(stul) + QLatin1Char(';'),
            QStringLiteral("commit;")};
}

QString priceChangeStatement(const QString &pc, int id2, double newPrice, int percent,
                             double discountKc)
{
    // pcsd is written with two decimals, and cenar and pc are then derived from it. pc is the
    // price without tax: pcsd 121 with dph 21 gives pc 100.
    QStringList s{QStringLiteral("UPDATE ") + uct(pc),
                  QStringLiteral(" SET pcsd=") + sql::quote(QString::number(newPrice, 'f', 2)),
                  QStringLiteral(" ,cenar=pcsd*mnoz"), QStringLiteral(" ,pc=pcsd*100/(100+dph)")};
    // A percent of 0 or below leaves the stored discount columns unchanged.
    if (percent > 0) {
        s << QStringLiteral(" ,slevakc=") + sql::quote(QString::number(discountKc, 'f', 2))
          << QStringLiteral(" ,slevaproc=") + QString::number(percent);
    }
    s << QStringLiteral(" where id2=") + QString::number(id2);
    return s.join(QLatin1Char('\n'));
}

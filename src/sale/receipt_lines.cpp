/*
 * Builds the SQL text that writes one product line into the station's work receipt table
 * "tmp<cisloPC>uct", the queries that read those lines back, and the query for today's receipts of
 * a centre. Both public line writers go through insertLine, which collects one SET clause per list
 * item and joins them into a single INSERT ... SET statement. The counter version writes the
 * purchase price and keeps the descriptions unless `ico` equals kIcoWithoutDescriptions. The table
 * version always writes the descriptions, writes no purchase price, and adds the order `stul`.
 */
#include "sale/receipt_lines.h"

#include "store/sql_text.h"
#include "text/text_utils.h"

#include <QStringList>

namespace {

// The value is turned into a string before quoting, so a NULL field becomes an empty string and is
// written as quoted empty text.
QString textOf(const QSqlRecord &r, const char *field)
{
    return sql::quote(r.value(QLatin1String(field)).toString());
}

// A number column as SQL text; a NULL written by other software counts as 0.
QString numberOf(const QSqlRecord &r, const char *field)
{
    // The test is on the text, so an empty string is treated the same as a NULL and becomes quoted
    // 0; any other text goes through sql::point before quoting.
    const QString text = r.value(QLatin1String(field)).toString();
    return sql::quote(text.isEmpty() ? QStringLiteral("0") : sql::point(text));
}

} // namespace

namespace {

// The line write of both screens; table service puts the line into an order and
// carries no purchase price, counter sale may leave out the descriptions.
QString insertLine(const QString &cisloPC, const QSqlRecord &p, int pocet, double unitQuantity,
                   bool descriptions, bool purchasePrice, const QString &stredisko,
                   const QString *stul, const QDateTime &now)
{
    // Clause order matters: mnoz, cenar0, pcsd and cenar are computed from columns set earlier in
    // the same statement, so moving a clause above one it reads changes the stored value.
    QStringList s;
    s << QStringLiteral("insert into tmp") + cisloPC + QStringLiteral("uct");
    s << QStringLiteral("SET nazev=") + textOf(p, "nazev");
    s << QStringLiteral(" ,zkratka=") + textOf(p, "zkratka");
    if (descriptions) {
        s << QStringLiteral(" ,popis=") + textOf(p, "popis");
        s << QStringLiteral(" ,popis2=") + textOf(p, "popis2");
    }
    s << QStringLiteral(" ,jkpov=") + textOf(p, "jkpov");
    s << QStringLiteral(" ,povaha=") + textOf(p, "povaha");
    s << QStringLiteral(" ,pocet=") + QString::number(pocet);
    // The server computes mnoz from the pocet already set; for example, pocet 3 with unitQuantity
    // 0.5 gives mnoz 1.5.
    s << QStringLiteral(" ,mnoz=pocet*") + sql::quote(sql::number(unitQuantity));
    s << QStringLiteral(" ,mj=") + textOf(p, "mj");
    s << QStringLiteral(" ,pc=") + numberOf(p, "pc");
    s << QStringLiteral(" ,dph=") + numberOf(p, "dph");
    s << QStringLiteral(" ,datum=") + sql::quote(text::formatDateTime(now));
    // Every written line starts with receipt number 0 and a receipt total of 0.
    s << QStringLiteral(" ,cisuctenky=0");
    s << QStringLiteral(" ,soucetu=") + sql::quote(QStringLiteral("0"));
    if (purchasePrice)
        s << QStringLiteral(" ,soucetuzao=") + numberOf(p, "nc");
    s << QStringLiteral(" ,stredisko=") + sql::quote(stredisko);
    if (stul)
        s << QStringLiteral(" ,stul=") + sql::quote(*stul);
    // Price chain, for example: pcsd 100, slevakc 10 and mnoz 1.5 give cenar0 150, pcsd 90 and
    // cenar 135; slevaproc is stored but takes no part in the arithmetic.
    s << QStringLiteral(" ,pcsd0=") + numberOf(p, "pcsd");
    s << QStringLiteral(" ,cenar0=pcsd0*mnoz");
    s << QStringLiteral(" ,slevaproc=") + numberOf(p, "slevaproc");
    s << QStringLiteral(" ,slevakc=") + numberOf(p, "slevakc");
    s << QStringLiteral(" ,pcsd=pcsd0-slevakc");
    s << QStringLiteral(" ,cenar=pcsd*mnoz");
    return s.join(QLatin1Char('\n'));
}

} // namespace

QString lineInsertStatement(const QString &cisloPC, const QSqlRecord &product, int pocet,
                            double unitQuantity, const QString &ico, const QString &stredisko,
                            const QDateTime &now)
{
    // A null `stul` pointer leaves out the stul clause entirely.
    return insertLine(cisloPC, product, pocet, unitQuantity, ico != kIcoWithoutDescriptions, true,
                      stredisko, nullptr, now);
}

QString tableLineInsertStatement(const QString &cisloPC, const QSqlRecord &product, int pocet,
                                 double unitQuantity, const QString &stredisko, const QString &stul,
                                 const QDateTime &now)
{
    // `stul` is passed by address and is read only during this call.
    return insertLine(cisloPC, product, pocet, unitQuantity, true, false, stredisko, &stul, now);
}

QString receiptLinesQuery(const QString &cisloPC)
{
    // The columns are id2, jkpov, nazev, pcsd, mnoz, mj and cenar, seven in all, which matches the
    // seven header titles of ReceiptLinesModel; rows come in id2 order.
    return QStringLiteral("select id2, jkpov, nazev, pcsd, mnoz, mj, cenar from tmp") + cisloPC +
           QStringLiteral("uct order by id2");
}

QString receiptLinesQuery(const QString &cisloPC, const QString &stul)
{
    // Same columns and order, limited to the lines of order `stul`.
    return QStringLiteral("select id2, jkpov, nazev, pcsd, mnoz, mj, cenar from tmp") + cisloPC +
           QStringLiteral("uct where stul=") + sql::quote(stul) + QStringLiteral(" order by id2");
}

QString todayReceiptsQuery(const QString &stredisko)
{
    // cislo is the last five characters of cisuctenky cast to a number, so a number ending in
    // 00042 gives 42. Grouping by cisuctenky gives one row per receipt, and the newest-first order
    // puts the latest receipt in row 0.
    return QStringList{
        QStringLiteral(
            "select cisuctenky,datum,soucetu,CAST(RIGHT(cisuctenky,5) AS SIGNED) as cislo,"),
        QStringLiteral(" DATE_FORMAT(datum,\"%H:%i\") as cas, typplatby from uctenky"),
        QStringLiteral(" where stredisko=") + sql::quote(stredisko),
        QStringLiteral(" and DATE(datum)=DATE(NOW())"),
        QStringLiteral(" and (vydejka=0 OR vydejka>800000000)"),
        QStringLiteral(" group by cisuctenky order by datum desc"),
    }
        .join(QLatin1Char('\n'));
}

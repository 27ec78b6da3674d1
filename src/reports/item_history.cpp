/*
 * Builds and queries a scratch table for this terminal that holds one product's movements in one
 * branch: goods received (TYP "P", from prijem/prirad), sold on receipts ("U", from uctenky) and
 * delivered out ("V", from dl/dlrad). build must run before sums or filterQuery, since both read
 * the table it creates; drop removes it. All three sources are written into one column layout, so
 * they can be listed and sorted together.
 */
#include "reports/item_history.h"

#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/text_utils.h"

ItemHistory::ItemHistory(DbSession &session, QString cisloPC, QString jkpov, QString stredisko)
    : m_session(session), m_cisloPC(std::move(cisloPC)), m_jkpov(std::move(jkpov)),
      m_stredisko(std::move(stredisko))
{}

// The name depends only on the terminal number; build, sums, filterQuery and drop all rely on this
// one name.
QString ItemHistory::table() const
{
    return QStringLiteral("tmp") + m_cisloPC + QStringLiteral("histo");
}

void ItemHistory::build()
{
    const QString product = QStringLiteral(" and r.JKPOV=") + sql::quote(m_jkpov) +
                            QStringLiteral(" and r.stredisko=") + sql::quote(m_stredisko);
    // Dropping first lets a repeated build on the same terminal start from an empty table instead
    // of failing on an existing one.
    m_session.exec(QStringLiteral("DROP TABLE IF EXISTS ") + table());
    // The table takes its columns from this first select, so both inserts below must supply the
    // same nine columns in the same order. Only received lines carry a remaining stock (ZUSTATEK).
    m_session.exec(
        QStringLiteral("CREATE TABLE ") + table() +
        QStringLiteral(
            "\nselect r.CISLODOKLA,\"P\" as TYP,h.DATUM,r.MNOZ,r.NC,r.ZUSTATEK,r.STREDISKO,"
            "h.NAZEVPODNI,r.NAZEV from prirad r, prijem h\n where (h.CISLODOKLA=r.CISLODOKLA)") +
        product);
    // Sales have no partner and no remaining stock, so those columns get "" and 0. The product
    // filter is written out again here because uctenky has no alias r.
    m_session.exec(
        QStringLiteral("insert into ") + table() +
        QStringLiteral(
            "\nselect cisuctenky,\"U\",DATUM,MNOZ,NC,0,STREDISKO,\"\",nazev from uctenky\n"
            " where JKPOV=") +
        sql::quote(m_jkpov) + QStringLiteral(" and stredisko=") + sql::quote(m_stredisko));
    m_session.exec(
        QStringLiteral("insert into ") + table() +
        QStringLiteral(
            "\nselect r.CISLODOKLA,\"V\" as TYP,h.DATUM,r.MNOZ,r.NC,0,r.STREDISKO,h.NAZEVPODNI,"
            "r.nazev from dlrad r, dl h\n where (h.CISLODOKLA=r.CISLODOKLA)") +
        product);
}

// Sums of quantity per movement kind, kept as the server's text. A kind with no rows leaves its
// field at Sums' initial value.
ItemHistory::Sums ItemHistory::sums()
{
    Sums sums;
    QSqlQuery q = m_session.query(QStringLiteral("select typ,sum(mnoz) as summa from ") + table() +
                                  QStringLiteral("\n group by typ"));
    while (q.next()) {
        const QString kind = q.value(0).toString();
        const QString sum = q.value(1).toString();
        if (kind == QLatin1String("P"))
            sums.received = sum;
        else if (kind == QLatin1String("V"))
            sums.delivered = sum;
        else if (kind == QLatin1String("U"))
            sums.sold = sum;
    }
    return sums;
}

// TYP "X" is never written by build, so it only opens the OR chain: with no kind chosen, no rows
// match. For example, received and sold give where (TYP="X" OR TYP="P" OR TYP="U"). An invalid
// date adds no lower bound.
QString ItemHistory::filterQuery(bool received, bool delivered, bool sold, const QDate &from) const
{
    QStringList q{QStringLiteral("select * from ") + table(), QStringLiteral(" where (TYP=\"X\"")};
    if (received)
        q << QStringLiteral(" OR TYP=\"P\"");
    if (delivered)
        q << QStringLiteral(" OR TYP=\"V\"");
    if (sold)
        q << QStringLiteral(" OR TYP=\"U\"");
    q << QStringLiteral(")");
    if (from.isValid())
        q << QStringLiteral(" and datum>=") + sql::quote(text::formatDate(from));
    q << QStringLiteral(" ORDER BY DATUM,cislodokla");
    return q.join(QLatin1Char('\n'));
}

void ItemHistory::drop()
{
    m_session.exec(QStringLiteral("DROP TABLE IF EXISTS ") + table());
}

/*
 * Builds the SQL text for the delivery notes a hand-held terminal collects in `dlterm`; nothing
 * here runs a statement. There is a statement that refreshes every line from `seznam`, a
 * per-branch list of notes, one customer's lines and their deletion, and a script that copies one
 * customer's note into the workstation's tmp<pc>uct table. Every branch and customer value goes in
 * through sql::quote. In the take-over script only the elements ending in ';' close a statement,
 * so running each element alone would split the INSERT and UPDATE statements.
 */
#include "reports/terminal_notes.h"

#include "store/sql_text.h"

namespace terminal {

// The join on JKPOV and STREDISKO updates only lines whose product is still in `seznam`; the
// others keep the values they were collected with.
QString refreshStatement()
{
    return QStringLiteral("UPDATE dlterm t, seznam s SET t.NAZEV=s.NAZEV, t.MJ=s.MJ, t.PC=s.PC, "
                          "t.DPH=s.DPH, t.PCSD=s.PCSD where t.JKPOV=s.JKPOV and "
                          "t.STREDISKO=s.STREDISKO;");
}

// Groups by customer within the branch; suma prices the lines at pc and sumasd at pcsd, and cas is
// the latest time among the note's lines.
QString notesQuery(const QString &stredisko)
{
    return QStringList{QStringLiteral("select id, datum, odberatel, max(cas) as cas, "
                                      "SUM(mnoz*pc) as suma, SUM(mnoz*pcsd) as sumasd"),
                       QStringLiteral(" from dlterm where stredisko=") + sql::quote(stredisko),
                       QStringLiteral(" group by odberatel order by datumcas;")}
        .join(QLatin1Char('\n'));
}

QString linesQuery(const QString &stredisko, const QString &odberatel)
{
    return QStringLiteral("select * from dlterm where stredisko=") + sql::quote(stredisko) +
           QStringLiteral("\n and odberatel=") + sql::quote(odberatel);
}

QString deleteStatement(const QString &stredisko, const QString &odberatel)
{
    return QStringLiteral("DELETE from dlterm where stredisko=") + sql::quote(stredisko) +
           QStringLiteral("\n and odberatel=") + sql::quote(odberatel);
}

// The table name depends on the workstation, e.g. pc "3" gives tmp3uct; its DELETE runs first, so
// the note replaces the work receipt rather than adding to it.
QStringList takeOverScript(const QString &pc, const QString &stredisko, const QString &odberatel)
{
    const QString uct = QStringLiteral("tmp") + pc + QStringLiteral("uct");
    const QString customer = QStringLiteral(" where stredisko=") + sql::quote(stredisko) +
                             QStringLiteral(" and odberatel=") + sql::quote(odberatel);
    // The lines there are now, up to the highest id: the commit deletes these and
    // no line the terminal uploads meanwhile.
    return {QStringLiteral("START TRANSACTION;"),
            QStringLiteral("SELECT @DlTermMax := IFNULL(MAX(id), 0) from dlterm") + customer +
                QLatin1Char(';'),
            QStringLiteral("DELETE from ") + uct + QLatin1Char(';'),
            QStringLiteral("INSERT into ") + uct,
            QStringLiteral(" (STREDISKO,JKPOV,MNOZ,NAZEV,MJ,PC,DPH,PCSD)"),
            QStringLiteral(" (select STREDISKO,JKPOV,MNOZ,NAZEV,MJ,PC,DPH,PCSD from dlterm"),
            customer + QStringLiteral(" and id <= @DlTermMax);"),
            QStringLiteral("UPDATE ") + uct + QStringLiteral(" u, seznam s SET"),
            QStringLiteral(" u.ZKRATKA=s.ZKRATKA, u.POPIS=s.POPIS, u.POPIS2=s.POPIS2, "
                           "u.POVAHA=s.POVAHA"),
            QStringLiteral(" where u.STREDISKO=s.STREDISKO and u.JKPOV=s.JKPOV;"),
            QStringLiteral("UPDATE ") + uct + QStringLiteral(" SET cenar=pcsd*mnoz, datum=NOW();"),
            QStringLiteral("commit;")};
}

} // namespace terminal

/*
 * Inserts rows for receipt tests: work-receipt lines and stored lines go through the session under
 * test, products go in through root SQL, and count() runs a count over any from-clause. Each value
 * is quoted or formatted with the sql:: helpers before it is pasted into the statement.
 */
#include "support/receipt_fixture.h"

#include "store/sql_text.h"
#include "support/test_db.h"

namespace fixture {

void addWorkLine(DbSession &session, const QString &cisloPC, const WorkLine &l)
{
    const QString pcsd = sql::number(l.pcsd);
    const QString mnoz = sql::number(l.mnoz);
    // The table name follows the workstation, so "01" gives tmp01uct. One price fills pcsd0, pcsd
    // and pc, and the server works out cenar from it: pcsd 12.5 with mnoz 2 gives cenar 25.
    session.exec(
        QStringLiteral(
            "insert into tmp%1uct set nazev=%2, jkpov=%3, stredisko=%4, pocet=1, mnoz=%5, "
            "pcsd0=%6, pcsd=%6, pc=%6, dph=%7, cenar0=%6*%5, cenar=%6*%5, datum=%8, stul=%9")
            .arg(cisloPC, sql::quote(QStringLiteral("Zboží ") + l.jkpov), sql::quote(l.jkpov),
                 sql::quote(l.stredisko), mnoz, pcsd, QString::number(l.dph), sql::quote(l.datum),
                 sql::quote(l.stul)));
}

void addProduct(const QString &jkpov, double stav, const QString &stredisko)
{
    // Price 10 and VAT 21 are fixed, so only the code, the stock and the branch vary.
    testdb::rootSql(
        QStringLiteral(
            "insert into seznam set stredisko=%1, jkpov=%2, nazev=%3, stav=%4, pcsd=10, dph=21")
            .arg(sql::quote(stredisko), sql::quote(jkpov),
                 sql::quote(QStringLiteral("Zboží ") + jkpov), sql::number(stav)));
}

void addRollAndBeer()
{
    testdb::rootSql(QStringLiteral(
        "insert into strediska set stredisko='777';"
        "insert into seznam set stredisko='777', jkpov='P1', nazev='Rohlík', ean='8590000000011', "
        "povaha='K', mj='ks', pcsd=12.5, dph=21, stav=1000, aktivni='A';"
        "insert into seznam set stredisko='777', jkpov='P2', nazev='Pivo', ean='8590000000028', "
        "povaha='K', mj='ks', pcsd=22.5, dph=21, stav=1000, aktivni='A';"));
}

void addStoredLine(DbSession &session, qint64 cisuctenky, const QString &datum,
                   const QString &stredisko)
{
    // The name and both amounts of 10 are fixed, so only the number, the date and the branch vary.
    session.exec(
        QStringLiteral(
            "insert into uctenky set cisuctenky=%1, datum=%2, stredisko=%3, nazev='stará', "
            "cenar=10, soucetu=10")
            .arg(QString::number(cisuctenky), sql::quote(datum), sql::quote(stredisko)));
}

int count(DbSession &session, const QString &fromWhere)
{
    // fromWhere must begin with "from", as in "from tmp01uct".
    return session.scalar(QStringLiteral("select count(*) ") + fromWhere).toInt();
}

} // namespace fixture

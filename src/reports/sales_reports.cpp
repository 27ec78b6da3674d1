/*
 * Turns a takings-report request into SQL and runs it. For each report kind, salesReportStatements
 * gives a list whose last statement selects the report's rows and whose earlier statements fill
 * scratch tables for this terminal (tmp<cisloPC>trz1 to trz3). prepareSalesReport runs all but the
 * last, first with the scratch tables in memory and, if the server refuses that, again on disk,
 * and returns the final select. querySalesReport and runSalesReport run that select and feed a
 * Report with the template chosen by the kind. salesReportCleanUp lists the drops of every scratch
 * table any kind creates.
 */
#include "reports/sales_reports.h"

#include "print/report.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/cp1250.h"
#include "text/text_utils.h"

#include <QDir>

namespace {

// The terminal number in the name keeps reports from different tills on one server in separate
// tables.
QString table(const SalesReportRequest &r, const char *suffix)
{
    return QStringLiteral("tmp") + r.cisloPC + QLatin1String(suffix);
}

// The upper bound is exclusive and falls on the day after `to`, so rows with any time on the last
// day are included.
QStringList periodLines(const SalesReportRequest &r,
                        const QString &column = QStringLiteral("datum"))
{
    // The whole days from..to as a range of the column itself, so that the
    // branch-and-date index can serve it (date(datum) could not use it).
    return {QStringLiteral(" where ") + column + QStringLiteral(" >= ") +
                sql::quote(text::formatDate(r.from)),
            QStringLiteral(" and ") + column + QStringLiteral(" < ") +
                sql::quote(text::formatDate(r.to.addDays(1)))};
}

// An empty branch or product code adds no condition. `prefix` qualifies the columns when the
// statement joins tables, as kind 5 does with "u.".
QStringList filterLines(const SalesReportRequest &r, const QString &prefix = QString())
{
    // A filter with a character no stored code can hold matches nothing (and the
    // server would refuse to compare it).
    if (!cp1250::canEncode(r.stredisko + r.jkpov))
        return {QStringLiteral(" and 1=0")};
    QStringList lines;
    if (!r.stredisko.isEmpty())
        lines << QStringLiteral(" and ") + prefix + QStringLiteral("STREDISKO=") +
                     sql::quote(r.stredisko);
    if (!r.jkpov.isEmpty())
        lines << QStringLiteral(" and ") + prefix + QStringLiteral("JKPOV=") + sql::quote(r.jkpov);
    return lines;
}

QString join(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

QString drop(const QString &name)
{
    return QStringLiteral("DROP table IF EXISTS ") + name + QLatin1Char(';');
}

// A scratch table of the report; `keys` in the form " (KEY (...))".
QString create(const QString &name, ScratchTables scratch, const QString &keys = QString())
{
    // In memory the UPDATEs of a year's receipts take milliseconds instead of
    // seconds of row-by-row file writes.
    return QStringLiteral("CREATE table ") + name + keys +
           (scratch == ScratchTables::InMemory ? QStringLiteral(" ENGINE=MEMORY ")
                                               : QStringLiteral(" ENGINE=MyISAM "));
}

// Shared tail of the VAT sums. It ends in "from ", so each caller appends its table name.
const QString kVatSums =
    QStringLiteral("sum(d5) as dph5,sum(d23) as dph23,sum(z1) as zakl1,sum(d1) as dph1 from ");

// Kinds 0 and 1: one row per receipt first, then the sums.
QStringList byPaymentType(const SalesReportRequest &r, ScratchTables scratch, bool byDay)
{
    const QString trz1 = table(r, "trz1");
    // With byDay the receipt's date is kept as datumu, which becomes the first grouping column for
    // kind 1.
    QStringList create1{
        create(trz1, scratch) +
        QStringLiteral(
            "\nselect DISTINCT cisuctenky,stredisko,typplatby,soucetuzao,soucetu,z0,z5,z23,"
            "d5,d23,z1,d1") +
        (byDay ? QStringLiteral(",date(datum) as datumu from uctenky")
               : QStringLiteral(" from uctenky"))};
    create1 << periodLines(r) << filterLines(r);
    const QString fields = byDay ? QStringLiteral("datumu,stredisko,typplatby")
                                 : QStringLiteral("stredisko,typplatby");
    // Three statements: drop, fill, and the grouping select that prepareSalesReport returns as the
    // report's rows.
    return {drop(trz1), join(create1),
            join({QStringLiteral("select ") + fields +
                      QStringLiteral(",sum(soucetuzao) as soucet,sum(z0) as zakl0,sum(z5) as "
                                     "zakl5,sum(z23) as zakl23,"),
                  kVatSums + trz1, QStringLiteral(" group by ") + fields})};
}

QStringList vatRecapitulation(const SalesReportRequest &r, ScratchTables scratch)
{
    const QString trz1 = table(r, "trz1"), trz2 = table(r, "trz2");
    // cisuod and cisudo start as copies of the receipt number and are then overwritten with the
    // lowest and highest receipt number of that receipt's day and branch.
    QStringList create1{
        create(trz1, scratch) +
        QStringLiteral("\nselect DISTINCT cisuctenky,cisuctenky as cisuod,cisuctenky as cisudo,"
                       "stredisko,typplatby,soucetuzao,soucetu,z0,z5,z23,d5,d23,z1,d1,"
                       "date(datum) as datumu from uctenky")};
    create1 << periodLines(r) << filterLines(r);
    // Builds a drop, a fill and an UPDATE for one bound: trz2 holds the MIN or MAX receipt per day
    // and branch, and the UPDATE copies it into the named column of every receipt of that day and
    // branch. Both bounds reuse trz2, so the MIN statements must run before the MAX ones drop it.
    auto range = [&](const char *aggregate, const char *column) {
        return QStringList{
            drop(trz2),
            // Keyed on what the UPDATE below joins on: without it the join compares
            // every receipt with every day of every branch.
            join({create(trz2, scratch, QStringLiteral(" (KEY (datumu,stredisko))")) +
                      QStringLiteral("\nselect stredisko,") + QLatin1String(aggregate) +
                      QStringLiteral("(cisuctenky) as cisu,datumu"),
                  QStringLiteral(" from ") + trz1, QStringLiteral("group by datumu,stredisko")}),
            join({QStringLiteral("UPDATE ") + trz1 + QStringLiteral(" h, ") + trz2 +
                      QStringLiteral(" p"),
                  QStringLiteral("SET h.") + QLatin1String(column) + QStringLiteral("=p.cisu"),
                  QStringLiteral(" where h.datumu=p.datumu and h.stredisko=p.stredisko")})};
    };
    QStringList s{drop(trz1), join(create1)};
    s << range("MIN", "cisuod") << range("MAX", "cisudo");
    // Each receipt number is replaced by the branch code followed by two-digit year, month and
    // day. The final group by cisuctenky then gives one row per branch and day, and ordering by it
    // sorts by branch first and then day.
    s << join({QStringLiteral("UPDATE ") + trz1,
               QStringLiteral("SET cisuctenky=CONCAT(stredisko,DATE_FORMAT(datumu,\"%y%m%d\"))")});
    s << join(
        {QStringLiteral(
             "select cisuctenky,cisuod,cisudo,datumu,stredisko,sum(soucetu) as soucet0,"),
         QStringLiteral(
             "sum(soucetuzao) as soucet,sum(z0) as zakl0,sum(z5) as zakl5,sum(z23) as zakl23,"),
         kVatSums + trz1, QStringLiteral(" group by cisuctenky"),
         QStringLiteral(" order by cisuctenky")});
    return s;
}

QStringList profit(const SalesReportRequest &r, ScratchTables scratch)
{
    const QString trz2 = table(r, "trz2"), trz3 = table(r, "trz3");
    // The whole last day: the costs are dated with a time too.
    QStringList costs{create(trz2, scratch) +
                      QStringLiteral("\nselect stredisko,sum(cenar) as cenar from uctenkynakl")};
    // One row of summed cost per branch over the period.
    costs << periodLines(r) << filterLines(r) << QStringLiteral(" group by STREDISKO");
    // Takings without VAT, line by line: CENAR*100/(100+DPH), so 121 at DPH 21 gives 100.
    QStringList takings{
        create(trz3, scratch) +
        QStringLiteral("\nselect stredisko,sum(CENAR*100/(100+DPH)) as soucetu from uctenky")};
    takings << periodLines(r) << filterLines(r) << QStringLiteral(" group by STREDISKO");
    // The LEFT JOIN keeps a branch that has takings but no costs; its cost columns are then NULL.
    return {drop(trz2), join(costs), drop(trz3), join(takings),
            join({QStringLiteral("select * from ") + trz3 + QStringLiteral(" u"),
                  QStringLiteral(" LEFT JOIN ") + trz2 + QStringLiteral(" n"),
                  QStringLiteral("  ON (u.STREDISKO=n.STREDISKO)")})};
}

QStringList cardDiscounts(const SalesReportRequest &r, ScratchTables scratch)
{
    const QString trz1 = table(r, "trz1");
    // Only receipt lines with a non-zero discount are copied.
    QStringList lines{create(trz1, scratch) + QStringLiteral("\nselect * from uctenky")};
    lines << periodLines(r) << QStringLiteral(" and sleva <> 0") << filterLines(r);
    // Lines whose card is found in zakarty get the holder's name, discount percent and ICO, with
    // povaha cleared. Lines are then marked "Z" when that ICO belongs to a branch in strediska, so
    // the grouping sets those cards apart. Lines with no matching card keep the values copied from
    // uctenky.
    return {drop(trz1), join(lines),
            join({QStringLiteral("update ") + trz1 +
                      QStringLiteral(
                          " u, zakarty k SET u.popis2=k.nazevpodni,u.slevaproc=k.sleva,u.ean=k.ico,"
                          "u.povaha=\"\""),
                  QStringLiteral(" where u.cislokarty=k.cislokarty")}),
            join({QStringLiteral("update ") + trz1 +
                      QStringLiteral(" u, strediska s SET u.povaha=\"Z\""),
                  QStringLiteral(" where u.ean=s.ico")}),
            join({QStringLiteral("select povaha,cislokarty,popis2,slevaproc,sum(cenar0) as "
                                 "cenar0,sum(sleva) as sleva,"),
                  QStringLiteral("sum(cenar) as cenar from ") + trz1,
                  QStringLiteral(" group by povaha,cislokarty"),
                  QStringLiteral(" order by povaha,cislokarty")})};
}

} // namespace

// A kind is the index into this list, so its order must match the cases of salesReportStatements
// and salesReportTemplate.
QStringList salesReportKinds()
{
    return {QStringLiteral("typu platby"),
            QStringLiteral("dny, typ platby"),
            QStringLiteral("doklady"),
            QStringLiteral("doklady, položky"),
            QStringLiteral("položky, doklady "),
            QStringLiteral("skupiny"),
            QStringLiteral("zisk"),
            QStringLiteral("rekapitulace DPH"),
            QStringLiteral("slevy, karty")};
}

// Kind 0 uses trz1.fr3, kind 1 uses trz1d.fr3, and any other kind uses trz<kind>.fr3; for example,
// 7 gives trz7.fr3.
QString salesReportTemplate(int kind)
{
    if (kind == 1)
        return QStringLiteral("trz1d.fr3");
    return QStringLiteral("trz%1.fr3").arg(kind == 0 ? 1 : kind);
}

// Kinds 2 to 5 need no scratch table and return only their select; a kind outside 0 to 8 returns
// an empty list.
QStringList salesReportStatements(const SalesReportRequest &r, ScratchTables scratch)
{
    switch (r.kind) {
    case 0:
        return byPaymentType(r, scratch, false);
    case 1:
        return byPaymentType(r, scratch, true);
    case 2: {
        // Grouping by branch, payment type and receipt gives one row per receipt.
        QStringList q{
            QStringLiteral("select stredisko,typplatby,cisuctenky,datum,soucetuzao from uctenky")};
        q << periodLines(r) << filterLines(r)
          << QStringLiteral(" group by stredisko,typplatby,cisuctenky")
          << QStringLiteral(" order by stredisko,typplatby,cisuctenky");
        return {join(q)};
    }
    case 3:
    case 4: {
        QStringList q{QStringLiteral("select * from uctenky")};
        q << periodLines(r) << filterLines(r)
          << (r.kind == 3 ? QStringLiteral(" order by stredisko,cisuctenky,id2")
                          : QStringLiteral(" order by stredisko,jkpov,cisuctenky"));
        return {join(q)};
    }
    case 5: {
        // Net takings per branch and product group. The LEFT JOIN keeps sold products missing from
        // seznam, which are grouped under a NULL group.
        QStringList q{
            QStringLiteral(
                "select u.stredisko,u.jkpov,s.skupina,sum(u.CENAR*100/(100+u.DPH)) as soucet "
                "from uctenky u"),
            QStringLiteral(" LEFT JOIN seznam s"),
            QStringLiteral("  ON (s.STREDISKO=u.STREDISKO and s.JKPOV=u.JKPOV)")};
        q << periodLines(r, QStringLiteral("u.datum")) << filterLines(r, QStringLiteral("u."))
          << QStringLiteral(" group by stredisko,skupina")
          << QStringLiteral(" order by stredisko,skupina");
        return {join(q)};
    }
    case 6:
        return profit(r, scratch);
    case 7:
        return vatRecapitulation(r, scratch);
    case 8:
        return cardDiscounts(r, scratch);
    default:
        return {};
    }
}

// Drops all three names whatever the kind, so it can follow any report; IF EXISTS lets the drop of
// a table the kind never made succeed.
QStringList salesReportCleanUp(const QString &cisloPC)
{
    QStringList s;
    for (const char *suffix : {"trz1", "trz2", "trz3"})
        s << drop(QStringLiteral("tmp") + cisloPC + QLatin1String(suffix));
    return s;
}

QString prepareSalesReport(DbSession &session, const SalesReportRequest &request,
                           const BeforeStatement &before)
{
    // A year of receipts is grouped far beyond the server's default 16 MB for
    // in-memory tables.
    session.exec(QStringLiteral("SET SESSION max_heap_table_size = %1, tmp_table_size = %1")
                     .arg(request.memoryLimit));
    // Runs every statement but the last and returns the last one unsent. `before` is called ahead
    // of each statement and once more before returning, so a stop can end the work between
    // statements and before the rows are queried.
    auto run = [&](ScratchTables scratch) {
        const QStringList statements = salesReportStatements(request, scratch);
        for (qsizetype i = 0; i + 1 < statements.size(); ++i) {
            if (before)
                before();
            session.exec(statements.at(i));
        }
        if (before)
            before();
        return statements.last();
    };
    try {
        return run(ScratchTables::InMemory);
    } catch (const DbError &e) {
        // Too big for memory, or a shop's receipts with a TEXT or BLOB column that
        // a table in memory cannot hold: the tables go on disk.
        const int tableIsFull = 1114, cannotHoldBlob = 1163;
        // Any other server error goes to the caller. For the retry on disk the whole list is built
        // again and run from its start; each list drops its tables before creating them, so tables
        // left over from the attempt in memory are replaced.
        if (e.code() != tableIsFull && e.code() != cannotHoldBlob)
            throw;
        return run(ScratchTables::OnDisk);
    }
}

QSqlQuery querySalesReport(DbSession &session, const SalesReportRequest &request,
                           const BeforeStatement &before)
{
    // The select runs on the same session, because it reads that session's scratch tables.
    return session.query(prepareSalesReport(session, request, before), Trace::A);
}

void setSalesReportTemplate(Report &report, const SalesReportRequest &request,
                            const QString &templateFolder)
{
    // The template file is chosen by kind. The variables oddata and dodata carry the period as
    // day, month and year.
    report.loadFromFile(QDir(templateFolder).filePath(salesReportTemplate(request.kind)));
    report.setVariable(QStringLiteral("oddata"),
                       request.from.toString(QStringLiteral("d. M. yyyy")));
    report.setVariable(QStringLiteral("dodata"), request.to.toString(QStringLiteral("d. M. yyyy")));
    setVatRateVariables(report, request.vat);
}

void runSalesReport(DbSession &session, const SalesReportRequest &request,
                    const QString &templateFolder, Report &report, const BeforeStatement &before)
{
    // The rows are queried before the report is cleared, so a failing statement leaves the report
    // as it was.
    QSqlQuery rows = querySalesReport(session, request, before);
    report.clear();
    report.setData(std::move(rows));
    setSalesReportTemplate(report, request, templateFolder);
}

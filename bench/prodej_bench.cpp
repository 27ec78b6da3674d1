// Figures of the till's own logic against a loaded database: scan to line,
// commit, concurrent commits, reports. Prints one table; asserts nothing.
//
//   prodej-bench --port 3327 --label small [--repeat 21]

#include "bench_table.h"

#include "print/report.h"
#include "reports/day_close.h"
#include "reports/day_totals.h"
#include "reports/item_history.h"
#include "reports/sales_reports.h"
#include "sale/counter_sale.h"
#include "startup/config.h"
#include "startup/station.h"
#include "store/db_session.h"
#include "store/schema_check.h"
#include "store/sql_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQueryModel>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::configFor;
using bench::row;
using bench::Settings;
using bench::times;

// Returns up to `n` active EAN codes of the branch, ordered by jkpov; a branch with fewer gives a
// shorter list and one with none an empty list, which callers index modulo its size.
QStringList eans(DbSession &db, const QString &stredisko, int n)
{
    QStringList out;
    QSqlQuery q = db.query(
        QStringLiteral("select ean from seznam where stredisko=") + sql::quote(stredisko) +
        QStringLiteral(" and ean<>'' and aktivni='A' order by jkpov limit ") + QString::number(n));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Scan to line on a receipt of 100 lines, and the bare statements beside it.
void scanToLine(const Settings &s)
{
    Station station;
    DbSession db;
    CounterSale sale(station, db);
    sale.start(configFor(s, QStringLiteral("B1"), QStringLiteral("777")));
    const QStringList codes = eans(db, QStringLiteral("777"), 200);
    // Stops before any modulo by the list's size, which would be zero here.
    if (codes.isEmpty()) {
        std::printf("%-8s no EAN codes in branch 777\n", qPrintable(s.label));
        return;
    }
    // The receipt is filled to 100 lines first, so every timed scan lands on a receipt of more
    // than 100 lines.
    for (int i = 0; i < 100; ++i)
        sale.enterCode(QStringLiteral("1°°") + codes.at(i % codes.size()));
    QSqlQueryModel lines;
    // `next` carries on from the 100 codes already entered and is shared by both timed loops, so
    // the floor's look-ups use the codes after the scans' ones.
    int next = 100;
    // Three times `repeat` runs, so 63 scans with the default repeat of 21.
    const std::vector<double> scan = times(s.repeat * 3, [&] {
        sale.enterCode(QStringLiteral("1°°") + codes.at(next++ % codes.size()));
        // Each timed scan also reads the whole receipt back into a model and fetches every row, so
        // the figure covers showing the lines as well as adding one.
        db.fillModel(lines, sale.receiptLinesQuery());
        while (lines.canFetchMore())
            lines.fetchMore();
    });
    // The floor: the EAN and product look-ups and one INSERT, nothing else.
    const std::vector<double> floor = times(s.repeat * 3, [&] {
        // The floor repeats by hand only what a scan needs: the EAN found in either EAN table, its
        // product row, and one insert, without the receipt read back.
        const QString ean = sql::quote(codes.at(next++ % codes.size()));
        QSqlQuery e = db.query(QStringLiteral("select EAN,JKPOV from seznamean where STREDISKO="
                                              "'777' and EAN=") +
                               ean +
                               QStringLiteral(" UNION select EAN,JKPOV from seznam where "
                                              "STREDISKO='777' and EAN=") +
                               ean + QStringLiteral(" and AKTIVNI='A'"));
        e.next();
        QSqlQuery p = db.query(QStringLiteral("select * from seznam where STREDISKO='777' and "
                                              "JKPOV=") +
                               sql::quote(e.value(1).toString()));
        p.next();
        db.exec(QStringLiteral("insert into tmpB1uct set jkpov=") +
                sql::quote(p.value(QStringLiteral("jkpov")).toString()) +
                QStringLiteral(", mnoz=1, pcsd=") +
                sql::quote(p.value(QStringLiteral("pcsd")).toString()));
    });
    row(s, QStringLiteral("scan to line (receipt of 100+ lines)"), scan);
    row(s, QStringLiteral("  floor: look-ups + INSERT"), floor);
    sale.close();
}

// Paying a receipt of 10 lines; with staff sign-in the commit also records the
// receipt's person.
void commit(const Settings &s)
{
    Station station;
    DbSession db;
    CounterSale sale(station, db);
    sale.start(configFor(s, QStringLiteral("B2"), QStringLiteral("777")));
    const QStringList codes = eans(db, QStringLiteral("777"), 10);
    // Both figures run on one session, so the staff-on receipts follow the staff-off ones on the
    // same workstation.
    for (const bool staffOn : {false, true}) {
        // A person set on the gate turns staff sign-in on; `nullopt` turns it off for the first
        // pass.
        sale.gate().setPerson(staffOn ? std::optional<staff::Person>(staff::Person{1, {}, {}})
                                      : std::nullopt);
        std::vector<double> ms;
        for (int r = 0; r < s.repeat; ++r) {
            for (const QString &code : codes)
                sale.enterCode(QStringLiteral("1°°") + code);
            sale.receipt().paid = 100000;
            // The timer covers only `UlozUcte`, so entering the ten codes is left out of the
            // figure.
            QElapsedTimer t;
            t.start();
            sale.UlozUcte();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        row(s,
            staffOn ? QStringLiteral("commit of a 10-line receipt, staff sign-in on")
                    : QStringLiteral("commit of a 10-line receipt"),
            ms);
    }
    sale.close();
}

// One of each code on the receipt (unless a failed commit left it whole) and paid
// in cash.
void sellAndPay(CounterSale &sale, const QStringList &codes)
{
    // After a commit that threw, the lines are still on the receipt; entering the codes again
    // would double them.
    if (!sale.hasLines())
        for (const QString &code : codes)
            sale.enterCode(QStringLiteral("1°°") + code);
    sale.receipt().paid = 100000;
    sale.UlozUcte();
}

// Receipts per second of `workstations` committing at once, each in its branch.
double commitsPerSecond(const Settings &s, const QStringList &branches, int receiptsEach,
                        int *failures)
{
    // The counters are atomic because every worker thread increments them at once.
    std::atomic<int> failed{0};
    std::atomic<int> done{0};
    std::vector<std::unique_ptr<QThread>> threads;
    QElapsedTimer t;
    t.start();
    for (int w = 0; w < branches.size(); ++w) {
        const QString branch = branches.at(w);
        // `w` and `branch` are copied into each thread; the rest is captured by reference, which
        // holds because every thread is waited for before this function returns.
        threads.emplace_back(QThread::create([&, w, branch] {
            Station station;
            DbSession db;
            CounterSale sale(station, db);
            // Workstation `w` is named C`w` and starts on host `w` counted round the list: with
            // hosts a,b,c, workstation 4 rotates by 4 % 3 = 1 and starts on b.
            sale.start(configFor(s, QStringLiteral("C%1").arg(w), branch, w));
            const QStringList codes = eans(db, branch, 3);
            for (int r = 0; r < receiptsEach; ++r) {
                try {
                    sellAndPay(sale, codes);
                    // Only receipts whose commit returned are counted; refused ones go to
                    // `failed`.
                    ++done;
                } catch (const std::exception &) {
                    ++failed; // the receipt stays in the work receipt, as at the till
                }
            }
            sale.close();
        }));
        // Each thread starts as soon as it is made, so the timer also runs while the later ones
        // are created.
        threads.back()->start();
    }
    // The elapsed time includes each thread's start, code look-up and close, so the rate counts
    // that set-up too: 40 receipts in 8 s gives 5 per second.
    for (auto &thread : threads)
        thread->wait();
    *failures = failed;
    return done / (t.nsecsElapsed() / 1e9);
}

void concurrency(const Settings &s)
{
    DbSession db;
    db.open(configFor(s, QStringLiteral("B0"), QStringLiteral("777")).connection());
    QStringList branches;
    // Up to eight branches; with fewer, the spread figure has fewer workstations and its printed
    // totals use `branches.size()`.
    QSqlQuery q = db.query(QStringLiteral("select stredisko from strediska order by 1 limit 8"));
    while (q.next())
        branches << q.value(0).toString();
    // With the default repeat of 21, the single workstation commits 42 receipts and each of eight
    // commits 21, 168 in all.
    const int each = std::max(5, s.repeat);
    int failed = 0;
    const double one = commitsPerSecond(s, {QStringLiteral("777")}, each * 2, &failed);
    std::printf("%-8s %-52s %10.1f receipts/s  (%d refused)\n", qPrintable(s.label),
                "commits, 1 workstation", one, failed);
    // Eight workstations, C0 to C7, all in branch 777, so they compete for the same branch's rows.
    const double same = commitsPerSecond(s, QStringList(8, QStringLiteral("777")), each, &failed);
    std::printf("%-8s %-52s %10.1f receipts/s  (%.2f x one; %d of %d refused)\n",
                qPrintable(s.label), "commits, 8 workstations, one branch", same, same / one,
                failed, 8 * each);
    const double spread = commitsPerSecond(s, branches, each, &failed);
    std::printf("%-8s %-52s %10.1f receipts/s  (%.2f x one; %d of %d refused; %lld branches)\n",
                qPrintable(s.label), "commits, 8 workstations, own branches", spread, spread / one,
                failed, static_cast<int>(branches.size()) * each,
                static_cast<long long>(branches.size()));
    std::fflush(stdout);
}

// On a cluster whose second node is killed meanwhile (bench/cluster-bench.sh does
// it): one till on that node commits receipt after receipt for `seconds`; the
// longest wait between two commits is the time it needs to go on elsewhere.
void failover(const Settings &s, int seconds)
{
    Station station;
    DbSession db;
    CounterSale sale(station, db);
    // Node 1 makes the till start on the second host of the list, the one the script kills.
    sale.start(configFor(s, QStringLiteral("B0"), QStringLiteral("777"), 1));
    // The starting host is noted so the printed line shows whether the till ended on another.
    const QString startedOn = db.currentHost();
    const QStringList codes = eans(db, QStringLiteral("777"), 3);
    QElapsedTimer run, sinceCommit;
    run.start();
    sinceCommit.start();
    qint64 longest = 0;
    int commits = 0, failures = 0;
    // The loop is bounded by wall time; a commit begun just before the end still runs to its
    // finish.
    while (run.elapsed() < seconds * 1000) {
        try {
            sellAndPay(sale, codes);
            ++commits;
            // `restart` returns the milliseconds since the previous commit, or since the start for
            // the first one, so failed tries and their pauses count inside the longest gap.
            longest = std::max(longest, sinceCommit.restart());
        } catch (const std::exception &) {
            ++failures; // the cashier tries again; the receipt is still whole
            // A failed try waits 100 ms before the next, as a cashier retrying would.
            QThread::msleep(100);
        }
    }
    std::printf("%-8s %-52s %10.1f s  (%d receipts, %d failed tries, from %s to %s)\n",
                qPrintable(s.label), "till goes on after its node is killed", longest / 1000.0,
                commits, failures, qPrintable(startedOn), qPrintable(db.currentHost()));
    std::fflush(stdout);
    sale.close();
}

// What a start costs before the screen: connecting, the workstation's lock and
// the check of the shop's tables, and the check alone.
void start(const Settings &s)
{
    const Config config = configFor(s, QStringLiteral("S1"), QStringLiteral("777"));
    // Each run builds its own session and station and opens them, so every run connects afresh.
    row(s, QStringLiteral("start: connect, lock, schema check"), times(s.repeat, [&] {
            DbSession db;
            Station station;
            station.openSession(config, db);
        }));
    // The check alone runs on one connection opened once, leaving out connect and lock.
    DbSession db;
    db.open(config.connection());
    row(s, QStringLiteral("schema check"), times(s.repeat, [&] { checkShopSchema(db); }));
}

void reports(const Settings &s)
{
    DbSession db;
    const Config config = configFor(s, QStringLiteral("R1"), QStringLiteral("777"));
    db.open(config.connection());
    const QDate to = QDate::currentDate();
    const QStringList kinds = salesReportKinds();
    // Fewer runs than elsewhere, at least 3: a repeat of 21 gives 5.
    const int n = std::max(3, s.repeat / 4);
    struct Scope
    {
        const char *caption;
        QString stredisko;
        QDate from;
    };
    // The whole chain over a year, and what a shop prints: its own month.
    for (const Scope &scope : {Scope{"a year", QString(), to.addYears(-1)},
                               Scope{"branch 777, a month", config.stredisko, to.addMonths(-1)}}) {
        // Every kind is timed in both scopes, so the table gets twice as many report rows as there
        // are kinds.
        for (int kind = 0; kind < kinds.size(); ++kind) {
            SalesReportRequest r;
            r.kind = kind;
            r.from = scope.from;
            r.to = to;
            r.stredisko = scope.stredisko;
            r.cisloPC = config.cisloPC;
            const std::vector<double> ms = times(n, [&] {
                QSqlQuery rows = querySalesReport(db, r);
                // All rows are read, so the figure covers fetching the result and not just running
                // the statement.
                while (rows.next()) {
                }
            });
            row(s,
                QStringLiteral("report %1 \"%2\", %3")
                    .arg(kind)
                    .arg(kinds.at(kind), QLatin1String(scope.caption)),
                ms);
        }
    }
    row(s, QStringLiteral("day totals"),
        times(n, [&] { readDayTotals(db, config, config.cisloPC, config.stredisko); }));
    // The item is taken from any receipt row of branch 777; with no receipts it is empty.
    const QString jkpov =
        db.scalar(QStringLiteral("select jkpov from uctenky where stredisko='777' limit 1"))
            .toString();
    // The history is built and summed on every run and dropped once after the last.
    ItemHistory history(db, config.cisloPC, jkpov, config.stredisko);
    row(s, QStringLiteral("item history of %1").arg(jkpov), times(n, [&] {
            history.build();
            history.sums();
        }));
    history.drop();
}

// The daily close of a branch: the figures the dialog opens with (X), the first
// close (which finds the day's start in the branch's history), a day of
// receipts, then X and a close as every evening. Stores closes: the last figure.
void closes(const Settings &s)
{
    Station station;
    DbSession db;
    CounterSale sale(station, db);
    const Config config = configFor(s, QStringLiteral("S1"), QStringLiteral("777"));
    sale.start(config);
    // Each close step is timed once, so its row shows one figure as both median and floor.
    auto once = [&](const char *label, const std::function<void()> &work) {
        QElapsedTimer t;
        t.start();
        work();
        row(s, QString::fromLatin1(label), {t.nsecsElapsed() / 1e6},
            QStringLiteral("peak %1 MB").arg(bench::peakMegabytes(), 0, 'f', 0));
    };
    // The X figures are read before any Z, so they are measured while the branch has never been
    // closed.
    once("close: X (the figures since the start of today)",
         [&] { readCloseFigures(db, config, config.cisloPC, config.stredisko); });
    once("close: the branch's first Z",
         [&] { closeDay(db, config, config.cisloPC, config.stredisko, 0, 0); });
    const QStringList codes = eans(db, config.stredisko, 10);
    // Two hundred receipts of ten codes each give the next X and Z a day of sales to cover.
    for (int r = 0; r < 200; ++r)
        sellAndPay(sale, codes);
    once("close: X after 200 receipts",
         [&] { readCloseFigures(db, config, config.cisloPC, config.stredisko); });
    once("close: Z after 200 receipts",
         [&] { closeDay(db, config, config.cisloPC, config.stredisko, 0, 0); });
    sale.close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("only"),
                      QStringLiteral("Only these figures: "
                                     "start,scan,commit,concurrency,reports,close."),
                      QStringLiteral("list"),
                      QStringLiteral("start,scan,commit,concurrency,reports,close")});
    parser.addOption({QStringLiteral("failover"),
                      QStringLiteral("Only the failover figure, over this many seconds."),
                      QStringLiteral("seconds")});
    const Settings s = bench::parseSettings(parser, app, 21, 3);
    // The list is split without dropping empty entries; an empty entry matches no figure and is
    // ignored.
    const QStringList only = parser.value(QStringLiteral("only")).split(QLatin1Char(','));
    try {
        // Failover runs alone and returns before the other figures and the memory line.
        if (parser.isSet(QStringLiteral("failover"))) {
            failover(s, parser.value(QStringLiteral("failover")).toInt());
            return 0;
        }
        if (only.contains(QLatin1String("start")))
            start(s);
        if (only.contains(QLatin1String("scan")))
            scanToLine(s);
        if (only.contains(QLatin1String("commit")))
            commit(s);
        if (only.contains(QLatin1String("concurrency")))
            concurrency(s);
        if (only.contains(QLatin1String("reports")))
            reports(s);
        if (only.contains(QLatin1String("close")))
            closes(s);
        // Printed after all the chosen figures, so the peak is the largest any of them reached.
        std::printf("%-8s %-52s %10.1f MB\n", qPrintable(s.label), "peak memory of the process",
                    bench::peakMegabytes());
    } catch (const std::exception &e) {
        // An exception from any figure ends the run here, skipping the rest, with exit code 1.
        std::fprintf(stderr, "prodej-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}

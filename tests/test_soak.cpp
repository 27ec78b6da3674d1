#include "sale/counter_sale.h"
#include "startup/station.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/test_db.h"
#include "support/working_folder.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// A busy day: eight workstations commit at once — cash, card with a discount,
// refunds, corrections and now and then an empty receipt (its number is given
// to the next receipt) — in branches they partly share. Afterwards every
// number is used once and without gaps, every work receipt is empty and the
// stored amounts are what was entered. PRODEJ_SOAK_RECEIPTS sets the receipts per
// workstation (40 by default; the README's soak command runs 500).
// On a cluster (PRODEJ_DB_HOSTS) the workstations spread over the nodes;
// PRODEJ_SOAK_KILL_NODE names a node killed a third of the way in and rejoined at
// the end, after which every node must hold the same receipts.
class TestSoak : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void busyDay();

private:
    TemporaryWorkingFolder m_dir; // trace files land here
};

namespace {

std::atomic<int> commitsDone{0};

const QStringList kCodes{QStringLiteral("8590000000011"), QStringLiteral("8590000000028"),
                         QStringLiteral("8590000000035"), QStringLiteral("8590000000042")};

// What one workstation did, for the checks afterwards.
struct Tally
{
    QString stredisko;
    QList<qint64> numbers;  // every number its commits were given
    double entered = 0;     // list prices entered, refunds and reversals negative
    double cardEntered = 0; // of that, paid by card with the 10 % discount
    int retried = 0;        // actions tried again after a failure
    int unacknowledged = 0; // commits stored whose answer was lost with the connection
    qint64 longestWait = 0; // ms between two commits, the longest
    bool workReceiptEmpty = false;
    QString problem; // what went wrong, when something did
};

// The cashier tries again after a failure, for half a minute at most. On a
// cluster a node may go away in the middle: the next attempt connects to another
// node (and may have to wait until the cluster has given up the lost one; on a
// busy machine the other two may lose sight of each other for some seconds too).
bool patienceLeft(int attempt)
{
    return attempt < 40; // 100 ms more each time, capped: about 30 s in all
}

void pause(int attempt)
{
    QThread::msleep(std::min(100 * attempt, 1000));
}

template <typename Action> auto retrying(Tally &tally, Action action)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return action();
        } catch (const DbError &) {
            if (!patienceLeft(attempt))
                throw;
            ++tally.retried;
            pause(attempt);
        }
    }
}

int lineCount(DbSession &session, const QString &cisloPC)
{
    return session.scalar(QStringLiteral("select count(*) from tmp%1uct").arg(cisloPC)).toInt();
}

// A commit that fails is pressed again while the work receipt still holds the
// receipt; an empty one means the commit was stored before its answer was lost
// (its number is then not known here): nothing is sent twice.
std::optional<qint64> commitWithRetries(Tally &tally, DbSession &session, const QString &cisloPC,
                                        const std::function<qint64()> &commit)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return commit();
        } catch (const DbError &) {
            if (!patienceLeft(attempt))
                throw;
            ++tally.retried;
            pause(attempt);
            if (retrying(tally, [&] { return lineCount(session, cisloPC); }) == 0) {
                ++tally.unacknowledged;
                return std::nullopt;
            }
        }
    }
}

// A line whose answer was lost may be in the work receipt already.
void enterLine(Tally &tally, CounterSale &sale, DbSession &session, const QString &cisloPC,
               const QString &typed)
{
    const int before = retrying(tally, [&] { return lineCount(session, cisloPC); });
    for (int attempt = 1;; ++attempt) {
        try {
            const EntryOutcome o = sale.enterCode(typed);
            if (o.result != EntryOutcome::Result::Written)
                tally.problem =
                    QStringLiteral("not written: %1 %2").arg(int(o.result)).arg(o.message);
            return;
        } catch (const DbError &) {
            if (!patienceLeft(attempt))
                throw;
            ++tally.retried;
            pause(attempt);
            if (retrying(tally, [&] { return lineCount(session, cisloPC); }) > before)
                return;
        }
    }
}

// The workstation's configuration; on a cluster each begins on a node of its own.
Config workstationConfig(int index, const QString &stredisko)
{
    Config c =
        testdb::config(QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0')), stredisko);
    QStringList hosts = c.connection().hosts();
    std::rotate(hosts.begin(), hosts.begin() + index % hosts.size(), hosts.end());
    c.ip = hosts.join(QLatin1Char(','));
    return c;
}

void runWorkstation(int index, int receipts, Tally &tally)
{
    Station station;
    DbSession session;
    CounterSale sale(station, session);
    const Config config = workstationConfig(index, tally.stredisko);
    const QString pc = config.cisloPC;
    sale.start(config);
    QList<std::pair<qint64, double>> ownCash; // committed cash receipts and their totals
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    const auto committed = [&](std::optional<qint64> n) {
        tally.longestWait = std::max(tally.longestWait, sinceCommit.restart());
        ++commitsDone;
        if (n)
            tally.numbers << *n;
        return n;
    };
    for (int r = 0; r < receipts; ++r) {
        if (r % 7 == 6) { // an empty receipt paid: a number used, no line stored
            sale.receipt().paymentMode = PaymentMode::Cash;
            sale.receipt().cardDiscount = 0;
            sale.receipt().cardNumber.clear();
            sale.receipt().paid = 0;
            retrying(tally, [&] { return sale.UlozUcte(); });
            committed(std::nullopt);
            continue;
        }
        const int kind = r % 5;
        if (kind == 3 && !ownCash.isEmpty()) { // refund of an earlier receipt
            const auto [number, total] = ownCash.takeFirst();
            retrying(tally, [&] { sale.copyForRefund(number); });
            const double copied = retrying(tally, [&] { return sale.SpoctiSoucet(); });
            if (qRound64(copied * 100) != qRound64(total * 100))
                tally.problem = QStringLiteral("receipt %1 copied with %2 instead of %3")
                                    .arg(number)
                                    .arg(copied)
                                    .arg(total);
            committed(commitWithRetries(tally, session, pc, [&] { return sale.refund(); }));
            tally.entered -= total;
            continue;
        }
        if (kind == 4 && !ownCash.isEmpty()) { // correction: the old one reversed, a new one
            const auto [number, total] = ownCash.takeFirst();
            retrying(tally, [&] { sale.loadForCorrection(number); });
            enterLine(tally, sale, session, pc,
                      QStringLiteral("1°°") + kCodes.at(r % kCodes.size()));
            const double corrected = retrying(tally, [&] { return sale.SpoctiSoucet(); });
            sale.receipt().paymentMode = PaymentMode::Cash;
            sale.receipt().paid = 100000;
            // The new receipt and the reversal after it.
            if (const auto n = committed(
                    commitWithRetries(tally, session, pc, [&] { return sale.UlozUcte(); })))
                tally.numbers << *n + 1;
            tally.entered += corrected - total;
            continue;
        }
        for (int line = 0; line <= r % 3; ++line)
            enterLine(tally, sale, session, pc,
                      QStringLiteral("%1°°%2").arg(line + 1).arg(kCodes.at((r + line) % 4)));
        const double total = retrying(tally, [&] { return sale.SpoctiSoucet(); });
        const bool card = kind == 1;
        sale.receipt().paymentMode = card ? PaymentMode::Card : PaymentMode::Cash;
        sale.receipt().cardDiscount = card ? 10 : 0;
        sale.receipt().cardNumber = card ? QStringLiteral("900001") : QString();
        sale.receipt().paid = card ? 0 : 100000;
        const auto n =
            committed(commitWithRetries(tally, session, pc, [&] { return sale.UlozUcte(); }));
        tally.entered += total;
        if (card)
            tally.cardEntered += total;
        else if (n)
            ownCash << std::pair{*n, total};
    }
    tally.workReceiptEmpty = !retrying(tally, [&] { return sale.hasLines(); });
    sale.close();
}

void workstation(int index, int receipts, Tally &tally)
{
    try {
        runWorkstation(index, receipts, tally);
    } catch (const std::exception &e) {
        tally.problem = QString::fromUtf8(e.what());
    }
}

} // namespace

void TestSoak::initTestCase()
{
    testdb::reset();
    QString products;
    for (const char *branch : {"777", "12", "13"}) {
        for (int i = 0; i < kCodes.size(); ++i)
            products +=
                QStringLiteral("insert into seznam set stredisko='%1', jkpov='P%2', "
                               "nazev='Zboží %2', ean='%3', mj='ks', povaha='K', pcsd=%4, dph=21, "
                               "stav=1000000, aktivni='A';")
                    .arg(QLatin1String(branch))
                    .arg(i + 1)
                    .arg(kCodes.at(i))
                    .arg(12.5 + 10 * i);
        products +=
            QStringLiteral("insert into strediska set stredisko='%1';").arg(QLatin1String(branch));
    }
    testdb::rootSql(products + QStringLiteral("insert into zakarty set cislokarty='900001', "
                                              "sleva=10, nazevpodni='Firma';"));
}

void TestSoak::busyDay()
{
    // PRODEJ_SOAK_RECEIPTS from the command line; the cluster's run sets its own default.
    int receipts = qEnvironmentVariableIntValue("PRODEJ_SOAK_RECEIPTS");
    if (receipts <= 0)
        receipts = qEnvironmentVariableIntValue("PRODEJ_SOAK_DEFAULT_RECEIPTS");
    receipts = std::max(5, receipts > 0 ? receipts : 40);
    // Four tills in the main shop, two in the second, one each in the others.
    const QStringList branches{QStringLiteral("777"), QStringLiteral("777"), QStringLiteral("777"),
                               QStringLiteral("777"), QStringLiteral("12"),  QStringLiteral("12"),
                               QStringLiteral("13"),  QStringLiteral("777")};
    std::vector<Tally> tallies(branches.size());
    std::vector<std::unique_ptr<QThread>> threads;
    QElapsedTimer clock;
    clock.start();
    for (int w = 0; w < branches.size(); ++w) {
        tallies[w].stredisko = branches.at(w);
        threads.emplace_back(
            QThread::create([w, receipts, &tallies] { workstation(w, receipts, tallies[w]); }));
        threads.back()->start();
    }
    // On a cluster: one node is killed once a third of the receipts are stored.
    const int killNode = qEnvironmentVariableIntValue("PRODEJ_SOAK_KILL_NODE");
    if (killNode > 0) {
        while (commitsDone < int(branches.size()) * receipts / 3)
            QThread::msleep(20);
        testdb::cluster({QStringLiteral("kill"), QString::number(killNode)});
        qInfo("node %d killed after %d commits", killNode, int(commitsDone));
    }
    for (auto &t : threads)
        t->wait();
    const double seconds = clock.elapsed() / 1000.0;
    if (killNode > 0)
        testdb::cluster({QStringLiteral("join"), QString::number(killNode)});

    DbSession db;
    db.open(testdb::settings());
    std::map<QString, QList<qint64>> numbersOf;
    double entered = 0, cardEntered = 0;
    int retried = 0, commits = 0, unacknowledged = 0;
    qint64 longestWait = 0;
    for (const Tally &t : tallies) {
        QVERIFY2(t.problem.isEmpty(), qPrintable(t.problem));
        QVERIFY2(t.workReceiptEmpty, qPrintable(t.stredisko));
        numbersOf[t.stredisko] << t.numbers;
        entered += t.entered;
        cardEntered += t.cardEntered;
        retried += t.retried;
        unacknowledged += t.unacknowledged;
        commits += t.numbers.size();
        longestWait = std::max(longestWait, t.longestWait);
    }
    for (auto &[branch, numbers] : numbersOf) {
        std::sort(numbers.begin(), numbers.end());
        QVERIFY2(std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end(),
                 qPrintable(QStringLiteral("a number of branch %1 given twice").arg(branch)));
        // The stored receipts: numbers without gaps, each of them one receipt, and
        // every number a till was given among them.
        QSqlQuery q = db.query(
            QStringLiteral("select count(distinct cisuctenky), min(cisuctenky), max(cisuctenky) "
                           "from uctenky where stredisko='%1'")
                .arg(branch));
        QVERIFY(q.next());
        const qint64 stored = q.value(0).toLongLong();
        QCOMPARE(q.value(2).toLongLong() - q.value(1).toLongLong() + 1, stored);
        QVERIFY(stored >= numbers.size());
        QVERIFY(numbers.first() >= q.value(1).toLongLong() &&
                numbers.last() <= q.value(2).toLongLong());
        if (unacknowledged == 0)
            QCOMPARE(stored, qint64(numbers.size()));
        // Two receipts under one number would show two totals or payment types.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from (select 1 from uctenky where "
                                          "stredisko='%1' group by cisuctenky having "
                                          "count(distinct soucetu) > 1 or count(distinct "
                                          "typplatby) > 1) d")
                               .arg(branch))
                     .toInt(),
                 0);
    }
    // Amounts at list price as entered; the card discount only lowers `cenar`.
    const double stored = db.scalar(QStringLiteral("select sum(cenar0) from uctenky")).toDouble();
    QCOMPARE(qRound64(stored * 100), qRound64(entered * 100));
    const double discount =
        db.scalar(QStringLiteral("select sum(cenar0 - cenar) from uctenky")).toDouble();
    QCOMPARE(qRound64(discount * 100), qRound64(cardEntered * 10)); // 10 % of the card receipts
    // Every node of a cluster holds the same receipts.
    const ConnectionSettings all = testdb::settings();
    QString first;
    for (const QString &host : all.hosts()) {
        ConnectionSettings one = all;
        one.host = host;
        DbSession node;
        node.open(one);
        const QString digest =
            node.scalar(
                    QStringLiteral("select concat(count(*), '/', sum(cenar0), '/', "
                                   "sum(crc32(concat_ws('|', cisuctenky, id2, stredisko, jkpov, "
                                   "mnoz, cenar, typplatby)))) from uctenky"))
                .toString();
        if (first.isEmpty())
            first = digest;
        QVERIFY2(digest == first,
                 qPrintable(host + QLatin1Char(' ') + digest + QLatin1String(" != ") + first));
    }
    qInfo("%d workstations, %d receipts each: %d numbers given in %.1f s (%.0f per second), "
          "%d actions tried again, %d commits stored without an answer, longest wait between "
          "two commits of a till %.1f s, %.2f Kč entered, %.2f Kč card discount",
          int(branches.size()), receipts, commits, seconds, commits / seconds, retried,
          unacknowledged, longestWait / 1000.0, entered, discount);
}

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"

/*
 * Checks which items table service sends to which printer and when, by giving
 * TableSale::sendTickets a printer callback that records each ticket as a sorted line, or refuses
 * queues listed in m_failingQueues. init rebuilds the database with a roll in group Jidla and a
 * beer in group NAPOJE, then calls restart(), which closes the sale and opens a new session and
 * sale on the same table. What was sent, what is STORNO and what is still owed must survive that
 * new session, a table move, a payment and a refund copy. lastLine() gives the id of the line
 * written last, for deleting or moving it.
 */
#include "startup/station.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/kitchen_tickets.h"
#include "tables/table_move.h"
#include "tables/table_sale.h"
#include "text/ini_file.h"

#include <QtTest>

#include <memory>

// Order tickets of table service: each item reaches the printer of its group
// once; what went since the last ticket prints as STORNO; a move, a restart, a
// payment and the refund copy send nothing twice; a failing printer keeps its
// items owed until they are sent again.
class TestKitchenTickets : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // The sale goes before the session it was built on.
    void cleanup();
    void routingFromTheIniFile();
    void twoPrintersOnlyTheNewItems();
    void deletedAfterSendingIsStorno();
    void lineWasSentOnlyWhenTheKitchenHasIt();
    void movedLinesAreNotOrderedAgain();
    void moveDoneAgainAfterALostAnswer();
    void restartLosesNothingDoublesNothing();
    void failedPrinterKeepsItemsOwed();
    void paidOrdersAndTheRefundCopy();
    void nothingConfiguredNoTickets();

private:
    // Sends the current order's tickets; returns what the printers got, as
    // "queue stul: 2× Rohlík, -1× Pivo" lines.
    QStringList send();
    void restart();
    int lastLine();

    TemporaryWorkingFolder m_dir;
    // One station for the whole test, kept across restarts.
    Station m_station;
    std::unique_ptr<DbSession> m_db;
    std::unique_ptr<TableSale> m_sale;
    // Queues the printer callback refuses with "offline", so their items stay owed.
    QStringList m_failingQueues;
    // What the last send reported as failed, one "queue: reason" entry per failing queue.
    QStringList m_failures;
};

namespace {

const QString kRoll = QStringLiteral("8590000000011"); // P1, kitchen
const QString kBeer = QStringLiteral("8590000000028"); // P2, bar

// The keys are lower case while the products carry Jidla and NAPOJE, so tickets reaching kuchyne
// and bar show the group lookup ignores case.
TicketRouting kitchenAndBar()
{
    TicketRouting r;
    r.groupQueues.insert(QStringLiteral("jidla"), QStringLiteral("kuchyne"));
    r.groupQueues.insert(QStringLiteral("napoje"), QStringLiteral("bar"));
    return r;
}

} // namespace

void TestKitchenTickets::init()
{
    // A clean database for each test, so no test sees another's orders or sent items.
    testdb::reset();
    fixture::addRollAndBeer();
    testdb::rootSql(QStringLiteral("update seznam set skupina = 'Jidla' where jkpov = 'P1';"
                                   "update seznam set skupina = 'NAPOJE' where jkpov = 'P2';"));
    m_failingQueues.clear();
    // With no sale yet, restart opens the first one on table S1.
    restart();
}

void TestKitchenTickets::cleanup()
{
    m_sale.reset();
    m_db.reset();
}

void TestKitchenTickets::restart()
{
    // Keeps the current table across the restart; on the first call there is no sale and S1 is
    // used.
    const QString table = m_sale ? m_sale->currentTable() : QStringLiteral("S1");
    if (m_sale)
        m_sale->close();
    m_sale.reset();
    // A new session each time, so nothing about sent items is carried in memory from the old one.
    m_db = std::make_unique<DbSession>();
    m_sale = std::make_unique<TableSale>(m_station, *m_db);
    m_sale->start(testdb::config(QStringLiteral("02")));
    // The new sale starts without routing, so it is set again before any send.
    m_sale->setTicketRouting(kitchenAndBar());
    m_sale->setCurrentTable(table);
}

int TestKitchenTickets::lastLine()
{
    // The highest id2 in station 02's working table is the line written last.
    return m_db->scalar(QStringLiteral("select max(id2) from tmp02uct")).toInt();
}

QStringList TestKitchenTickets::send()
{
    QStringList got;
    // An empty return counts as printed and a non-empty one as that queue's failure reason;
    // sendTickets hands back the failures.
    m_failures = m_sale->sendTickets(eachTicket([&](const Ticket &ticket) {
        if (m_failingQueues.contains(ticket.queue))
            return QStringLiteral("offline");
        QStringList items;
        for (const TicketItem &item : ticket.items)
            items << QStringLiteral("%1%2× %3")
                         .arg(item.storno ? QStringLiteral("-") : QString())
                         .arg(item.quantity)
                         .arg(item.nazev);
        got << ticket.queue + QLatin1Char(' ') + ticket.stul + QStringLiteral(": ") +
                   items.join(QStringLiteral(", "));
        return QString();
    }));
    // Sorted so the comparisons do not depend on the order queues were sent in: bar before
    // kuchyne.
    got.sort();
    return got;
}

// Ostatni names the queue for groups without a key of their own, a key with an empty value such as
// Dezerty falls back to it, and a missing file gives routing that is not enabled.
void TestKitchenTickets::routingFromTheIniFile()
{
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("prodej.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[LogON]\nCisloPC=02\n[Bony]\nOstatni=kuchyne\nNAPOJE=bar\nDezerty=\n");
    ini.close();
    const TicketRouting r = TicketRouting::load(ini.fileName());
    QVERIFY(r.enabled());
    // Napoje matches the NAPOJE key, so the lookup ignores case.
    QCOMPARE(r.queueFor(QStringLiteral("Napoje")), QStringLiteral("bar"));
    QCOMPARE(r.queueFor(QStringLiteral("Jidla")), QStringLiteral("kuchyne"));
    QCOMPARE(r.queueFor(QStringLiteral("Dezerty")), QStringLiteral("kuchyne")); // empty: the rest
    QVERIFY(!TicketRouting::load(dir.filePath(QStringLiteral("chybi.ini"))).enabled());
}

// Two rolls go to kuchyne and one beer to bar; then two separate one-beer lines print together as
// 2× Pivo, and a third send prints nothing.
void TestKitchenTickets::twoPrintersOnlyTheNewItems()
{
    m_sale->enterCode(QStringLiteral("2°°") + kRoll);
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    QCOMPARE(send(), (QStringList{QStringLiteral("bar S1: 1× Pivo"),
                                  QStringLiteral("kuchyne S1: 2× Rohlík")}));
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    QCOMPARE(send(), QStringList{QStringLiteral("bar S1: 2× Pivo")});
    QCOMPARE(send(), QStringList());
    // Another order is its own.
    m_sale->setCurrentTable(QStringLiteral("S2"));
    // S2 is an order of its own: its roll prints under S2 and S1's sent items are not repeated.
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    QCOMPARE(send(), QStringList{QStringLiteral("kuchyne S2: 1× Rohlík")});
}

void TestKitchenTickets::deletedAfterSendingIsStorno()
{
    m_sale->enterCode(QStringLiteral("2°°") + kRoll);
    m_sale->enterCode(QStringLiteral("3°°") + kBeer);
    send();
    m_sale->deleteLine(lastLine()); // the beers
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    // Three beers were sent, that line deleted and one beer added: a net change of −2, printed as
    // one storno of 2 instead of −3 and +1.
    QCOMPARE(send(), QStringList{QStringLiteral("bar S1: -2× Pivo")});
    m_sale->deleteAllLines();
    // Emptying the order stornos what is still sent: the remaining beer and both rolls.
    QCOMPARE(send(), (QStringList{QStringLiteral("bar S1: -1× Pivo"),
                                  QStringLiteral("kuchyne S1: -2× Rohlík")}));
    QCOMPARE(send(), QStringList());
    // Once the order is empty and its storno has gone out, bony holds no rows.
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from bony")), 0);
}

// Deleting a line is "a line already sent" (its own right with staff sign-in)
// only when the kitchen would lose what it has: not for a line not yet sent, nor
// for one whose product the order's other lines still cover.
void TestKitchenTickets::lineWasSentOnlyWhenTheKitchenHasIt()
{
    m_sale->enterCode(QStringLiteral("2°°") + kRoll);
    const int sentRolls = lastLine();
    QVERIFY(!m_sale->lineWasSent(sentRolls));
    send();
    // After the send the kitchen has the two rolls, so deleting their only line would take them
    // away.
    QVERIFY(m_sale->lineWasSent(sentRolls));
    m_sale->enterCode(QStringLiteral("2°°") + kRoll);
    const int moreRolls = lastLine();
    // Four in the order, two sent: either line alone may go, the kitchen keeps two.
    QVERIFY(!m_sale->lineWasSent(moreRolls));
    QVERIFY(!m_sale->lineWasSent(sentRolls));
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    // The beer was never sent, so its line may go without the right.
    QVERIFY(!m_sale->lineWasSent(lastLine()));
    // Another order's ticket is not this one's.
    m_sale->setCurrentTable(QStringLiteral("S2"));
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    // The roll on S2 is unsent even though S1's rolls went out.
    QVERIFY(!m_sale->lineWasSent(lastLine()));
}

void TestKitchenTickets::movedLinesAreNotOrderedAgain()
{
    m_sale->enterCode(QStringLiteral("3°°") + kBeer);
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    send();
    TableMove move(*m_db, QStringLiteral("02"), QStringLiteral("S1"), QStringLiteral("S2"));
    move.open();
    const int beers =
        m_db->scalar(QStringLiteral("select id2 from tmp02uct where jkpov='P2'")).toInt();
    // Moves 2 of the 3 beers to S2, leaving 1 on S1; the kitchen already has all 3, so neither
    // table owes anything.
    move.moveLine(beers, 2);
    move.done();
    QCOMPARE(send(), QStringList());
    m_sale->setCurrentTable(QStringLiteral("S2"));
    QCOMPARE(send(), QStringList());
    // What comes after the move is new, what goes is STORNO, at the order it is in.
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    QCOMPARE(send(), QStringList{QStringLiteral("kuchyne S2: 1× Rohlík")});
    m_sale->deleteLine(
        m_db->scalar(QStringLiteral("select id2 from tmp02uct where jkpov='P2' and stul='S2'"))
            .toInt());
    // Deleting the moved line stornos its 2 beers under S2, where the order now is, while S1 keeps
    // its one beer without a ticket.
    QCOMPARE(send(), QStringList{QStringLiteral("bar S2: -2× Pivo")});
    m_sale->setCurrentTable(QStringLiteral("S1"));
    QCOMPARE(send(), QStringList());
}

// HOTOVO pressed again after the connection went with the answer of a move that
// went through: the beers are moved and sent once.
void TestKitchenTickets::moveDoneAgainAfterALostAnswer()
{
    m_sale->enterCode(QStringLiteral("3°°") + kBeer);
    send();
    TableMove move(*m_db, QStringLiteral("02"), QStringLiteral("S1"), QStringLiteral("S2"));
    move.open();
    // 2 of the 3 sent beers go to S2.
    move.moveLine(lastLine(), 2);
    // Taken before the hook, so KILL can name the connection the move runs on.
    const qint64 connection = m_db->connectionId();
    bool lost = false;
    // Only the first statement starting with commit is hit: the connection is killed and error
    // 2013 thrown; the lost flag lets the second done() pass untouched.
    m_db->setStatementRan([&](const QString &statement) {
        if (lost || !statement.trimmed().startsWith(QLatin1String("commit")))
            return;
        lost = true;
        testdb::rootSql(QStringLiteral("KILL CONNECTION %1").arg(connection));
        throw DbError(QStringLiteral("Lost connection to server during query"), 2013);
    });
    QVERIFY_THROWS_EXCEPTION(DbError, move.done());
    // The second done() must not move the beers again: S1 keeps 1 and S2 has 2, not −1 and 4.
    move.done();
    QCOMPARE(m_db->scalar(QStringLiteral("select group_concat(stul, ':', mnoz order by stul) "
                                         "from tmp02uct"))
                 .toString(),
             QStringLiteral("S1:1.000,S2:2.000"));
    QCOMPARE(send(), QStringList());
    m_sale->setCurrentTable(QStringLiteral("S2"));
    QCOMPARE(send(), QStringList());
}

void TestKitchenTickets::restartLosesNothingDoublesNothing()
{
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    send();
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    // One roll sent and one entered but not sent before the restart; only the unsent one prints
    // afterwards, once.
    restart();
    QCOMPARE(send(), QStringList{QStringLiteral("kuchyne S1: 1× Rohlík")});
    restart();
    QCOMPARE(send(), QStringList());
}

void TestKitchenTickets::failedPrinterKeepsItemsOwed()
{
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    m_failingQueues = {QStringLiteral("kuchyne")};
    // Only kuchyne fails, so the beer prints and the roll stays owed.
    QCOMPARE(send(), QStringList{QStringLiteral("bar S1: 1× Pivo")});
    QCOMPARE(m_failures, QStringList{QStringLiteral("kuchyne: offline")});
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    // While kuchyne still fails nothing prints, and the second roll joins what is owed.
    QCOMPARE(send(), QStringList());
    m_failingQueues.clear();
    // Both owed rolls print together once the queue works again.
    QCOMPARE(send(), QStringList{QStringLiteral("kuchyne S1: 2× Rohlík")});
    QCOMPARE(m_failures, QStringList());
    QCOMPARE(send(), QStringList());
}

void TestKitchenTickets::paidOrdersAndTheRefundCopy()
{
    m_sale->enterCode(QStringLiteral("2°°") + kBeer);
    send();
    m_sale->receipt().paid = 100;
    const qint64 paid = m_sale->UlozUcte();
    // Paying the order leaves no rows in bony, and the paid beers get no STORNO.
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from bony")), 0);
    QCOMPARE(send(), QStringList()); // no STORNO for what was paid
    // The refund copy goes to the special storno order and sends no tickets for the paid beers.
    m_sale->copyForRefund(paid);
    QCOMPARE(m_sale->currentTable(), TableSale::kStornoOrder);
    QCOMPARE(send(), QStringList());
    m_sale->refund();
    m_sale->setCurrentTable(QStringLiteral("S1"));
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    // After the refund a new beer on S1 prints on its own; the paid ones are not counted again.
    QCOMPARE(send(), QStringList{QStringLiteral("bar S1: 1× Pivo")});
}

void TestKitchenTickets::nothingConfiguredNoTickets()
{
    // Empty routing sends nothing and keeps no row in bony.
    m_sale->setTicketRouting({});
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    QCOMPARE(send(), QStringList());
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from bony")), 0);
}

QTEST_GUILESS_MAIN(TestKitchenTickets)
#include "test_kitchen_tickets.moc"

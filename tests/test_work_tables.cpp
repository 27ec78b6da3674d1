/*
 * Checks the per-workstation work tables. WorkTables builds table names and SQL text from a
 * workstation number; CounterSale and TableSale create those tables in start and drop them in
 * close. The tests use a real database, reset by init, which also adds centre 777 for the sales to
 * read, and list the tmp tables to see what each step left behind. Counter sale empties a leftover
 * receipt at start and drops its own tables at close; table service keeps its receipt table while
 * orders remain in it. A workstation number unfit for a table name is refused before any
 * connection is made.
 */
#include "sale/counter_sale.h"
#include "startup/station.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "store/work_tables.h"
#include "support/test_db.h"
#include "tables/table_sale.h"
#include "text/user_error.h"

#include <QtTest>

class TestWorkTables : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void statementText();
    void leftoverReceiptIsEmptiedAtStart();
    void linesKeepTheirNumbers();
    void counterSaleCloseDropsOwnTablesOnly();
    void tableServiceKeepsOpenOrders();
    void likeWildcardDoesNotFindAnotherTable();
    void unusableWorkstationRefusedBeforeConnecting();

private:
    // All tables whose names start with tmp, sorted so that comparisons do not depend on the order
    // the server returns.
    static QStringList tables(DbSession &s);
    // Inserts one line with a fixed centre and price and the current time; name goes straight into
    // the SQL text, so it must not contain quotes.
    static void addLine(DbSession &s, const QString &table, const QString &name);
};

QStringList TestWorkTables::tables(DbSession &s)
{
    QStringList names;
    QSqlQuery q = s.query(QStringLiteral("show tables like 'tmp%'"));
    while (q.next())
        names << q.value(0).toString();
    names.sort();
    return names;
}

void TestWorkTables::addLine(DbSession &s, const QString &table, const QString &name)
{
    s.exec(QStringLiteral("insert into ") + table + QStringLiteral(" set nazev='") + name +
           QStringLiteral("', stredisko='777', cenar=10, datum=NOW()"));
}

void TestWorkTables::init()
{
    testdb::reset();
    testdb::rootSql(QStringLiteral("insert into strediska set stredisko='777', ico='12345678', "
                                   "nazev='Prodejna'"));
}

void TestWorkTables::statementText()
{
    // Workstation 07 gives tmp07uct for the receipt and tmp07uct4 for the storno table.
    const WorkTables t(QStringLiteral("07"));
    QCOMPARE(t.receipt(), QStringLiteral("tmp07uct"));
    QCOMPARE(t.storno(), QStringLiteral("tmp07uct4"));
    // The receipt table copies the columns of uctenky with no rows; id2 then becomes an indexed
    // auto-increment column, so lines number themselves.
    QCOMPARE(
        t.createReceiptStatements(),
        (QStringList{
            QStringLiteral("DROP table IF EXISTS tmp07uct;"),
            QStringLiteral("CREATE table tmp07uct ENGINE=InnoDB SELECT * from uctenky LIMIT 0;"),
            QStringLiteral("ALTER TABLE tmp07uct CHANGE COLUMN `id2` `id2` INT(11) NOT NULL "
                           "AUTO_INCREMENT AFTER `PLATIL`,  ADD INDEX `id2` (`id2`);"),
        }));
    QCOMPARE(t.showReceiptTableStatement(), QStringLiteral("show tables like \"tmp07uct\""));
    // With true the script also drops the receipt table, and all four drops sit in one
    // transaction.
    QCOMPARE(t.dropScript(true), (QStringList{QStringLiteral("START TRANSACTION;"),
                                              QStringLiteral("DROP table IF EXISTS tmp07uct;"),
                                              QStringLiteral("DROP table IF EXISTS tmp07uct4;"),
                                              QStringLiteral("DROP table IF EXISTS tmp07uct44;"),
                                              QStringLiteral("DROP table IF EXISTS tmp07vydradv;"),
                                              QStringLiteral("commit;")}));
    // With false the receipt table stays, as table service needs for its open orders.
    QVERIFY(!t.dropScript(false).contains(QStringLiteral("DROP table IF EXISTS tmp07uct;")));
}

void TestWorkTables::leftoverReceiptIsEmptiedAtStart()
{
    {
        // A run that crashed: its lines stay in the work receipt.
        Station station;
        DbSession session;
        CounterSale sale(station, session);
        sale.start(testdb::config(QStringLiteral("07")));
        // Counter sale reads the centre's ico when it starts.
        QCOMPARE(station.ico, QStringLiteral("12345678"));
        addLine(session, sale.tables().receipt(), QStringLiteral("zbytek"));
    }
    Station station;
    DbSession session;
    CounterSale sale(station, session);
    sale.start(testdb::config(QStringLiteral("07")));
    QVERIFY(sale.isReady());
    // A new counter sale on the same workstation starts with an empty receipt table.
    QCOMPARE(session.scalar(QStringLiteral("select count(*) from tmp07uct")).toInt(), 0);
}

void TestWorkTables::linesKeepTheirNumbers()
{
    Station station;
    DbSession session;
    CounterSale sale(station, session);
    sale.start(testdb::config(QStringLiteral("07")));
    const QString receipt = sale.tables().receipt();
    for (const char *name : {"jedna", "dva", "tri"})
        addLine(session, receipt, QLatin1String(name));
    session.exec(QStringLiteral("delete from tmp07uct where id2=2"));
    addLine(session, receipt, QStringLiteral("ctyri"));

    QSqlQuery q = session.query(QStringLiteral("select id2, nazev from tmp07uct order by id2"));
    QStringList seen;
    while (q.next())
        seen << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
    QCOMPARE(seen, (QStringList{QStringLiteral("1:jedna"), QStringLiteral("3:tri"),
                                QStringLiteral("4:ctyri")}));

    // The work table copies into uctenky column for column: id2 kept, id new,
    // no card means NULL, vydejka 0.
    session.exec(QStringLiteral("INSERT into uctenky select * from tmp07uct"));
    q = session.query(
        QStringLiteral("select id, id2, nazev, cislokarty, vydejka from uctenky order by id2"));
    QStringList stored;
    while (q.next()) {
        QVERIFY(q.value(0).toInt() > 0);
        QVERIFY(q.value(3).isNull());
        QCOMPARE(q.value(4).toLongLong(), 0LL);
        stored << q.value(1).toString() + QLatin1Char(':') + q.value(2).toString();
    }
    // The lines keep their id2 and their order when copied.
    QCOMPARE(stored, seen);
}

void TestWorkTables::counterSaleCloseDropsOwnTablesOnly()
{
    Station station;
    DbSession session;
    CounterSale sale(station, session);
    sale.start(testdb::config(QStringLiteral("07")));
    // The first three are workstation 07's extra tables; tmp08uct belongs to another workstation,
    // and tmp07trz1 is not in the drop list, so both must survive.
    for (const char *name : {"tmp07uct4", "tmp07uct44", "tmp07vydradv", "tmp08uct", "tmp07trz1"})
        session.exec(QStringLiteral("create table ") + QLatin1String(name) +
                     QStringLiteral(" (a int)"));
    addLine(session, sale.tables().receipt(), QStringLiteral("neprodano"));
    // Close drops the receipt table even with an unsold line in it.
    sale.close();
    QVERIFY(!sale.isReady());
    QCOMPARE(tables(session),
             (QStringList{QStringLiteral("tmp07trz1"), QStringLiteral("tmp08uct")}));
    sale.close(); // a second close does nothing
}

void TestWorkTables::tableServiceKeepsOpenOrders()
{
    {
        Station station;
        DbSession session;
        TableSale sale(station, session);
        sale.start(testdb::config(QStringLiteral("07")));
        QCOMPARE(station.ico, QString()); // table service does not read it
        // Table service creates only the receipt table at start.
        QCOMPARE(tables(session), QStringList{QStringLiteral("tmp07uct")});
        session.exec(
            QStringLiteral("insert into tmp07uct set nazev='pivo', stul='S1', datum=NOW()"));
        session.exec(QStringLiteral("create table tmp07uct4 (a int)"));
        // With an open order in tmp07uct, close keeps the receipt table but drops tmp07uct4.
        sale.close();
        QCOMPARE(tables(session), QStringList{QStringLiteral("tmp07uct")});
    }
    {
        Station station;
        DbSession session;
        TableSale sale(station, session);
        sale.start(testdb::config(QStringLiteral("07")));
        // The next start keeps the earlier order instead of emptying the table.
        QCOMPARE(session.scalar(QStringLiteral("select stul from tmp07uct")).toString(),
                 QStringLiteral("S1"));
        session.exec(
            QStringLiteral("insert into tmp07uct set nazev='kava', stul='S2', datum=NOW()"));
        // New lines continue the table's numbering: id2 2 follows the kept 1.
        QCOMPARE(session.scalar(QStringLiteral("select max(id2) from tmp07uct")).toInt(), 2);
        session.exec(QStringLiteral("delete from tmp07uct"));
        // An empty receipt table is dropped on close.
        sale.close();
        QCOMPARE(tables(session), QStringList());
    }
}

void TestWorkTables::likeWildcardDoesNotFindAnotherTable()
{
    DbSession session;
    session.open(testdb::settings());
    // Workstation "0_1" may make its own tables; "tmp0x1uct" is not its table.
    testdb::rootSql(QStringLiteral("create table tmp0x1uct (a int); GRANT ALL ON tmp0_1uct TO "
                                   "'kasa'@'127.0.0.1'"));
    Station station;
    TableSale sale(station, session);
    sale.start(testdb::config(QStringLiteral("0_1")));
    // The sale's own table exists, so the other table's match was not taken for it.
    QVERIFY(tables(session).contains(QStringLiteral("tmp0_1uct")));
}

void TestWorkTables::unusableWorkstationRefusedBeforeConnecting()
{
    // A workstation number that carries SQL must be refused because of its form.
    Config c = testdb::config(QStringLiteral("1uct; DROP TABLE uctenky; --"));
    c.sqlPort = 1; // were it to connect, the error would be a database one
    Station station;
    DbSession session;
    CounterSale sale(station, session);
    try {
        sale.start(c);
        QFAIL("started");
    } catch (const UserError &e) {
        // The error names the CisloPC setting.
        QVERIFY(e.message().contains(QStringLiteral("CisloPC")));
    }
    QVERIFY(!sale.isReady());
    // No connection was opened.
    QVERIFY(!session.isOpen());
}

QTEST_GUILESS_MAIN(TestWorkTables)
#include "test_work_tables.moc"

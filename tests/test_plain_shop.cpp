#include "reports/day_close.h"
#include "sale/counter_sale.h"
#include "staff/staff_directory.h"
#include "startup/station.h"
#include "store/db_session.h"
#include "store/schema_check.h"
#include "support/staff_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/table_move.h"
#include "tables/table_sale.h"
#include "text/user_error.h"

#include <QProcess>
#include <QtTest>

// A shop whose database its own software made (tests/fixtures/plain_shop.sql:
// only the columns the till names, floating-point money, nullable columns): the
// till's start says what it needs, the upgrade gives it that, and then a day of
// counter sale and table service works on it.
class TestPlainShop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startNamesOnlyWhatTheTillNeeds();
    void upgradeThenADay();

private:
    static QString run(const QString &script, const QStringList &args);
    TemporaryWorkingFolder m_dir;
};

void TestPlainShop::initTestCase()
{
    testdb::reset();
    QFile fixture(QStringLiteral(PRODEJ_SOURCE_DIR "/tests/fixtures/plain_shop.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    testdb::rootSql(
        QStringLiteral("DROP TABLE uctenky, seznam, seznamean, strediska, zakarty, dlterm, "
                       "prijem, prirad, dl, dlrad, uctenkynakl, cislovani, udalosti, uzaverky, "
                       "bony; DROP PROCEDURE seznam_stav;") +
        QString::fromUtf8(fixture.readAll()));
}

QString TestPlainShop::run(const QString &script, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(PRODEJ_SOURCE_DIR "/scripts/") + script} + args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(script), p.readAll().constData());
    return QString::fromUtf8(p.readAll());
}

void TestPlainShop::startNamesOnlyWhatTheTillNeeds()
{
    DbSession session;
    Station station;
    QString stop;
    try {
        station.openSession(testdb::config(QStringLiteral("01")), session);
    } catch (const UserError &e) {
        stop = e.message();
    }
    // Stopped for what a sale needs: numbers that fit, the till's own tables.
    for (const char *needed : {"uctenky.cisuctenky", "cislovani:", "udalosti:", "bony:"})
        QVERIFY2(stop.contains(QLatin1String(needed)), qPrintable(stop));
    // Not for what only a template or our own schema has.
    for (const char *optional : {"seznamean.id", "strediska.telefon", "strediska.dic"})
        QVERIFY2(!stop.contains(QLatin1String(optional)), qPrintable(stop));
}

void TestPlainShop::upgradeThenADay()
{
    const QString out = run(QStringLiteral("upgrade-db.sh"), {QStringLiteral("--apply")});
    QVERIFY2(out.contains(QStringLiteral("Hotovo.")), qPrintable(out));
    run(QStringLiteral("db-user.sh"), {});
    {
        DbSession session;
        session.open(testdb::settings());
        QCOMPARE(schemaStopMessage(checkShopSchema(session)), QString());
    }
    // Nothing left to do on a second run.
    QVERIFY(run(QStringLiteral("upgrade-db.sh"), {}).contains(QStringLiteral("není co měnit")));

    // With staff sign-in on: the counter's receipts are Eva's.
    Config config = testdb::config(QStringLiteral("01"));
    config.staffSignIn = true;
    {
        Station station;
        DbSession session;
        CounterSale sale(station, session);
        sale.start(config);
        staff::ensureDefaultRoles(session);
        const int eva =
            addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("1234"));
        sale.gate().setPerson(staff::signIn(session, eva, QStringLiteral("1234"),
                                            QStringLiteral("01"), QStringLiteral("777"))
                                  .person);
        QVERIFY(sale.person());
        const auto lineId = [&] {
            return session.scalar(QStringLiteral("select max(id2) from tmp01uct")).toInt();
        };
        sale.enterCode(QStringLiteral("2°°8590000000011"));
        sale.enterCode(QStringLiteral("1°°8590000000035")); // a further EAN of the beer
        QCOMPARE(sale.SpoctiSoucet(), 47.5);
        sale.deleteLine(lineId()); // F8
        sale.deleteAllLines();     // Ctrl+F8
        sale.enterCode(QStringLiteral("3°°8590000000011"));
        sale.changePrice(lineId(), 10, 20, 2.5); // F4
        QCOMPARE(sale.SpoctiSoucet(), 30.0);
        sale.receipt().paid = 50;
        const qint64 paid = sale.UlozUcte();
        sale.loadForCorrection(paid); // Ctrl+F4
        sale.enterCode(QStringLiteral("1°°8590000000028"));
        sale.receipt().paid = 100;
        const qint64 corrected = sale.UlozUcte();
        sale.copyForRefund(corrected); // Ctrl+F5, then VRATKA
        const qint64 refund = sale.refund();
        QCOMPARE(session.scalar(QStringLiteral("select sum(cenar) from uctenky")).toDouble(),
                 30.0 + 52.5 - 30.0 - 52.5);
        QCOMPARE(session.scalar(QStringLiteral("select count(distinct cisuctenky) from uctenky"))
                     .toInt(),
                 4);
        QVERIFY(refund > corrected);
        sale.close();
    }
    {
        Station station;
        DbSession session;
        TableSale sale(station, session);
        sale.start(config);
        TicketRouting routing;
        routing.otherQueue = QStringLiteral("kuchyne");
        sale.setTicketRouting(routing);
        QStringList printed;
        const TicketPrinter printer = eachTicket([&](const Ticket &t) {
            for (const TicketItem &item : t.items)
                printed << t.stul + QLatin1Char(' ') + item.nazev;
            return QString();
        });
        sale.setCurrentTable(QStringLiteral("1"));
        sale.enterCode(QStringLiteral("2°°8590000000028"));
        QCOMPARE(sale.sendTickets(printer), QStringList());
        TableMove move(session, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("2"));
        move.open();
        move.moveLine(
            session.scalar(QStringLiteral("select id2 from tmp01uct where stul='1'")).toInt(), 1);
        move.done();
        sale.setCurrentTable(QStringLiteral("2"));
        QCOMPARE(sale.sendTickets(printer), QStringList());
        QCOMPARE(printed, QStringList{QStringLiteral("1 Pivo")}); // the moved beer went already
        sale.receipt().paid = 100;
        sale.UlozUcte();
        sale.setCurrentTable(QStringLiteral("1"));
        sale.deleteAllLines();
        QCOMPARE(session.scalar(QStringLiteral("select count(*) from bony")).toInt(), 1);
        sale.close();
    }
    DbSession session;
    session.open(testdb::settings());
    const CloseFigures close =
        closeDay(session, config, QStringLiteral("01"), QStringLiteral("777"), 30 + 22.5, 0);
    QCOMPARE(close.receipts, 5);
    // Rounded half away from zero, as the amount due was shown, also with
    // floating-point amounts (half to even would give 22).
    QCOMPARE(close.exactTotal, 22.5);
    QCOMPARE(close.total, 23.0);
    QCOMPARE(close.linesDeleted.count, 3); // F8, Ctrl+F8, and Ctrl+F8 of table 1
    QCOMPARE(close.priceChanges.count, 1);
    // Eva's four receipts (sale, storno and new one, refund) and the table's one
    // nobody signed in for make up the close.
    QCOMPARE(close.people.size(), 2);
    QCOMPARE(close.people[0].name, QStringLiteral("Eva"));
    QCOMPARE(close.people[0].receipts, 4);
    QCOMPARE(close.people[0].corrections.count, 1);
    QCOMPARE(close.people[0].refunds.count, 1);
    QCOMPARE(close.people[1].id, 0);
    QCOMPARE(close.people[0].receipts + close.people[1].receipts, close.receipts);
    QCOMPARE(close.people[0].total + close.people[1].total, close.total);
}

QTEST_GUILESS_MAIN(TestPlainShop)
#include "test_plain_shop.moc"

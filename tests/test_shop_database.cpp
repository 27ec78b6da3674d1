#include "startup/config.h"
#include "startup/station.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "store/schema_check.h"
#include "store/workstation_lock.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "text/user_error.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

// A shop's own database as the till meets it at start: the shape of its tables,
// another till with the same workstation number, the server's address.
class TestShopDatabase : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void theShippedSchemaPasses();
    void brokenShapes_data();
    void brokenShapes();
    void aBlockingShapeStopsTheStart();
    void oneTillPerWorkstationNumber();
    void aFrozenTillsNumberIsFreedByTheServer();
    void localhostWithAnotherPort();
    void severalServers();

private:
    static QString startProblem(const QString &cisloPC);
    // A till in another process holding `cisloPC`; waits until it holds it.
    static std::unique_ptr<QProcess> holder(const QString &cisloPC, int idleSeconds);

    TemporaryWorkingFolder m_dir;
};

void TestShopDatabase::init()
{
    testdb::reset();
}

QString TestShopDatabase::startProblem(const QString &cisloPC)
{
    DbSession session;
    Station station;
    try {
        station.openSession(testdb::config(cisloPC), session);
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

std::unique_ptr<QProcess> TestShopDatabase::holder(const QString &cisloPC, int idleSeconds)
{
    auto p = std::make_unique<QProcess>();
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--hold"), cisloPC, QString::number(idleSeconds)});
    if (!p->waitForReadyRead(20000) || !p->readAll().contains("held"))
        qFatal("the holding till did not start");
    return p;
}

void TestShopDatabase::theShippedSchemaPasses()
{
    DbSession session;
    session.open(testdb::settings());
    QCOMPARE(schemaLogText(checkShopSchema(session, {.stockRecount = true})), QString());
}

void TestShopDatabase::brokenShapes_data()
{
    QTest::addColumn<QString>("change"); // run as root on the shop's database
    QTest::addColumn<bool>("blocking");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("fix");
    QTest::newRow("32-bit receipt numbers")
        << "alter table uctenky modify cisuctenky INT NOT NULL DEFAULT 0" << true
        << "uctenky.cisuctenky"
        << "ALTER TABLE uctenky MODIFY cisuctenky BIGINT NOT NULL DEFAULT 0;";
    QTest::newRow("32-bit delivery-note numbers, nullable")
        << "alter table uctenky modify vydejka INT NULL" << true << "uctenky.vydejka"
        << "ALTER TABLE uctenky MODIFY vydejka BIGINT NULL DEFAULT NULL;";
    QTest::newRow("receipt numbers as text")
        << "alter table uctenky modify cisuctenky VARCHAR(12) NOT NULL DEFAULT ''" << true
        << "uctenky.cisuctenky"
        << "ALTER TABLE uctenky MODIFY cisuctenky BIGINT NOT NULL DEFAULT 0;";
    QTest::newRow("receipts not transactional")
        << "alter table uctenky engine=MyISAM" << true << "uctenky:"
        << "ALTER TABLE uctenky ENGINE=InnoDB;";
    QTest::newRow("stock not transactional")
        << "alter table seznam engine=MyISAM" << true << "seznam:"
        << "ALTER TABLE seznam ENGINE=InnoDB;";
    QTest::newRow("terminal lines not transactional")
        << "alter table dlterm engine=MyISAM" << true << "dlterm:"
        << "ALTER TABLE dlterm ENGINE=InnoDB;";
    QTest::newRow("a column the commit writes is missing")
        << "alter table uctenky drop column stul" << true << "uctenky.stul"
        << "ALTER TABLE uctenky ADD COLUMN stul VARCHAR(10) NOT NULL DEFAULT '';";
    QTest::newRow("customer cards missing") << "drop table zakarty" << true << "zakarty:"
                                            << "vytvořit podle db/schema.sql";
    QTest::newRow("receipt name narrower than the product's")
        << "alter table uctenky modify nazev VARCHAR(30) NOT NULL DEFAULT ''" << true
        << "uctenky.nazev"
        << "ALTER TABLE uctenky MODIFY nazev VARCHAR(40) NOT NULL DEFAULT '';";
    QTest::newRow("order names cut")
        << "alter table uctenky modify stul VARCHAR(4)" << true << "uctenky.stul"
        << "MODIFY stul VARCHAR(10) NULL";
    QTest::newRow("order tickets missing (every table payment deletes from it)")
        << "drop table bony" << true << "bony:"
        << "vytvořit podle db/schema.sql";
    QTest::newRow("audit trail and tickets narrower than the shop's names")
        << "alter table uctenky modify nazev VARCHAR(60) NOT NULL DEFAULT '';"
           "alter table seznam modify nazev VARCHAR(60) NOT NULL DEFAULT ''"
        << true << "udalosti.nazev"
        << "ALTER TABLE udalosti MODIFY nazev VARCHAR(60) NOT NULL DEFAULT '';";
    QTest::newRow("a column of the shop's own the till cannot fill")
        << "alter table uctenky add pobocka_kod VARCHAR(8) NOT NULL, add vlastni INT NOT NULL "
           "DEFAULT 1, add soucet2 DECIMAL(14,2) AS (cenar * 2) VIRTUAL"
        << true << "uctenky.pobocka_kod"
        << "ALTER TABLE uctenky ALTER COLUMN pobocka_kod SET DEFAULT '';";
    QTest::newRow("... a number") << "alter table uctenky add poradi INT NOT NULL" << true
                                  << "uctenky.poradi"
                                  << "ALTER TABLE uctenky ALTER COLUMN poradi SET DEFAULT 0;";
    // Only slower, or a risk the log tells about: the till starts.
    QTest::newRow("numbering index missing")
        << "alter table uctenky drop index uctenky_cislo, drop index uctenky_cisuctenky" << false
        << "uctenky.stredisko,cisuctenky"
        << "ALTER TABLE uctenky ADD INDEX uctenky_cislo (stredisko, cisuctenky);";
    QTest::newRow("products without a key")
        << "alter table seznam drop primary key" << false << "seznam.stredisko,jkpov"
        << "ALTER TABLE seznam ADD INDEX seznam_klic (stredisko, jkpov);";
    QTest::newRow("nullable amount")
        << "alter table uctenky modify cenar DECIMAL(14,2) NULL" << false << "uctenky.cenar"
        << "UPDATE uctenky SET cenar = 0 WHERE cenar IS NULL;";
    QTest::newRow("stock procedure missing")
        << "drop procedure seznam_stav" << false << "seznam_stav():"
        << "db/schema.sql";
    // Columns no statement of the till needs: only our schema or a template has them.
    QTest::newRow("further EANs without a surrogate key")
        << "alter table seznamean drop column id" << false << "seznamean.id"
        << "ALTER TABLE seznamean ADD COLUMN id INT NOT NULL AUTO_INCREMENT, ADD KEY "
           "seznamean_id (id);";
    QTest::newRow("branch without phone and tax number")
        << "alter table strediska drop column telefon, drop column dic" << false << "strediska.dic"
        << "ALTER TABLE strediska ADD COLUMN dic VARCHAR(14) NOT NULL DEFAULT '';";
    QTest::newRow("goods receipts kept without transactions")
        << "alter table prirad engine=MyISAM" << false << "prirad:"
        << "ALTER TABLE prirad ENGINE=InnoDB;";
}

void TestShopDatabase::brokenShapes()
{
    QFETCH(QString, change);
    QFETCH(bool, blocking);
    QFETCH(QString, where);
    QFETCH(QString, fix);
    testdb::rootSql(QStringLiteral("use prodej; ") + change);
    DbSession session;
    session.open(testdb::settings());
    const QList<SchemaFinding> findings = checkShopSchema(session);
    const QString stop = schemaStopMessage(findings);
    const QString text = blocking ? stop : schemaLogText(findings);
    QCOMPARE(stop.isEmpty(), !blocking);
    QVERIFY2(text.contains(where) && text.contains(fix), qPrintable(text));

    // Every statement the check prints works on the table it was printed for, and
    // the finding is gone: what stops the start first (as the stop message lists
    // it), then what the log lists.
    for (const auto severity : {SchemaFinding::Blocking, SchemaFinding::Slow}) {
        for (const SchemaFinding &f : findings) {
            if (f.severity == severity && (f.fix.startsWith(QLatin1String("ALTER")) ||
                                           f.fix.startsWith(QLatin1String("UPDATE"))))
                testdb::rootSql(QStringLiteral("use prodej; ") + f.fix);
        }
    }
    if (fix.contains(QLatin1String("db/schema.sql")))
        return; // a table or procedure to create: the upgrade's business
    const QList<SchemaFinding> after = checkShopSchema(session);
    QCOMPARE(schemaStopMessage(after), QString());
    for (const SchemaFinding &f : after) {
        const QString at =
            f.column.isEmpty() ? f.table + QLatin1Char(':') : f.table + QLatin1Char('.') + f.column;
        QVERIFY2(at != where, qPrintable(schemaLogText(after)));
    }
}

void TestShopDatabase::aBlockingShapeStopsTheStart()
{
    testdb::rootSql(QStringLiteral("use prodej; alter table uctenky modify cisuctenky INT NOT NULL "
                                   "DEFAULT 0, drop index uctenky_cislo"));
    const QString problem = startProblem(QStringLiteral("05"));
    QVERIFY2(problem.contains(QStringLiteral("uctenky.cisuctenky: typ int(11) nepojme")),
             qPrintable(problem));
    // The log beside the program has what stops and what only slows.
    QFile log(QDir(QCoreApplication::applicationDirPath()).filePath(kSchemaLogFile));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QLatin1String("CHYBA uctenky.cisuctenky")));
    QVERIFY(text.contains(QStringLiteral("POMALÉ uctenky.stredisko,cisuctenky")));
    log.close();

    // Mended, the till starts and the log goes.
    testdb::rootSql(
        QStringLiteral("use prodej; alter table uctenky modify cisuctenky BIGINT NOT "
                       "NULL DEFAULT 0, add index uctenky_cislo (stredisko, cisuctenky)"));
    QCOMPARE(startProblem(QStringLiteral("08")), QString());
    QVERIFY(!log.exists());
}

void TestShopDatabase::oneTillPerWorkstationNumber()
{
    auto first = holder(QStringLiteral("05"), workstation::kIdleSeconds);
    const QString problem = startProblem(QStringLiteral("05"));
    QVERIFY2(problem.startsWith(
                 QStringLiteral("Pracoviště CisloPC=05 už pracuje na počítači 127.0.0.1.")),
             qPrintable(problem));
    QCOMPARE(startProblem(QStringLiteral("06")), QString());

    // A till that crashed: the server ends its connection and frees the number.
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished();
    QTRY_COMPARE_WITH_TIMEOUT(startProblem(QStringLiteral("05")), QString(), 10000);

    // A till that lost its connection takes its number again with the next one
    // (once the server has ended the old connection).
    DbSession session;
    Station station;
    // The server frees the number of the start just tried a moment after its end.
    const auto opens = [&] {
        try {
            station.openSession(testdb::config(QStringLiteral("05")), session);
            return true;
        } catch (const UserError &) {
            return false;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(opens(), 10000);
    const qint64 lostId = session.connectionId();
    testdb::rootSql(QStringLiteral("KILL CONNECTION %1").arg(lostId));
    const auto reconnects = [&session] {
        try {
            session.exec(QStringLiteral("DO 1"));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(reconnects(), 10000);
    QVERIFY(session.connectionId() != lostId);
    QVERIFY(startProblem(QStringLiteral("05")).contains(QLatin1String("CisloPC=05")));
}

void TestShopDatabase::aFrozenTillsNumberIsFreedByTheServer()
{
    // A cut cable: the process lives on but its connection says nothing more.
    auto frozen = holder(QStringLiteral("07"), 5);
    ::kill(pid_t(frozen->processId()), SIGSTOP);
    QVERIFY(!startProblem(QStringLiteral("07")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(startProblem(QStringLiteral("07")), QString(), 15000);
    ::kill(pid_t(frozen->processId()), SIGKILL);
    frozen->waitForFinished();
}

void TestShopDatabase::localhostWithAnotherPort()
{
    ConnectionSettings s = testdb::settings();
    s.host = QStringLiteral("localhost"); // the test server has no socket where the library looks
    DbSession session;
    session.open(s);
    QCOMPARE(session.scalar(QStringLiteral("select @@port")).toInt(), s.port);
}

void TestShopDatabase::severalServers()
{
    // The first address has no server: the second answers.
    ConnectionSettings s = testdb::settings();
    s.host = QStringLiteral("127.0.0.9, 127.0.0.1,localhost");
    DbSession session;
    session.open(s);
    QCOMPARE(session.currentHost(), QStringLiteral("127.0.0.1"));

    // Its connection lost, the next action goes on with the server after it.
    testdb::rootSql(QStringLiteral("KILL CONNECTION %1").arg(session.connectionId()));
    try {
        session.exec(QStringLiteral("DO 1")); // may find the connection gone only now
    } catch (const DbError &) {
    }
    session.exec(QStringLiteral("DO 1"));
    QCOMPARE(session.currentHost(), QStringLiteral("localhost"));
}

// With --hold CisloPC SECONDS: a till that takes the workstation's lock and keeps
// its connection until it is killed.
int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        DbSession session;
        session.open(testdb::settings());
        workstation::takeLock(session, QString::fromLatin1(argv[2]), atoi(argv[3]));
        fputs("held\n", stdout);
        fflush(stdout);
        for (;;)
            QThread::sleep(60);
    }
    QCoreApplication app(argc, argv);
    TestShopDatabase test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shop_database.moc"

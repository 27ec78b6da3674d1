/*
 * Runs DbSession against a reset test server. initTestCase resets the server and opens one shared
 * session. init recreates the table pokus before every test function and every data row, so counts
 * in each test start from zero. The tests cover quoting, the connection's compression and strict
 * mode, user variables, script splitting, trace files, error codes, rollback of a failed script,
 * failed connects, the program user's rights, and StreamedRows compared against plain queries.
 */
#include "store/db_error.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "store/streamed_rows.h"
#include "support/test_db.h"
#include "support/working_folder.h"

#include <QSqlField>
#include <QTemporaryDir>
#include <QtTest>

class TestDbSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void quotedValuesStayValues_data();
    void quotedValuesStayValues();
    void connectionIsCompressedAndStrict();
    void userVariablesCarryOver();
    void scriptSplitsOutsideQuotes();
    void traceFileWrittenBeforeRunning();
    void serverErrorCarriesTextAndCode();
    void failedScriptRollsBack();
    void unreachableServer_data();
    void unreachableServer();
    void programUserHasOnlyItsRights_data();
    void programUserHasOnlyItsRights();
    void streamedRowsAsQueried();
    void streamedRowsFailLikeQueries();

private:
    TemporaryWorkingFolder m_dir; // trace files land here
    // Opened once in initTestCase and shared by every test, so a result set left unread or a
    // transaction left open would show up in the tests that follow.
    DbSession m_session;
};

void TestDbSession::initTestCase()
{
    // Reset before opening so the session meets the server's starting tables; later tests rely on
    // uctenky existing and being empty.
    testdb::reset();
    m_session.open(testdb::settings());
}

// The test's user gets only SELECT and INSERT on pokus. The column k holds three characters in
// cp1250, which the strict-mode test depends on.
void TestDbSession::init()
{
    // A table of the test's own, which the program's user may fill.
    testdb::rootSql(QStringLiteral(
        "DROP TABLE IF EXISTS pokus; CREATE TABLE pokus (id INT AUTO_INCREMENT PRIMARY KEY, "
        "v VARCHAR(100) NOT NULL, k VARCHAR(3) NOT NULL DEFAULT '') "
        "ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;"
        "GRANT SELECT, INSERT ON pokus TO 'kasa'@'127.0.0.1';"));
}

void TestDbSession::quotedValuesStayValues_data()
{
    // Each value would end the string early or change the statement if it were spliced in
    // unquoted.
    QTest::addColumn<QString>("value");
    QTest::newRow("backslash quote") << QStringLiteral("x\\' OR 1=1 -- ");
    QTest::newRow("trailing backslash") << QStringLiteral("x\\");
    QTest::newRow("statement break-out") << QStringLiteral("'; DROP TABLE uctenky; --");
    QTest::newRow("double quotes") << QStringLiteral("\" OR \"\"=\"");
    // The explicit length of 5 keeps the embedded NUL, which a plain C string would stop at.
    QTest::newRow("NUL and newline") << QString::fromUtf16(u"a\0b\nc", 5);
    // Letters outside ASCII must survive the round trip through the cp1250 column.
    QTest::newRow("czech") << QStringLiteral("Příliš žluťoučký kůň");
    // % and _ are wildcards only under LIKE, so the = below must match them literally.
    QTest::newRow("percent and underscore") << QStringLiteral("100%_sleva");
}

void TestDbSession::quotedValuesStayValues()
{
    QFETCH(QString, value);
    m_session.exec(QStringLiteral("insert into pokus set v=") + sql::quote(value));
    // A second, different row means a where clause widened by the value, such as OR 1=1, returns
    // two rows and fails the check after next().
    m_session.exec(QStringLiteral("insert into pokus set v='jiný'"));
    QSqlQuery q =
        m_session.query(QStringLiteral("select v from pokus where v=") + sql::quote(value));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), value);
    QVERIFY(!q.next());
    // Counting uctenky throws if the break-out row dropped it; zero shows nothing was added to it.
    QCOMPARE(m_session.scalar(QStringLiteral("select count(*) from uctenky")).toInt(), 0);
    // Two rows means each insert ran as exactly one statement.
    QCOMPARE(m_session.scalar(QStringLiteral("select count(*) from pokus")).toInt(), 2);
}

void TestDbSession::connectionIsCompressedAndStrict()
{
    QSqlQuery q = m_session.query(QStringLiteral("show session status like 'Compression'"));
    QVERIFY(q.next());
    // Column 1 of a status row holds its value.
    QCOMPARE(q.value(1).toString(), QStringLiteral("ON"));

    // Nothing is clipped silently: too long a text and a character the column's
    // code page lacks are both refused.
    try {
        // k holds three characters, so the server must refuse the fourth with error 1406 instead
        // of cutting it off.
        m_session.exec(QStringLiteral("insert into pokus set v='x', k='7777'"));
        QFAIL("a four-character branch code was stored in a three-character column");
    } catch (const DbError &e) {
        QCOMPARE(e.code(), 1406);
    }
    // The text has no cp1250 form, so the insert must fail rather than be stored altered.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             m_session.exec(QStringLiteral("insert into pokus set v='日本'")));
    // Neither refused insert left a row behind.
    QCOMPARE(m_session.scalar(QStringLiteral("select count(*) from pokus")).toInt(), 0);
}

void TestDbSession::userVariablesCarryOver()
{
    // The variable is set by exec and read by scalar and by runScript; user variables live per
    // connection, so all three must share one connection.
    m_session.exec(QStringLiteral("SET @CiUc = 1577700001"));
    QCOMPARE(m_session.scalar(QStringLiteral("select @CiUc")).toLongLong(), 1577700001LL);
    // The first statement returns a result set, and the script must consume it before going on to
    // the next one.
    m_session.runScript(
        {QStringLiteral("select @PoDoU := 5;"), QStringLiteral("SET @CiUc = @PoDoU + 1;")});
    QCOMPARE(m_session.scalar(QStringLiteral("select @CiUc")).toInt(), 6);
}

void TestDbSession::scriptSplitsOutsideQuotes()
{
    // The second statement spans two list items, and both contain semicolons inside quotes. The
    // script is therefore split on semicolons outside quotes, not per item.
    m_session.runScript({
        QStringLiteral("START TRANSACTION;"),
        QStringLiteral("insert into pokus"),
        QStringLiteral(" set v='a;b', k=\"1;\";"),
        QStringLiteral("insert into pokus set v=") + sql::quote(QStringLiteral("c\\';d")) +
            QLatin1Char(';'),
        QStringLiteral("commit;"),
    });
    QSqlQuery q = m_session.query(QStringLiteral("select v, k from pokus order by id"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("a;b"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("1;"));
    // The quote escaped by a backslash in sql::quote's output must not end the string for the
    // splitter either.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("c\\';d"));
}

void TestDbSession::traceFileWrittenBeforeRunning()
{
    // Table nikde does not exist, so the statement fails, yet au.txt must already hold it.
    const QString bad = QStringLiteral("insert into nikde set v=1");
    QVERIFY_THROWS_EXCEPTION(DbError, m_session.exec(bad, Trace::Au));
    // The file is looked for in the current folder, the temporary one m_dir holds.
    QFile au(QDir::current().filePath(QStringLiteral("au.txt")));
    QVERIFY(au.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(au.readAll()), bad);
    // Closed so it can be opened again after the next traced statement.
    au.close();

    const QStringList script{QStringLiteral("START TRANSACTION;"), QStringLiteral("commit;")};
    m_session.runScript(script, Trace::A4);
    QFile a4(QDir::current().filePath(QStringLiteral("a4.txt")));
    QVERIFY(a4.open(QIODevice::ReadOnly));
    // A script is traced as its statements joined by newlines, with no trailing newline.
    QCOMPARE(QString::fromUtf8(a4.readAll()), script.join(QLatin1Char('\n')));

    // Replaced, not appended.
    m_session.exec(QStringLiteral("select 1"), Trace::Au);
    // The new statement is shorter than the failed one, so any leftover bytes would break the
    // comparison.
    QVERIFY(au.open(QIODevice::ReadOnly));
    QCOMPARE(au.readAll(), QByteArray("select 1"));
}

void TestDbSession::serverErrorCarriesTextAndCode()
{
    try {
        // The missing table gives server error 1146, and its name appears in the text.
        m_session.query(QStringLiteral("select * from neexistuje"));
        QFAIL("no error");
    } catch (const DbError &e) {
        QCOMPARE(e.code(), 1146);
        QVERIFY2(e.text().contains(QStringLiteral("neexistuje")), qPrintable(e.text()));
        // A missing table stays missing, so the error is not marked as worth retrying.
        QVERIFY(!e.isRetryable());
    }
    // The session goes on working.
    QCOMPARE(m_session.scalar(QStringLiteral("select 2")).toInt(), 2);
}

void TestDbSession::failedScriptRollsBack()
{
    // The script fails on its third statement, after the first insert has run inside an open
    // transaction.
    QVERIFY_THROWS_EXCEPTION(DbError, m_session.runScript({
                                          QStringLiteral("START TRANSACTION;"),
                                          QStringLiteral("insert into pokus set v='polovina';"),
                                          QStringLiteral("insert into neexistuje set v=1;"),
                                          QStringLiteral("commit;"),
                                      }));
    // A later transaction on the same connection must not commit the half.
    m_session.runScript({QStringLiteral("START TRANSACTION;"), QStringLiteral("commit;")});
    // A second connection sees only committed rows, so zero here means the half insert was never
    // committed, not even by the later START TRANSACTION on the shared session.
    DbSession other;
    other.open(testdb::settings());
    QCOMPARE(other.scalar(QStringLiteral("select count(*) from pokus")).toInt(), 0);
}

void TestDbSession::unreachableServer_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    // Nothing listens on port 1, so the connect itself fails. The test accepts 2003 as well as
    // 2002.
    QTest::newRow("nothing listens") << 1 << QStringLiteral("kasa") << 2002;
    // The right port with a wrong password reaches the server and is refused with 1045.
    QTest::newRow("wrong password") << testdb::settings().port << QStringLiteral("spatne") << 1045;
}

void TestDbSession::unreachableServer()
{
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(int, code);
    ConnectionSettings s = testdb::settings();
    s.port = port;
    s.password = password;
    DbSession session;
    try {
        session.open(s);
        QFAIL("connected");
    } catch (const DbError &e) {
        QVERIFY2(!e.text().isEmpty(), "no message");
        QVERIFY2(e.code() == code || (code == 2002 && e.code() == 2003), qPrintable(e.text()));
    }
    // A failed open leaves the session closed, and using it throws DbError instead of running a
    // statement on no connection.
    QVERIFY(!session.isOpen());
    QVERIFY_THROWS_EXCEPTION(DbError, session.exec(QStringLiteral("select 1")));
}

void TestDbSession::programUserHasOnlyItsRights_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");
    // Each row names a statement, run as the session's user, and whether that user's grants allow
    // it.
    const auto row = [](const char *name, const char *statement, bool allowed) {
        QTest::newRow(name) << QString::fromUtf8(statement) << allowed;
    };
    row("read products", "select count(*) from seznam", true);
    row("store a receipt line", "insert into uctenky set stredisko='777', nazev='x'", true);
    // Where clauses that match nothing keep allowed statements from changing data, so only the
    // right itself is tested.
    row("mark a receipt", "update uctenky set vydejka=0 where cisuctenky=-1", true);
    row("update stock", "update seznam set stav=stav where jkpov='-'", true);
    row("delete a terminal note", "delete from dlterm where odberatel='-'", true);
    row("recount stock", "call seznam_stav()", true);
    row("read the cash book", "select count(*) from kordan.pokladna", true);
    // Creating tmp05uct is allowed while pokus2 below is refused, so the right to create depends
    // on the table's name.
    row("own work table", "create table tmp05uct (a int)", true);
    row("drop own work table", "drop table if exists tmp05trz1", true);
    row("delete receipts", "delete from uctenky", false);
    row("drop receipts", "drop table uctenky", false);
    row("change stored receipts", "update uctenky set cenar=0", false);
    row("change prices", "update seznam set pcsd=0", false);
    row("add a product", "insert into seznam set stredisko='777', jkpov='X'", false);
    row("change a branch", "update strediska set ico='1'", false);
    row("change a card discount", "update zakarty set sleva=99", false);
    row("another workstation's shape", "create table pokus2 (a int)", false);
    row("write the cash book", "insert into kordan.pokladna set castka=1", false);
    row("other databases", "select count(*) from mysql.user", false);
}

void TestDbSession::programUserHasOnlyItsRights()
{
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    try {
        // Allowed statements really run, so whatever they create stays for later rows.
        m_session.exec(statement);
        QVERIFY2(allowed, "the program's user may do this");
    } catch (const DbError &e) {
        QVERIFY2(!allowed, qPrintable(e.text()));
        // Only these three codes count as a refusal, so a statement that fails for any other
        // reason, such as bad syntax, fails the test.
        QVERIFY2(e.code() == 1142 || e.code() == 1143 || e.code() == 1044,
                 qPrintable(e.text())); // denied, not failed for another reason
    }
}

// A long data set is read row by row from the server: every column type the
// shop's tables have comes as the session's own queries give it.
void TestDbSession::streamedRowsAsQueried()
{
    // One column of each type, a row of NULLs, and text with quotes and a backslash, granted for
    // reading to the session's user.
    testdb::rootSql(QStringLiteral(R"(
DROP TABLE IF EXISTS typy;
CREATE TABLE typy (i INT, u INT UNSIGNED, b BIGINT, d DECIMAL(12,2), f DOUBLE, dt DATE,
  ts DATETIME, t TIME, s VARCHAR(40), x TEXT, c CHAR(2)) DEFAULT CHARSET=cp1250;
INSERT INTO typy VALUES
  (-7, 7, 2677700001, 1234.50, 0.1, '2026-03-01', '2026-03-01 23:59:58', '08:30:00',
   'Žluťoučký kůň \'a\' \\', 'dlouhý text', 'ks'),
  (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (0, 0, 0, -0.01, -2.5e10, '1999-12-31', '2000-01-01 00:00:00', '00:00:00', '', '', '');
GRANT SELECT ON typy TO 'kasa'@'127.0.0.1';
)"));
    // <=> matches NULL to NULL, so the all-NULL row joins itself and each of the three rows
    // appears once. The computed column and the window count add fields with no table behind them.
    const QString statement =
        QStringLiteral("select t1.*, t2.s, t1.d * 2 as dvakrat, count(*) over () as pocet "
                       "from typy t1 join typy t2 on t2.i <=> t1.i order by t1.b");
    QList<QSqlRecord> expected;
    // The expected records come from an ordinary query on the same session.
    QSqlQuery query = m_session.query(statement);
    while (query.next())
        expected << query.record();
    QCOMPARE(expected.size(), 3);

    StreamedRows streamed(m_session, statement);
    // The second pass, after restart, must give the same rows again.
    for (int pass = 0; pass < 2; ++pass) {
        QList<QSqlRecord> rows;
        for (QSqlRecord row; streamed.next(row);)
            rows << row;
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QCOMPARE(rows.at(r).count(), expected.at(r).count());
            for (int c = 0; c < rows.at(r).count(); ++c) {
                const QSqlField got = rows.at(r).field(c), want = expected.at(r).field(c);
                const QByteArray where =
                    QStringLiteral("row %1 column %2").arg(r).arg(want.name()).toUtf8();
                QVERIFY2(got.name() == want.name(), where);
                QVERIFY2(got.tableName() == want.tableName(), where);
                // Name, table, type and null-ness are checked one by one before the value, so a
                // failure says which of them differs.
                QVERIFY2(got.metaType() == want.metaType(), where);
                QVERIFY2(got.value().isNull() == want.value().isNull(), where);
                QVERIFY2(got.value() == want.value(), where + ": " +
                                                          got.value().toString().toUtf8() + " / " +
                                                          want.value().toString().toUtf8());
            }
        }
        if (pass == 0)
            streamed.restart();
    }
    // Unread rows are let go: the connection serves the session again.
    {
        // left is destroyed with rows still unread, and the scalar below must still get its answer
        // from the connection.
        StreamedRows left(m_session, statement);
        QSqlRecord first;
        QVERIFY(left.next(first));
        // A restart with rows pending must begin again at the first row.
        left.restart();
        QVERIFY(left.next(first));
    }
    QCOMPARE(m_session.scalar(QStringLiteral("select count(*) from typy")).toInt(), 3);
}

void TestDbSession::streamedRowsFailLikeQueries()
{
    try {
        // The error comes from the constructor, before any next() is called, with the same code a
        // query would give.
        StreamedRows rows(m_session, QStringLiteral("select * from neni_tabulka"));
        QFAIL("no error");
    } catch (const DbError &e) {
        QCOMPARE(e.code(), 1146);
        QVERIFY(e.text().contains(QStringLiteral("neni_tabulka")));
    }
    // The connection still serves the session after the failed stream.
    QCOMPARE(m_session.scalar(QStringLiteral("select 1")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestDbSession)
#include "test_db_session.moc"

/*
 * Runs scripts/upgrade-db.sh through bash against a test database rebuilt into the shape of an
 * older shop's database, and checks that the upgrade keeps every value. loadLegacyShop rewrites
 * the text of db/schema.sql into that older form and fills it with generated rows. aggregates
 * fingerprints each legacy table by row count and, per column, count, CRC32 sum, minimum and
 * maximum, so comparing its output before and after a run shows whether any value changed. The
 * tests compare these fingerprints and the table engine around runs of the script; without --apply
 * the script only inspects, and with --apply it writes a backup and changes the database.
 */
#include "sale/counter_sale.h"
#include "startup/station.h"
#include "store/db_session.h"
#include "store/schema_check.h"
#include "support/test_db.h"
#include "support/working_folder.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The upgrade of a shop's database as its older software left it: 32-bit numbers,
// MyISAM, no indexes, nullable columns, no stock procedure, a table missing.
// The till's own tables, which came after the shared ones: an older shop has none.
const QStringList kOwnTables{QStringLiteral("uctenkynakl"),
                             QStringLiteral("cislovani"),
                             QStringLiteral("udalosti"),
                             QStringLiteral("uzaverky"),
                             QStringLiteral("bony"),
                             QStringLiteral("eet_trzby"),
                             QStringLiteral("eet_pokladny"),
                             QStringLiteral("qr_platby"),
                             QStringLiteral("qr_objednavky"),
                             QStringLiteral("obsluha_role"),
                             QStringLiteral("obsluha"),
                             QStringLiteral("uctenky_obsluha"),
                             QStringLiteral("objednavky_obsluha"),
                             QStringLiteral("karty_pokusy"),
                             QStringLiteral("retezec_server")};

class TestUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void upgradesALegacyDatabaseKeepingEveryValue();
    void aFailedUpgradeTellsHowToRestore();
    void textNumbersThatAreNoNumbersAreNotConverted();

private:
    // The exit code and the merged standard output and error of one script run.
    struct Run
    {
        int exitCode;
        QString out;
    };
    // Waits up to ten minutes; a script that has not finished by then stops the whole test run
    // through qFatal.
    static Run upgrade(const QStringList &args);
    // Per table of the legacy shop (not those the upgrade adds): the row count
    // and, per column, its count, checksum, least and greatest value.
    static QStringList aggregates();
    // The storage engine of a table in the prodej schema, read from information_schema.
    static QString engineOf(const QString &table);
    // Replaces the database with the legacy shop; extraColumns, when given, is appended as the
    // clause list of an ALTER TABLE prirad.
    static void loadLegacyShop(int receiptLines, const QString &extraColumns = {});

    TemporaryWorkingFolder m_dir; // the backups land here
};

void TestUpgrade::init()
{
    // Each test starts from a freshly reset database, because every test rebuilds and upgrades the
    // same schema.
    testdb::reset();
}

TestUpgrade::Run TestUpgrade::upgrade(const QStringList &args)
{
    QProcess p;
    // Merged channels let one readAll return everything the script printed, errors included, for
    // the assertions and the failure messages.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(PRODEJ_SOURCE_DIR "/scripts/upgrade-db.sh")} + args);
    if (!p.waitForFinished(600000))
        qFatal("upgrade-db.sh did not finish");
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QStringList TestUpgrade::aggregates()
{
    DbSession db;
    db.open(testdb::settings());
    QStringList out;
    // Returns one row per legacy table: its columns, in column order, become a comma-joined list
    // of four aggregate expressions each. kOwnTables are left out because the upgrade creates
    // them.
    QSqlQuery tables = db.query(
        QStringLiteral(
            "SELECT table_name, GROUP_CONCAT(CONCAT('COUNT(`', column_name, '`), SUM(CRC32(`', "
            "column_name, '`)), MIN(`', column_name, '`), MAX(`', column_name, '`)') ORDER BY "
            "ordinal_position) FROM information_schema.columns WHERE table_schema = 'prodej' AND "
            "table_name NOT IN ('%1') GROUP BY table_name ORDER BY table_name")
            .arg(kOwnTables.join(QStringLiteral("', '"))));
    while (tables.next()) {
        // For a table with columns a and b this selects COUNT(*), COUNT(`a`), SUM(CRC32(`a`)),
        // MIN(`a`), MAX(`a`), COUNT(`b`) and so on.
        QSqlQuery q = db.query(QStringLiteral("SELECT COUNT(*), %1 FROM `%2`")
                                   .arg(tables.value(1).toString(), tables.value(0).toString()));
        q.next();
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        // Each line reads table:value|value|..., so any changed value, null or row count changes
        // the string.
        out << tables.value(0).toString() + QLatin1Char(':') + values.join(QLatin1Char('|'));
    }
    return out;
}

QString TestUpgrade::engineOf(const QString &table)
{
    DbSession db;
    db.open(testdb::settings());
    return db
        .scalar(QStringLiteral("SELECT engine FROM information_schema.tables WHERE table_schema = "
                               "'prodej' AND table_name = '%1'")
                    .arg(table))
        .toString();
}

void TestUpgrade::loadLegacyShop(int receiptLines, const QString &extraColumns)
{
    QFile file(QStringLiteral(PRODEJ_SOURCE_DIR "/db/schema.sql"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString legacy = QString::fromUtf8(file.readAll());
    // Cutting the text at this marker drops the stock procedure and everything after it.
    legacy.truncate(legacy.indexOf(QLatin1String("-- Recomputes the stock"))); // no procedure
    // The chain turns the current schema into the legacy one: INT in place of BIGINT, MyISAM in
    // place of InnoDB, no secondary keys, no primary key except one on id, and NULL in place of
    // NOT NULL except on auto-increment columns. Removing a key line can leave a comma before the
    // closing ) ENGINE line, and the third pattern removes it.
    legacy.replace(QLatin1String("BIGINT"), QLatin1String("INT"))
        .replace(QLatin1String("ENGINE=InnoDB"), QLatin1String("ENGINE=MyISAM"))
        // No keys but the ids' own.
        .remove(QRegularExpression(QStringLiteral(R"(\n\s*KEY [^\n]*)")))
        .remove(QRegularExpression(QStringLiteral(R"(\n\s*PRIMARY KEY \((?!id\))[^\n]*)")))
        .replace(QRegularExpression(QStringLiteral(R"(,(\n\) ENGINE))")), QStringLiteral("\\1"))
        .replace(QRegularExpression(QStringLiteral(
                     R"(( \w+ [A-Z]+(?:\(\d+(?:,\d+)?\))?) NOT NULL(?! AUTO_INCREMENT))")),
                 QStringLiteral("\\1 NULL"));
    // The costs, the number counter, the audit trail, the closes and the
    // registration of payments came later:
    // this shop has none of them yet.
    legacy.remove(QRegularExpression(
        QStringLiteral(R"(CREATE TABLE (%1) \(.*?;)").arg(kOwnTables.join(QLatin1Char('|'))),
        QRegularExpression::DotMatchesEverythingOption));
    // The extra columns are added after prirad is created, which lets a test make that one table
    // fail to convert.
    if (!extraColumns.isEmpty())
        legacy += QStringLiteral("\nALTER TABLE prirad %1;").arg(extraColumns);
    // Receipts are dated two years back: 100000 lines at 630 seconds apart span about 729 days, so
    // none of them falls in the current year.
    const QString year = QString::number(QDate::currentDate().year() - 2);
    // Drops the tables that the reset created, then runs the legacy schema and its data as one
    // root script. The rows come from the seq_1_to_N sequence tables and mix quotes, backslashes,
    // NULLs and Czech letters, so the fingerprints also cover values that quoting or character-set
    // handling could alter. Each receipt number covers four lines (seq DIV 4).
    testdb::rootSql(
        QStringLiteral("use prodej; DROP TABLE uctenky, seznam, seznamean, strediska, zakarty, "
                       "dlterm, prijem, prirad, dl, dlrad, %1; DROP PROCEDURE seznam_stav;")
            .arg(kOwnTables.join(QStringLiteral(", "))) +
        legacy + QStringLiteral(R"SQL(
INSERT INTO strediska (stredisko, nazev, ulice, mesto, ico) VALUES
  ('777', 'Obchod "U Koruny"', 'Náměstí 1\\2', 'Žďár', '12345678'), ('12', 'Pekařství O''Brien', NULL, 'Brno', NULL);
INSERT INTO zakarty VALUES ('777001', 7, 'Škoda "Auto"', '00177041'), ('777015', 15, 'O''Neil\\s.r.o.', NULL);
INSERT INTO seznam (stredisko, jkpov, nazev, zkratka, popis, povaha, mj, pc, pcsd, dph, nc, stav, aktivni, fofrcislo, ean)
  SELECT '777', 100000 + seq, CONCAT('Zboží č. ', seq, IF(seq % 7 = 0, ' "akce"', ''), IF(seq % 11 = 0, ' O''Neil\\', '')),
         CONCAT('Z', seq), IF(seq % 5 = 0, NULL, 'Příliš žluťoučký kůň'), IF(seq % 4 = 0, 'V', 'K'), IF(seq % 4 = 0, 'kg', 'ks'),
         seq % 400 + 0.25, seq % 500 + 0.5, ELT(seq % 3 + 1, 21, 12, 0), seq % 300, 100, 'A', seq, 8590000000000 + seq
  FROM seq_1_to_1000;
INSERT INTO uctenky (cisuctenky, datum, stredisko, jkpov, nazev, povaha, pocet, mnoz, mj, pcsd, dph, cenar, cislokarty, soucetu, typplatby, platil, id2, vydejka, stul)
  SELECT 1977700000 + seq DIV 4, TIMESTAMP(')SQL") +
        year +
        QStringLiteral(R"SQL(-01-01') + INTERVAL seq * 630 SECOND, '777', 100000 + seq % 1000 + 1,
         CONCAT('Zboží č. ', seq % 1000 + 1, IF(seq % 13 = 0, ' "Ř\\"', '')), 'K', 1, seq % 9 + 1, 'ks', seq % 500 + 0.5,
         ELT(seq % 3 + 1, 21, 12, 0), (seq % 9 + 1) * (seq % 500 + 0.5), IF(seq % 17 = 0, '777015', NULL),
         0, IF(seq % 3 = 0, 'K', 'H'), 1000, seq % 4 + 1, IF(seq % 50 = 0, seq, 0), IF(seq % 20 = 0, 'Nováková', '')
  FROM seq_1_to_)SQL") +
        QString::number(receiptLines) + QStringLiteral(R"SQL(;
INSERT INTO dlterm (odberatel, datumcas, terminal, stredisko, jkpov, mnoz, nazev)
  SELECT 'ODB1', NOW(), 1, '777', 100000 + seq, seq, 'Čerstvé "rohlíky"' FROM seq_1_to_20;
INSERT INTO prijem VALUES ('P1', CURDATE(), 'Dodavatel \\ s.r.o.');
INSERT INTO prirad (cislodokla, stredisko, jkpov, nazev, mnoz, nc)
  SELECT 'P1', '777', 100000 + seq, 'Příjem', 50, 10 FROM seq_1_to_500;
)SQL"));
}

void TestUpgrade::upgradesALegacyDatabaseKeepingEveryValue()
{
    // 100000 receipt lines give the conversion a table of real size to work on.
    loadLegacyShop(100000);
    const QStringList before = aggregates();
    // The legacy load really produced MyISAM tables; otherwise the engine check after the upgrade
    // would prove nothing.
    QCOMPARE(engineOf(QStringLiteral("uctenky")), QStringLiteral("MyISAM"));

    // Inspecting changes nothing and writes no backup.
    Run look = upgrade({});
    QCOMPARE(look.exitCode, 0);
    // The dry run prints the statements it would run; this one shows the engine change and the
    // widening of the receipt number in a single ALTER.
    QVERIFY2(look.out.contains(QLatin1String("ALTER TABLE `uctenky` ENGINE=InnoDB, MODIFY "
                                             "`cisuctenky` BIGINT NULL DEFAULT 0")),
             qPrintable(look.out));
    // Every till table that the legacy shop lacks is announced for creation.
    for (const QString &table : kOwnTables)
        QVERIFY2(look.out.contains(QStringLiteral("vytvořit tabulku ") + table), qPrintable(table));
    // No .sql file in the working folder means the dry run wrote no backup.
    QCOMPARE(QDir().entryList({QStringLiteral("*.sql")}, QDir::Files), QStringList());
    QCOMPARE(aggregates(), before);

    // --apply changes the database after writing a backup into zalohy.
    Run applied = upgrade(
        {QStringLiteral("--apply"), QStringLiteral("--backup-dir"), QStringLiteral("zalohy")});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.out));
    const QStringList backups = QDir(QStringLiteral("zalohy")).entryList({QStringLiteral("*.sql")});
    QCOMPARE(backups.size(), 1);
    // The backup's name carries an eight-digit date and a six-digit time.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^prodej-zaloha-\d{8}-\d{6}\.sql$)"))
                .match(backups.first())
                .hasMatch());
    // The same fingerprints after conversion: widening the columns and changing the engine altered
    // no value.
    QCOMPARE(aggregates(), before);
    QCOMPARE(engineOf(QStringLiteral("uctenky")), QStringLiteral("InnoDB"));

    // Nothing is left for the till but the nullable columns, which only go to its log.
    {
        DbSession db;
        db.open(testdb::settings());
        // All three flags are set, so the optional parts of the schema are checked as well.
        for (const SchemaFinding &f :
             checkShopSchema(db, {.stockRecount = true, .qr = true, .staff = true}))
            QVERIFY2(f.problem.contains(QLatin1String("NULL")), qPrintable(f.problem));
    }
    // A second run finds nothing to do.
    Run again = upgrade(
        {QStringLiteral("--apply"), QStringLiteral("--backup-dir"), QStringLiteral("zalohy")});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains(QStringLiteral("není co měnit")), qPrintable(again.out));
    // Still one backup: a run with nothing to change writes none.
    QCOMPARE(QDir(QStringLiteral("zalohy")).entryList({QStringLiteral("*.sql")}).size(), 1);

    // The till starts on it, sells, and numbers this year's first receipt of 777.
    Station station;
    DbSession db;
    CounterSale sale(station, db);
    sale.start(testdb::config(QStringLiteral("05")));
    // The code uses the degree-sign separator that fixScannerDigits makes from a tilde.
    sale.enterCode(QStringLiteral("2°°100011"));
    sale.receipt().paid = 5000;
    const qint64 number = sale.UlozUcte();
    // A receipt number is the year's last two digits × 100000000, plus 777 × 100000, plus the
    // count. For a year ending in 26 the first one is 26 × 100000000 + 77700001 = 2677700001. The
    // legacy numbers start at 1977700000, so they do not take its place.
    QCOMPARE(number, qint64(QDate::currentDate().year() % 100) * 100000000 + 77700001);
    QCOMPARE(
        db.scalar(QStringLiteral("select count(*) from uctenky where cisuctenky = %1").arg(number))
            .toInt(),
        1);
    // Closing drops the work tables that this sale created.
    sale.close();
}

void TestUpgrade::aFailedUpgradeTellsHowToRestore()
{
    // A row too wide for InnoDB: the conversion of `prirad` fails after others succeeded.
    QStringList wide;
    // The columns are added while prirad is still MyISAM; being NOT NULL with a default, they fill
    // the existing rows without error.
    for (int i = 0; i < 40; ++i)
        wide << QStringLiteral("ADD COLUMN poznamka%1 CHAR(255) NOT NULL DEFAULT ''").arg(i);
    loadLegacyShop(2000, wide.join(QStringLiteral(", ")));
    const QStringList before = aggregates();
    Run failed = upgrade({QStringLiteral("--apply")});
    // Exit code 1 marks a failed apply.
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.out.contains(QStringLiteral("Úprava selhala u: ALTER TABLE `prirad`")),
             qPrintable(failed.out));
    // uctenky was converted before prirad failed, so the failure leaves the database partly
    // upgraded.
    QCOMPARE(engineOf(QStringLiteral("uctenky")), QStringLiteral("InnoDB"));

    // The command it gives brings the database back as it was.
    const QRegularExpressionMatch restore =
        QRegularExpression(QStringLiteral(R"(\n  (mariadb [^\n]*< [^\n]*\.sql)\n)"))
            .match(failed.out);
    // The restore command is the indented mariadb line, on its own line of the output, that reads
    // a .sql backup through <.
    QVERIFY2(restore.hasMatch(), qPrintable(failed.out));
    QProcess p;
    // It runs through bash -c so that the shell performs the input redirection.
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), restore.captured(1)});
    QVERIFY(p.waitForFinished(120000) && p.exitCode() == 0);
    // Restoring brings back both the values and the MyISAM engine the shop had.
    QCOMPARE(aggregates(), before);
    QCOMPARE(engineOf(QStringLiteral("uctenky")), QStringLiteral("MyISAM"));
}

void TestUpgrade::textNumbersThatAreNoNumbersAreNotConverted()
{
    // A text receipt number that is no number would become 0 as BIGINT.
    testdb::rootSql(QStringLiteral(
        "alter table uctenky modify cisuctenky VARCHAR(12) NOT NULL DEFAULT '', drop index "
        "uctenky_cislo; insert into uctenky set cisuctenky='2677700001', stredisko='777';"
        "insert into uctenky set cisuctenky='26777-2', stredisko='777';"));
    // One value is a number in text form and one is not, and that one value is enough for the
    // apply to refuse the whole upgrade.
    const Run refused = upgrade({QStringLiteral("--apply")});
    QCOMPARE(refused.exitCode, 1);
    // The message counts the values that are not integers per column: one here.
    QVERIFY2(refused.out.contains(QStringLiteral("uctenky.cisuctenky: 1 hodnot není celé číslo")),
             qPrintable(refused.out));
    DbSession db;
    db.open(testdb::settings());
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(cisuctenky order by id) from uctenky"))
                 .toString(),
             QStringLiteral("2677700001,26777-2"));
    // The dropped index was not created again, which shows the refusal came before any change.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from information_schema.statistics where "
                                      "table_schema='prodej' and index_name='uctenky_cislo'"))
                 .toInt(),
             0); // nothing changed

    // Mended by hand, the upgrade converts them.
    testdb::rootSql(QStringLiteral("update uctenky set cisuctenky='2677700002' where "
                                   "cisuctenky='26777-2'"));
    // Once every value is an integer, the conversion goes through.
    const Run done = upgrade({QStringLiteral("--apply")});
    QVERIFY2(done.exitCode == 0, qPrintable(done.out));
    // The sum shows that both numbers survived exactly; each exceeds the INT maximum of
    // 2147483647, so only BIGINT holds them.
    QCOMPARE(db.scalar(QStringLiteral("select sum(cisuctenky) from uctenky")).toLongLong(),
             2677700001LL + 2677700002LL);
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "test_upgrade.moc"

/*
 * Tests update::serverStamp and update::check. serverStamp picks the program's time stamp out of
 * the bytes of a downloaded version file. check runs the whole update flow against files that a
 * local HttpServer publishes under /kasa/. Each check row sets what the server offers (version
 * file, updater, checksum file) and how old the local program file is, then compares the returned
 * letter, the text of verze.log and which downloaded files stay in the folder. noServer points
 * check at a port that has since closed, and expects no log and no version file.
 */
#include "startup/update_check.h"
#include "support/http_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The update check against a local HTTP server: the version file's stamp against
// the program file's, the log, the updater download.
class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void stamps_data();
    void stamps();
    void check_data();
    void check();
    void noServer();
};

void TestUpdateCheck::stamps_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("stamp"); // "-" for "not a version file"
    // The stamp comes from the second line, after the program name, with its .000 dropped.
    QTest::newRow("as written") << QByteArray("Kasenka\r\nkasen.exe 2015-01-14 10:20:30.000\r\n")
                                << "2015-01-14 10:20:30";
    QTest::newRow("other letter case")
        << QByteArray("x\nKASEN.EXE  2015-01-14 10:20:30.000 1 234 567\n") << "2015-01-14 10:20:30";
    // A second line without the program name, or without the .000, still counts as a version file,
    // so the stamp is empty rather than missing.
    QTest::newRow("no program name") << QByteArray("x\nsetup.exe 2015-01-14 10:20:30.000\n") << "";
    QTest::newRow("no .000") << QByteArray("x\nkasen.exe 2015-01-14 10:20:30\n") << "";
    // A file with no second line is not a version file: serverStamp returns nothing, shown here as
    // -.
    QTest::newRow("one line") << QByteArray("kasen.exe 2015-01-14 10:20:30.000\n") << "-";
    QTest::newRow("empty") << QByteArray() << "-";
}

void TestUpdateCheck::stamps()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, stamp);
    // value_or turns an empty optional into -, so one string column covers both outcomes.
    const std::optional<QString> found = update::serverStamp(file, update::kProgramFile);
    QCOMPARE(found.value_or(QStringLiteral("-")), stamp);
}

void TestUpdateCheck::check_data()
{
    QTest::addColumn<QByteArray>("version");  // empty: not on the server
    QTest::addColumn<QString>("programTime"); // empty: no program file
    QTest::addColumn<bool>("updaterOnServer");
    QTest::addColumn<QByteArray>("checksum"); // "ok": the updater's own; empty: none
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("log"); // empty: no log written

    const QByteArray v2030 = "Kasenka\r\nkasen.exe 2030-01-01 10:00:00.000\r\n";
    const QString log2030 =
        QStringLiteral("Verze programu: %1\r\nVerze internet: 2030-01-01 10:00:00\r\n");
    const QString refused = QStringLiteral(
        "Aktualizace setupkasen.exe nespuštěna: chybí nebo nesouhlasí její kontrolní součet "
        "SHA-256 (setupkasen.exe.sha256).\r\n");
    // The server's stamp is newer than the program file's, and both the updater and its checksum
    // are present, so the answer is A and both times are logged with CRLF line ends.
    QTest::newRow("newer") << v2030 << "2020-05-05 08:00:00" << true << QByteArray("ok") << "A"
                           << log2030.arg(QStringLiteral("2020-05-05 08:00:00"));
    // An equal stamp is not newer, so the answer is N; the log still records both times.
    QTest::newRow("equal") << QByteArray("x\nkasen.exe 2020-05-05 08:00:00.000\n")
                           << "2020-05-05 08:00:00" << true << QByteArray("ok") << "N"
                           << "Verze programu: 2020-05-05 08:00:00\r\nVerze internet: 2020-05-05 "
                              "08:00:00\r\n";
    QTest::newRow("older") << QByteArray("x\nkasen.exe 2019-05-05 08:00:00.000\n")
                           << "2020-05-05 08:00:00" << true << QByteArray("ok") << "N"
                           << "Verze programu: 2020-05-05 08:00:00\r\nVerze internet: 2019-05-05 "
                              "08:00:00\r\n";
    // With no program file, the program time is logged as 1899-12-30 00:00:00, which is older than
    // any server stamp, so the update goes ahead.
    QTest::newRow("no program file") << v2030 << "" << true << QByteArray("ok") << "A"
                                     << log2030.arg(QStringLiteral("1899-12-30 00:00:00"));
    // The program's time is taken down to an even second: 08:00:31 is logged as 08:00:30, so a
    // server stamp of :31 counts as newer.
    QTest::newRow("odd second counts as the even one below")
        << QByteArray("x\nKASEN.exe 2020-05-05 08:00:31.000\n") << "2020-05-05 08:00:31" << true
        << QByteArray("ok") << "A"
        << "Verze programu: 2020-05-05 08:00:30\r\nVerze internet: 2020-05-05 08:00:31\r\n";
    // With no version file served, check answers N, writes no log and keeps no file.
    QTest::newRow("error page instead of the version file")
        << QByteArray() << "2020-05-05 08:00:00" << true << QByteArray("ok") << "N"
        << "";
    // With no updater on the server, the comparison is still logged but the answer is N.
    QTest::newRow("updater missing on the server")
        << v2030 << "2020-05-05 08:00:00" << false << QByteArray("ok") << "N"
        << log2030.arg(QStringLiteral("2020-05-05 08:00:00"));
    // A single-line file is not a version file, so nothing is logged even though its stamp is
    // newer.
    QTest::newRow("one line only") << QByteArray("kasen.exe 2030-01-01 10:00:00.000")
                                   << "2020-05-05 08:00:00" << true << QByteArray("ok") << "N"
                                   << "";
    // A missing checksum file stops the update after the comparison, and the refusal line is added
    // to the log.
    QTest::newRow("no checksum beside the updater")
        << v2030 << "2020-05-05 08:00:00" << true << QByteArray() << "N"
        << log2030.arg(QStringLiteral("2020-05-05 08:00:00")) + refused;
    // A checksum that does not match the updater's content is refused in the same way as a missing
    // one.
    QTest::newRow("checksum of another file")
        << v2030 << "2020-05-05 08:00:00" << true
        << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  x") << "N"
        << log2030.arg(QStringLiteral("2020-05-05 08:00:00")) + refused;
}

void TestUpdateCheck::check()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, programTime);
    QFETCH(bool, updaterOnServer);
    QFETCH(QByteArray, checksum);
    QFETCH(QString, result);
    QFETCH(QString, log);

    QTemporaryDir folder;
    HttpServer server;
    // Any bytes will do for the updater; the test only checks its hash and whether it is
    // executable.
    const QByteArray updater = "#!/bin/sh\n";
    if (!version.isEmpty())
        server.serve(QStringLiteral("/kasa/setupkasen.ver"), version);
    if (updaterOnServer)
        server.serve(QStringLiteral("/kasa/setupkasen.exe"), updater);
    // ok becomes the updater's real SHA-256 in hex, then two blanks and the file name, so that
    // verification passes.
    if (checksum == "ok")
        checksum = QCryptographicHash::hash(updater, QCryptographicHash::Sha256).toHex() +
                   "  setupkasen.exe\n";
    if (!checksum.isEmpty())
        server.serve(QStringLiteral("/kasa/setupkasen.exe.sha256"), checksum);
    // Our own program file is compared, whatever name the version file gives.
    const QString program = folder.filePath(QStringLiteral("prodej"));
    if (!programTime.isEmpty()) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // setFileTime needs an open file, so the time is set while the file is still open for
        // writing.
        QVERIFY(file.setFileTime(
            QDateTime::fromString(programTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QFileDevice::FileModificationTime));
    }
    // A version file of an earlier check never counts.
    QFile old(folder.filePath(QStringLiteral("setupkasen.ver")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // If check read this stale copy instead of downloading a new one, its late stamp would turn
    // the equal and older rows into A.
    old.write("x\nkasen.exe 2099-01-01 00:00:00.000\n");
    old.close();

    QCOMPARE(update::check(folder.path(), server.base(), update::kStem, update::kProgramFile,
                           program, true),
             result);
    QFile logFile(folder.filePath(QStringLiteral("verze.log")));
    // A missing log reads as an empty string, which matches the rows whose expected log is empty.
    QCOMPARE(logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString(),
             log);
    // An error page is never stored, neither as the version file nor as the updater;
    // an updater that fails its checksum is not kept.
    QCOMPARE(QFile::exists(folder.filePath(QStringLiteral("setupkasen.ver"))), !version.isEmpty());
    // The updater stays on disk only when the answer is A; a download that fails its checksum is
    // deleted.
    QCOMPARE(QFile::exists(folder.filePath(QStringLiteral("setupkasen.exe"))),
             result == QLatin1String("A"));
    if (result == QLatin1String("A"))
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("setupkasen.exe"))).isExecutable());
}

void TestUpdateCheck::noServer()
{
    QTemporaryDir folder;
    QUrl base;
    {
        HttpServer gone; // a port nobody listens on any more
        // The base URL outlives the server, whose port closes when the server leaves this block.
        base = gone.base();
    }
    // With nothing listening, check answers N rather than failing.
    QCOMPARE(update::check(folder.path(), base, update::kStem, update::kProgramFile,
                           folder.filePath(QStringLiteral("prodej")), true),
             QStringLiteral("N"));
    // A failed connection writes neither a log nor a version file.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("verze.log"))));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("setupkasen.ver"))));
}

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"

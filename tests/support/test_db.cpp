/*
 * Provides the connection settings for the test server and thin wrappers around its shell scripts.
 * Every script runs through bash from the source tree's scripts folder, and any failure ends the
 * whole test run rather than just the current test.
 */
#include "support/test_db.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {

QString script(const char *name)
{
    // PRODEJ_SOURCE_DIR is a string literal, so the path is joined to it at compile time.
    return QStringLiteral(PRODEJ_SOURCE_DIR "/scripts/") + QLatin1String(name);
}

QByteArray runOrFail(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    // The channels are merged so that the fatal message also carries the script's error output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    // The write channel is closed even without input, so a script that reads standard input sees
    // its end instead of waiting out the two-minute limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
               p.readAll().constData());
    return p.readAll();
}

} // namespace

namespace testdb {

ConnectionSettings settings()
{
    ConnectionSettings s;
    // PRODEJ_DB_HOSTS: the nodes of a cluster under test, comma-separated.
    s.host = qEnvironmentVariable("PRODEJ_DB_HOSTS", QStringLiteral("127.0.0.1"));
    // This is 0 when PRODEJ_DB_PORT is unset or is not a number.
    s.port = qEnvironmentVariableIntValue("PRODEJ_DB_PORT");
    s.user = QStringLiteral("kasa");
    s.password = QStringLiteral("kasa");
    return s;
}

Config config(const QString &cisloPC, const QString &stredisko)
{
    const ConnectionSettings db = settings();
    Config c;
    c.ip = db.host;
    c.sqlPort = db.port;
    c.user = db.user;
    c.password = db.password;
    c.cisloPC = cisloPC;
    c.stredisko = stredisko;
    return c;
}

void reset()
{
    runOrFail(QStringLiteral("bash"), {script("load-db.sh")});
}

void rootSql(const QString &sql)
{
    runOrFail(QStringLiteral("bash"),
              {script("db.sh"), QStringLiteral("client"), QStringLiteral("prodej")}, sql.toUtf8());
}

void cluster(const QStringList &args)
{
    runOrFail(QStringLiteral("bash"), QStringList{script("cluster.sh")} + args);
}

QString chain(const QStringList &args, const QByteArray &input)
{
    return QString::fromUtf8(
        runOrFail(QStringLiteral("bash"), QStringList{script("chain.sh")} + args, input));
}

} // namespace testdb

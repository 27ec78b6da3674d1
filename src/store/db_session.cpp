#include "store/db_session.h"

#include "store/db_error.h"
#include "store/sql_text.h"

#include <QAtomicInteger>
#include <QRandomGenerator>
#include <QSqlError>
#include <QThread>

namespace {

// Strict, so that no value is clipped or truncated silently; without ANSI_QUOTES
// (double quotes delimit strings), NO_BACKSLASH_ESCAPES (sql::quote relies on the
// backslash) and ONLY_FULL_GROUP_BY (reports group by some columns only).
const QString kSqlMode =
    QStringLiteral("SET SESSION sql_mode='STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION'");

QString uniqueConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("prodej-%1").arg(counter.fetchAndAddRelaxed(1));
}

// After this long without a statement the connection is tried before an action:
// the server may have been restarted meanwhile.
constexpr qint64 kIdleMs = 1000;
constexpr int kDefaultPort = 3306;

DbError toDbError(const QSqlError &error, const QString &statement = {})
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.driverText();
    return DbError(text, error.nativeErrorCode().toInt(), statement);
}

} // namespace

DbSession::DbSession() : m_name(uniqueConnectionName())
{
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

DbSession::~DbSession()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

QString DbSession::hostAddress(const QString &host, int port)
{
    // "localhost" makes the client library take the local socket and ignore the
    // port: a server on another port of this machine is reached over TCP instead.
    const bool otherLocalPort =
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 && port != kDefaultPort;
    return otherLocalPort ? QStringLiteral("127.0.0.1") : host;
}

void DbSession::open(const ConnectionSettings &settings)
{
    const QStringList hosts = settings.hosts();
    // After a lost connection the next server is tried first: the one that went
    // away may not answer at all.
    const bool moveOn = m_lost && m_settings && m_settings->host == settings.host;
    m_settings = settings;
    m_lost = false;
    QSqlDatabase db = database();
    db.close();
    db.setPort(settings.port);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    db.setDatabaseName(settings.database);
    db.setNumericalPrecisionPolicy(QSql::HighPrecision); // decimals as exact text
    // With other servers to turn to, one that does not answer is given less time.
    db.setConnectOptions(hosts.size() > 1
                             ? QStringLiteral("CLIENT_COMPRESS=1;MYSQL_OPT_CONNECT_TIMEOUT=2")
                             : QStringLiteral("CLIENT_COMPRESS=1;MYSQL_OPT_CONNECT_TIMEOUT=10"));
    if (moveOn || m_hostIndex >= hosts.size())
        m_hostIndex = moveOn ? (m_hostIndex + 1) % hosts.size() : 0;
    std::optional<DbError> failure;
    for (qsizetype tried = 0; tried < hosts.size(); ++tried) {
        const qsizetype index = (m_hostIndex + tried) % hosts.size();
        db.setHostName(hostAddress(hosts.at(index), settings.port));
        if (db.open()) {
            m_hostIndex = index;
            failure.reset();
            break;
        }
        failure = toDbError(db.lastError());
    }
    if (failure) {
        m_lost = true; // the next action tries again
        throw *failure;
    }
    m_idle.start();
    run(kSqlMode, true, false);
    // On a Galera cluster a read waits until the node has applied what the cluster
    // committed before it: after moving to another node the till sees its own last
    // commit (and the numbering read sees every receipt already certified).
    QSqlQuery wsrep(db);
    if (wsrep.exec(QStringLiteral("SELECT @@wsrep_on")) && wsrep.next() &&
        wsrep.value(0).toInt() == 1)
        run(QStringLiteral("SET SESSION wsrep_sync_wait = 1"), true, false);
    if (m_afterConnect) {
        try {
            m_afterConnect(*this);
        } catch (...) {
            db.close();
            m_lost = true;
            throw;
        }
    }
}

QStringList ConnectionSettings::hosts() const
{
    QStringList out;
    for (const QString &h : host.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!h.trimmed().isEmpty())
            out << h.trimmed();
    }
    if (out.isEmpty())
        out << host;
    return out;
}

QString DbSession::currentHost() const
{
    if (!m_settings)
        return {};
    const QStringList hosts = m_settings->hosts();
    return hosts.value(m_hostIndex);
}

void DbSession::keepAlive(int seconds)
{
    m_keepAlive.reset();
    if (seconds <= 0)
        return;
    m_keepAlive = std::make_unique<QTimer>();
    m_keepAlive->setInterval(seconds * 1000);
    QObject::connect(m_keepAlive.get(), &QTimer::timeout, [this, seconds] {
        if (!isOpen() || m_lost || m_idle.elapsed() < seconds * 1000)
            return;
        QSqlQuery ping(database());
        if (ping.exec(QStringLiteral("DO 1")))
            m_idle.start();
        else if (toDbError(ping.lastError()).isConnectionLost())
            m_lost = true; // the next action connects anew
    });
    m_keepAlive->start();
}

qint64 DbSession::connectionId()
{
    return scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
}

void DbSession::killQuery(const ConnectionSettings &settings, qint64 id)
{
    DbSession killer;
    killer.open(settings);
    killer.exec(QStringLiteral("KILL QUERY %1").arg(id));
}

void DbSession::reconnectIfLost()
{
    if (m_lost && m_settings)
        open(*m_settings);
}

void DbSession::close()
{
    if (QSqlDatabase::contains(m_name))
        database().close();
}

bool DbSession::isOpen() const
{
    return database().isOpen();
}

QSqlDatabase DbSession::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QSqlQuery DbSession::run(const QString &statement, bool forwardOnly, bool startsAction)
{
    reconnectIfLost();
    if (startsAction && m_idle.isValid() && m_idle.elapsed() > kIdleMs) {
        // A harmless statement finds a connection that died while the till stood
        // idle; the action then runs on a new one instead of failing.
        QSqlQuery probe(database());
        if (!probe.exec(QStringLiteral("DO 1")) &&
            toDbError(probe.lastError()).isConnectionLost()) {
            m_lost = true;
            reconnectIfLost();
        }
    }
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnly);
    const bool ok = q.exec(statement);
    m_idle.start();
    if (ok && m_statementRan) {
        try {
            m_statementRan(statement);
        } catch (const DbError &lost) {
            m_lost = lost.isConnectionLost();
            throw;
        }
    }
    if (ok)
        return q;
    const DbError error = toDbError(q.lastError(), statement);
    // The statement may have run before the connection went: it is never sent
    // again; the failure goes to the cashier and the next action connects anew.
    m_lost = error.isConnectionLost();
    throw error;
}

void DbSession::exec(const QString &statement, Trace trace)
{
    writeTrace(trace, statement);
    run(statement, true);
}

void DbSession::execAlone(const QString &statement, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        try {
            run(statement, true);
            return;
        } catch (const DbError &e) {
            if (e.code() != 1213 || attempt >= attempts)
                throw;
            pauseBeforeRetry(attempt);
        }
    }
}

void DbSession::pauseBeforeRetry(int attempt)
{
    QThread::msleep(QRandomGenerator::global()->bounded(2, 10) * attempt);
}

QSqlQuery DbSession::query(const QString &statement, Trace trace)
{
    writeTrace(trace, statement);
    return run(statement, true);
}

QVariant DbSession::scalar(const QString &statement)
{
    QSqlQuery q = run(statement, true);
    return q.next() ? q.value(0) : QVariant();
}

void DbSession::runScript(const QStringList &lines, Trace trace,
                          const std::function<void(const QString &statement)> &after)
{
    const QString script = lines.join(QLatin1Char('\n'));
    writeTrace(trace, script);
    const QStringList statements = sql::splitScript(script);
    for (qsizetype i = 0; i < statements.size(); ++i) {
        try {
            run(statements.at(i), true, i == 0);
            if (after)
                after(statements.at(i));
        } catch (const std::exception &) {
            // Never leave half a script pending: a later START TRANSACTION on this
            // connection would commit it.
            QSqlQuery rollback(database());
            rollback.exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

void DbSession::fillModel(QSqlQueryModel &model, const QString &statement)
{
    // Through run(), so that a lost connection is found and renewed first.
    model.setQuery(run(statement, false));
    if (model.lastError().isValid())
        throw toDbError(model.lastError(), statement);
}

void DbSession::inTransaction(const std::function<void()> &work, const QString &start)
{
    exec(start);
    try {
        work();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        rollbackAfterFailure();
        throw;
    }
}

void DbSession::undoneAfter(const std::function<void()> &work)
{
    exec(QStringLiteral("START TRANSACTION"));
    try {
        work();
    } catch (...) {
        rollbackAfterFailure();
        throw;
    }
    exec(QStringLiteral("ROLLBACK"));
}

void DbSession::rollbackAfterFailure()
{
    // The failure goes on, not a second one from a connection that is gone.
    try {
        exec(QStringLiteral("ROLLBACK"));
    } catch (const DbError &) {
    }
}

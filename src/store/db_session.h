#pragma once

#include "store/trace_file.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct ConnectionSettings
{
    QString host = QStringLiteral("localhost");
    int port = 3306;
    QString user = QStringLiteral("root");
    QString password;
    QString database = QStringLiteral("prodej");
    // `host` may name several servers, comma-separated: they are tried in order.
    QStringList hosts() const;
};

// The run's one connection to the shop's database. Statements of one session run
// on one server connection, so user variables (@CiUc ...) carry from statement to
// statement. Every failure throws DbError with the server's text and code. When the
// server goes away (restarted, network), the failing action reports it and the
// next one connects anew; no statement that may have run is sent twice.
class DbSession
{
public:
    DbSession();
    ~DbSession();
    DbSession(const DbSession &) = delete;
    DbSession &operator=(const DbSession &) = delete;

    // Connects; then runs the after-connect step, also on every reconnection. When
    // that step throws, the connection is closed again and the error goes on.
    // With several servers in `host`, the first that answers, starting with the
    // one of the last connection (or, when that was lost, the one after it).
    void open(const ConnectionSettings &settings);
    void close();
    // The server of the open connection, as given in the settings.
    QString currentHost() const;
    // What must hold for every connection of this session (a lock the run owns).
    void setAfterConnect(std::function<void(DbSession &)> step)
    {
        m_afterConnect = std::move(step);
    }
    // Every `seconds` of idleness a harmless statement keeps the connection (and
    // what it holds) alive; needs the thread's event loop. 0 stops it.
    void keepAlive(int seconds);
    bool isOpen() const;

    // Runs one statement. Its text goes to the trace file first.
    void exec(const QString &statement, Trace trace = Trace::None);
    // Runs one statement on its own, outside any transaction. Losing a deadlock (on
    // a cluster also: another node wrote the same row first) rolled it back whole,
    // so it runs again, up to `attempts` times in all.
    void execAlone(const QString &statement, int attempts = 8);
    // Before trying again what lost to another writer (attempt 1, 2, ...): a short
    // random pause, longer with each attempt, so that the two do not meet at once again.
    static void pauseBeforeRetry(int attempt);
    // Runs a query and returns it positioned before its first row.
    QSqlQuery query(const QString &statement, Trace trace = Trace::None);
    // The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString &statement);

    // Runs a script given as lines (a statement may span lines and ends with ";"),
    // statement by statement. The whole text goes to the trace file first. When a
    // statement fails, an open transaction is rolled back before the error goes on.
    // `after`, when given, is told each statement once it ran; what it throws stops
    // the script as a failed statement does (rolled back).
    void runScript(const QStringList &lines, Trace trace = Trace::None,
                   const std::function<void(const QString &statement)> &after = {});

    // Runs `work` in one transaction (begun with `start`): committed when it
    // returns, rolled back when it throws (the exception goes on).
    void inTransaction(const std::function<void()> &work,
                       const QString &start = QStringLiteral("START TRANSACTION"));
    // Runs `work` in one transaction that is always rolled back: to learn what
    // statements would do to the data without doing it.
    void undoneAfter(const std::function<void()> &work);

    // Fills a list's model with the rows of a query.
    void fillModel(QSqlQueryModel &model, const QString &statement);

    QSqlDatabase database() const;
    // What open() was given; empty before.
    std::optional<ConnectionSettings> settings() const { return m_settings; }
    // The server's number of this connection, as KILL takes it.
    qint64 connectionId();
    // For tests of lost answers: told each statement once the server ran it; what
    // it throws is that statement's failure, as if its answer never came.
    void setStatementRan(std::function<void(const QString &statement)> hook)
    {
        m_statementRan = std::move(hook);
    }
    // Stops the statement that connection `id` runs, from a connection of its own
    // (the session that runs it waits for its answer).
    static void killQuery(const ConnectionSettings &settings, qint64 id);

private:
    // `startsAction`: not within a script, so a connection found dead after a
    // pause may be replaced before the statement is sent.
    QSqlQuery run(const QString &statement, bool forwardOnly, bool startsAction = true);
    void reconnectIfLost();
    void rollbackAfterFailure();
    static QString hostAddress(const QString &host, int port);

    QString m_name;
    std::optional<ConnectionSettings> m_settings;
    bool m_lost = false;       // the connection went: the next statement opens a new one
    qsizetype m_hostIndex = 0; // of settings().hosts(): the server last connected to
    QElapsedTimer m_idle;      // since the last statement
    std::function<void(DbSession &)> m_afterConnect;
    std::function<void(const QString &)> m_statementRan;
    std::unique_ptr<QTimer> m_keepAlive;
};

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class DbSession;

// The line between a chain's branch server and its centre, as the till's server
// sees it. A branch's server has one replication connection, named "centre"; the
// centre has one per branch ("b777" ...). A server with none (a single shop, a
// cluster) is no part of a chain and has no line to show.
namespace line {

// One connection of SHOW ALL SLAVES STATUS.
struct Connection
{
    QString name;
    QString io;  // Slave_IO_Running: Yes, Connecting, No
    QString sql; // Slave_SQL_Running: Yes, No
    int ioErrno = 0;
    QString ioError;
    int sqlErrno = 0;
    QString sqlError;
    qint64 secondsBehind = -1; // -1: unknown (not connected)
};

// What a branch's server knows of its own transactions at the centre: how many the
// centre has not confirmed (its table centrala_prijem), and when it last confirmed
// more. `known` is false when the table is not there (no chain set up yet).
struct Upstream
{
    bool known = false;
    qint64 pending = 0;
    QDateTime confirmedAt;
};

struct State
{
    enum Level { Fine, Amber, Red };
    bool chain = false; // the server replicates: there is a line to show
    Level level = Fine;
    QString text;    // one line for the sale screen and the close
    QString details; // every connection with its server's own words, for a tooltip
};

// Pure: the line's state from what the server said, at `now`.
State stateOf(const QList<Connection> &connections, const Upstream &upstream, const QDateTime &now);

// Asks the server. Without the right to see the connections (REPLICA MONITOR),
// or with none, the state is "no chain".
State read(DbSession &session);

} // namespace line

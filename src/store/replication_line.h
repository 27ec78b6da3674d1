#pragma once

#include <QDate>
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

// A day on which the centre's copy of a branch differs from what the branch's
// server holds (the chain's comparison, kontrola_pobocek).
struct Gap
{
    QString branch;
    QDate day;
    QString missing;    // running numbers of the receipts the centre lacks, "14, 15"
    QString difference; // what differs, in the comparison's Czech: "účtenek 3 z 4"
};

// What a branch's server knows of its own data at the centre, all of it on the
// branch's own clock: the branch writes its clock once every half minute, and the
// centre echoes the latest it has applied (everything the branch wrote before it
// is at the centre then). `known` is false without the chain's tables.
struct Upstream
{
    bool known = false;
    qint64 pending = 0;       // own transactions the centre has not confirmed
    QDateTime now;            // the branch server's clock
    QDateTime beatsSince;     // its first heartbeat; invalid: none yet
    QDateTime lastBeat;       // its latest heartbeat
    QDateTime centreHas;      // the latest heartbeat the centre has applied
    qint64 binlogSeconds = 0; // how long the branch's server keeps its binary logs
};

struct State
{
    enum Level { Fine, Amber, Red };
    bool chain = false; // the server replicates: there is a line to show
    Level level = Fine;
    QString text;    // one line for the sale screen and the close
    QString details; // every connection with its server's own words, for a tooltip
};

// Pure: the line's state from what the server said. `gaps` are the differing days
// of this branch (at a branch) or of every branch (at the centre).
State stateOf(const QList<Connection> &connections, const Upstream &upstream,
              const QList<Gap> &gaps = {});

// Asks the server. Without the right to see the connections (REPLICA MONITOR),
// or with none, the state is "no chain".
State read(DbSession &session);

} // namespace line

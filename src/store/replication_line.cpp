#include "store/replication_line.h"

#include "store/db_error.h"
#include "store/db_session.h"
#include "text/text_utils.h"

#include <QSqlRecord>
#include <QStringList>

namespace line {

namespace {

// Connected, and the centre has had nothing new of the branch for this long: its
// connection to this branch is not applying (stopped, or reading another domain).
constexpr qint64 kUnconfirmedRedSeconds = 10 * 60;
// The heartbeat is written every half minute: older than this, it has stopped.
constexpr qint64 kBeatStoppedSeconds = 3 * 60;
// The centre's changes reach the branch later than this: worth telling.
constexpr qint64 kBehindAmberSeconds = 120;
constexpr qint64 kPendingAmberSeconds = 2 * 60;

constexpr int kAccessDenied = 1227; // ER_SPECIFIC_ACCESS_DENIED_ERROR

const QString kCentre = QStringLiteral("centre");

// "10:32" today, "13. 12. 10:32" on another day.
QString when(const QDateTime &at, const QDateTime &now)
{
    if (!at.isValid())
        return {};
    return at.date() == now.date() ? at.toString(QStringLiteral("H:mm"))
                                   : at.toString(QStringLiteral("d. M. H:mm"));
}

// How old the centre's copy of the branch is, on the branch's clock: since the
// heartbeat it has, or, when it has none, since the branch's first one.
qint64 centreAge(const Upstream &up)
{
    const QDateTime since = up.centreHas.isValid() ? up.centreHas : up.beatsSince;
    return since.isValid() && up.now.isValid() ? std::max<qint64>(0, since.secsTo(up.now)) : 0;
}

// "čeká 153 změn od 10:32", "čekají 2 změny od 10:32"
QString waiting(const Upstream &up)
{
    if (!up.known || up.pending <= 0)
        return {};
    QString text = up.pending == 1                      ? QStringLiteral("čeká %1 změna")
                   : up.pending >= 2 && up.pending <= 4 ? QStringLiteral("čekají %1 změny")
                                                        : QStringLiteral("čeká %1 změn");
    text = text.arg(up.pending);
    if (up.centreHas.isValid())
        text += QStringLiteral(" od %1").arg(when(up.centreHas, up.now));
    return text;
}

// "15. 12. chybí účtenky 14, 15; 16. 12. událostí 3 z 5"
QString gapsText(const QList<Gap> &gaps, bool withBranch)
{
    QStringList days;
    for (const Gap &g : gaps) {
        QString day = g.day.toString(QStringLiteral("d. M."));
        if (withBranch)
            day = g.branch + QLatin1Char(' ') + day;
        days << day + QLatin1Char(' ') +
                    (g.missing.isEmpty() ? g.difference
                                         : QStringLiteral("chybí účtenky %1").arg(g.missing));
        if (days.size() == 3 && gaps.size() > 3) {
            days << QStringLiteral("a další dny (%1)").arg(gaps.size() - 3);
            break;
        }
    }
    return days.join(QStringLiteral("; "));
}

// A branch's server has its connection to the centre; the centre has those to
// its branches.
const Connection *toCentre(const QList<Connection> &connections)
{
    const auto c = std::find_if(connections.begin(), connections.end(),
                                [](const Connection &c) { return c.name == kCentre; });
    return c != connections.end() ? &*c : nullptr;
}

QString detailOf(const Connection &c)
{
    QString text = QStringLiteral("%1: příjem %2, zápis %3").arg(c.name, c.io, c.sql);
    if (c.secondsBehind >= 0)
        text += QStringLiteral(", zpoždění %1 s").arg(c.secondsBehind);
    if (c.sqlErrno)
        text += QStringLiteral("\nchyba zápisu %1: %2").arg(c.sqlErrno).arg(c.sqlError);
    if (c.ioErrno)
        text += QStringLiteral("\nchyba spojení %1: %2").arg(c.ioErrno).arg(c.ioError);
    return text;
}

// A connection's failure that is the line (the other side unreachable), not a
// refusal: it mends itself when the line is back.
bool isLineFailure(int errorNumber)
{
    switch (errorNumber) {
    case 1158: // network read error
    case 1159: // network read timeout
    case 1160: // network write error
    case 1161: // network write timeout
    case 2002: // no local socket
    case 2003: // cannot connect
    case 2005: // unknown host
    case 2006: // server gone away
    case 2013: // connection lost
        return true;
    default:
        return false;
    }
}

// A refusal: the connection stopped on an error that does not mend by itself
// (a change it cannot apply, a refused login or position). An error of an IO
// thread that runs again is past.
bool refused(const Connection &c)
{
    return c.sqlErrno != 0 ||
           (c.io != QLatin1String("Yes") && c.ioErrno != 0 && !isLineFailure(c.ioErrno));
}

QString refusal(const Connection &c)
{
    if (c.sqlErrno)
        return QStringLiteral("replikace zastavena (chyba %1)").arg(c.sqlErrno);
    return QStringLiteral("spojení odmítnuto (chyba %1)").arg(c.ioErrno);
}

// Stopped by hand (STOP SLAVE), no error.
bool stoppedByHand(const Connection &c)
{
    return (c.io == QLatin1String("No") && c.ioErrno == 0) || c.sql != QLatin1String("Yes");
}

State branchState(const Connection &c, const Upstream &up, const QList<Gap> &gaps)
{
    State s;
    s.chain = true;
    const QString wait = waiting(up);
    const qint64 age = centreAge(up);
    const bool beats = up.known && up.beatsSince.isValid();
    if (refused(c)) {
        s.level = State::Red;
        s.text = QStringLiteral("Centrála: ") + refusal(c) +
                 QStringLiteral(", prodává se dál – volejte technika");
    } else if (!gaps.isEmpty()) {
        s.level = State::Red;
        s.text = QStringLiteral("Centrála nemá vše z pobočky: ") + gapsText(gaps, false) +
                 QStringLiteral(" – volejte technika");
    } else if (up.known &&
               (!up.lastBeat.isValid() || up.lastBeat.secsTo(up.now) >= kBeatStoppedSeconds)) {
        // Without its heartbeat the branch cannot tell what the centre has.
        s.level = State::Red;
        s.text = QStringLiteral("Server pobočky nezapisuje stav pro centrálu (plánovač událostí) "
                                "– volejte technika");
    } else if (beats && up.binlogSeconds > 0 && age >= up.binlogSeconds / 2) {
        // The branch keeps its binary logs for so long: what the centre lacks must
        // reach it before they go.
        s.level = State::Red;
        s.text = QStringLiteral("Centrála nemá data pobočky od %1, server je drží jen %2 – "
                                "volejte technika")
                     .arg(when(up.centreHas.isValid() ? up.centreHas : up.beatsSince, up.now),
                          text::readableAge(up.binlogSeconds / 60));
    } else if (stoppedByHand(c) || c.io != QLatin1String("Yes")) {
        s.level = State::Amber;
        s.text = (stoppedByHand(c) ? QStringLiteral("Centrála: spojení vypnuto")
                                   : QStringLiteral("Centrála nedostupná")) +
                 QStringLiteral(", prodává se dál");
        if (!wait.isEmpty())
            s.text += QStringLiteral("; ") + wait;
    } else if (beats && age >= kUnconfirmedRedSeconds) {
        s.level = State::Red;
        s.text = QStringLiteral("Centrála nepřijímá data pobočky") +
                 (wait.isEmpty() ? QString() : QStringLiteral(": ") + wait) +
                 QStringLiteral(" – volejte technika");
    } else if (!wait.isEmpty() && age >= kPendingAmberSeconds) {
        s.level = State::Amber;
        s.text = QStringLiteral("Centrála: spojeno, předává se; ") + wait;
    } else if (c.secondsBehind >= kBehindAmberSeconds) {
        s.level = State::Amber;
        s.text = QStringLiteral("Centrála: spojeno, změny z centrály se zpožďují o %1")
                     .arg(text::readableAge(c.secondsBehind / 60));
    } else {
        // All delivered only once the centre has confirmed the branch at all.
        const bool delivered = up.known && up.pending <= 0 && (!beats || up.centreHas.isValid());
        s.text = delivered ? QStringLiteral("Centrála: spojeno, vše předáno")
                           : QStringLiteral("Centrála: spojeno, předává se");
    }
    return s;
}

State centreState(const QList<Connection> &connections, const QList<Gap> &gaps)
{
    State s;
    s.chain = true;
    QStringList problems;
    for (const Connection &c : connections) {
        const QString branch = c.name.startsWith(QLatin1Char('b')) ? c.name.mid(1) : c.name;
        if (refused(c)) {
            s.level = State::Red;
            problems << QStringLiteral("%1 %2").arg(branch, refusal(c));
        } else if (stoppedByHand(c)) {
            s.level = std::max(s.level, State::Amber);
            problems << QStringLiteral("%1 vypnuta").arg(branch);
        } else if (c.io != QLatin1String("Yes")) {
            s.level = std::max(s.level, State::Amber);
            problems << QStringLiteral("%1 nedostupná").arg(branch);
        }
    }
    if (!gaps.isEmpty()) {
        s.level = State::Red;
        problems << gapsText(gaps, true) + QStringLiteral(" – volejte technika");
    }
    s.text =
        QStringLiteral("Pobočky: ") +
        (problems.isEmpty() ? QStringLiteral("vše spojeno") : problems.join(QStringLiteral("; ")));
    return s;
}

// The days on which the centre's copy differs: this branch's at a branch's server
// (its domain), every branch's at the centre.
QList<Gap> readGaps(DbSession &session, bool ownOnly)
{
    QList<Gap> gaps;
    QSqlQuery q = session.query(
        QStringLiteral("SELECT stredisko, den, chybi, rozdil FROM kontrola_pobocek WHERE shoda = "
                       "'N'%1 ORDER BY den, stredisko")
            .arg(ownOnly ? QStringLiteral(" AND domena = @@gtid_domain_id") : QString()));
    while (q.next())
        gaps.append({q.value(0).toString(), q.value(1).toDate(), q.value(2).toString(),
                     q.value(3).toString()});
    return gaps;
}

// The branch's own data at the centre, as far as the branch's server can tell.
Upstream readUpstream(DbSession &session)
{
    Upstream up;
    QSqlQuery own = session.query(QStringLiteral(R"(
        SELECT @@gtid_domain_id, @@gtid_binlog_pos, p.seq, p.pobocka_cas, t.od, t.cas, NOW(6),
               @@binlog_expire_logs_seconds
        FROM (SELECT 1) x
        LEFT JOIN centrala_prijem p ON p.domena = @@gtid_domain_id
        LEFT JOIN pobocka_tep t ON t.domena = @@gtid_domain_id)"));
    if (!own.next())
        return up;
    const QString domain = own.value(0).toString() + QLatin1Char('-');
    qint64 written = 0;
    for (const QString &gtid : own.value(1).toString().split(QLatin1Char(',')))
        if (gtid.trimmed().startsWith(domain))
            written = gtid.section(QLatin1Char('-'), 2).toLongLong();
    up.known = true;
    up.pending = written - own.value(2).toLongLong();
    up.centreHas = own.value(3).toDateTime();
    up.beatsSince = own.value(4).toDateTime();
    up.lastBeat = own.value(5).toDateTime();
    up.now = own.value(6).toDateTime();
    up.binlogSeconds = own.value(7).toLongLong();
    return up;
}

} // namespace

State stateOf(const QList<Connection> &connections, const Upstream &upstream,
              const QList<Gap> &gaps)
{
    State s;
    if (connections.isEmpty())
        return s;
    const Connection *centre = toCentre(connections);
    s = centre ? branchState(*centre, upstream, gaps) : centreState(connections, gaps);
    QStringList details;
    for (const Connection &c : connections)
        details << detailOf(c);
    for (const Gap &g : gaps)
        details << QStringLiteral("%1 %2: %3%4")
                       .arg(g.branch, g.day.toString(QStringLiteral("d. M. yyyy")), g.difference,
                            g.missing.isEmpty() ? QString()
                                                : QStringLiteral(", chybí č. ") + g.missing);
    s.details = details.join(QLatin1Char('\n'));
    return s;
}

State read(DbSession &session)
{
    QList<Connection> connections;
    try {
        QSqlQuery q = session.query(QStringLiteral("SHOW ALL SLAVES STATUS"));
        const QSqlRecord r = q.record();
        const auto column = [&q, &r](const char *name) {
            return q.value(r.indexOf(QLatin1String(name)));
        };
        while (q.next()) {
            Connection c;
            c.name = column("Connection_name").toString();
            c.io = column("Slave_IO_Running").toString();
            c.sql = column("Slave_SQL_Running").toString();
            c.ioErrno = column("Last_IO_Errno").toInt();
            c.ioError = column("Last_IO_Error").toString();
            c.sqlErrno = column("Last_SQL_Errno").toInt();
            c.sqlError = column("Last_SQL_Error").toString();
            const QVariant behind = column("Seconds_Behind_Master");
            c.secondsBehind = behind.isNull() ? -1 : behind.toLongLong();
            connections << c;
        }
    } catch (const DbError &e) {
        // Without the right to see them there is no line to show; a server that
        // does not answer is told by the statement that needs it.
        if (e.code() == kAccessDenied)
            return {};
        throw;
    }
    if (connections.isEmpty())
        return {};
    const bool atBranch = toCentre(connections) != nullptr;
    Upstream up;
    QList<Gap> gaps;
    try {
        if (atBranch)
            up = readUpstream(session);
        gaps = readGaps(session, atBranch);
    } catch (const DbError &e) {
        // A chain set up before its comparison: the line's own state only.
        if (!e.isMissingTableOrColumn())
            throw;
    }
    return stateOf(connections, up, gaps);
}

} // namespace line

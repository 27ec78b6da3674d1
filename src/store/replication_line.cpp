#include "store/replication_line.h"

#include "store/db_error.h"
#include "store/db_session.h"
#include "text/text_utils.h"

#include <QSqlRecord>
#include <QStringList>

namespace line {

namespace {

// The centre has confirmed nothing new for this long while connected: its
// connection to this branch is not applying (stopped at the centre).
constexpr qint64 kUnconfirmedRedMinutes = 10;
// The centre's changes reach the branch later than this: worth telling.
constexpr qint64 kBehindAmberSeconds = 120;
constexpr qint64 kPendingAmberMinutes = 2;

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

qint64 minutesSince(const QDateTime &at, const QDateTime &now)
{
    return at.isValid() ? std::max<qint64>(0, at.secsTo(now) / 60) : 0;
}

// "čeká 153 změn od 10:32", "čekají 2 změny od 10:32"
QString waiting(const Upstream &up, const QDateTime &now)
{
    if (!up.known || up.pending <= 0)
        return {};
    QString text = up.pending == 1                      ? QStringLiteral("čeká %1 změna")
                   : up.pending >= 2 && up.pending <= 4 ? QStringLiteral("čekají %1 změny")
                                                        : QStringLiteral("čeká %1 změn");
    text = text.arg(up.pending);
    if (up.confirmedAt.isValid())
        text += QStringLiteral(" od %1").arg(when(up.confirmedAt, now));
    return text;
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

State branchState(const Connection &c, const Upstream &up, const QDateTime &now)
{
    State s;
    s.chain = true;
    const QString wait = waiting(up, now);
    if (refused(c)) {
        s.level = State::Red;
        s.text = QStringLiteral("Centrála: ") + refusal(c) +
                 QStringLiteral(", prodává se dál – volejte technika");
    } else if (stoppedByHand(c) || c.io != QLatin1String("Yes")) {
        s.level = State::Amber;
        s.text = (stoppedByHand(c) ? QStringLiteral("Centrála: spojení vypnuto")
                                   : QStringLiteral("Centrála nedostupná")) +
                 QStringLiteral(", prodává se dál");
        if (!wait.isEmpty())
            s.text += QStringLiteral("; ") + wait;
    } else if (!wait.isEmpty() && minutesSince(up.confirmedAt, now) >= kUnconfirmedRedMinutes) {
        s.level = State::Red;
        s.text = QStringLiteral("Centrála nepřijímá data pobočky: ") + wait +
                 QStringLiteral(" – volejte technika");
    } else if (!wait.isEmpty() && minutesSince(up.confirmedAt, now) >= kPendingAmberMinutes) {
        s.level = State::Amber;
        s.text = QStringLiteral("Centrála: spojeno, předává se; ") + wait;
    } else if (c.secondsBehind >= kBehindAmberSeconds) {
        s.level = State::Amber;
        s.text = QStringLiteral("Centrála: spojeno, změny z centrály se zpožďují o %1")
                     .arg(text::readableAge(c.secondsBehind / 60));
    } else {
        s.text = up.known && up.pending > 0 ? QStringLiteral("Centrála: spojeno, předává se")
                                            : QStringLiteral("Centrála: spojeno, vše předáno");
    }
    return s;
}

State centreState(const QList<Connection> &connections)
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
    s.text =
        QStringLiteral("Pobočky: ") +
        (problems.isEmpty() ? QStringLiteral("vše spojeno") : problems.join(QStringLiteral("; ")));
    return s;
}

} // namespace

State stateOf(const QList<Connection> &connections, const Upstream &upstream, const QDateTime &now)
{
    State s;
    if (connections.isEmpty())
        return s;
    const Connection *centre = toCentre(connections);
    s = centre ? branchState(*centre, upstream, now) : centreState(connections);
    QStringList details;
    for (const Connection &c : connections)
        details << detailOf(c);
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
    // How far the centre has this branch's transactions: asked at a branch only.
    Upstream up;
    if (toCentre(connections)) {
        try {
            QSqlQuery own = session.query(
                QStringLiteral("SELECT @@gtid_domain_id, @@gtid_binlog_pos, p.seq, p.zmeneno "
                               "FROM (SELECT 1) x LEFT JOIN centrala_prijem p ON p.domena = "
                               "@@gtid_domain_id"));
            if (own.next()) {
                const QString domain = own.value(0).toString() + QLatin1Char('-');
                qint64 written = 0;
                for (const QString &gtid : own.value(1).toString().split(QLatin1Char(',')))
                    if (gtid.trimmed().startsWith(domain))
                        written = gtid.section(QLatin1Char('-'), 2).toLongLong();
                up.known = true;
                up.pending = written - own.value(2).toLongLong();
                up.confirmedAt = own.value(3).toDateTime();
            }
        } catch (const DbError &) {
            // No table of the centre's confirmations: the line's own state only.
        }
    }
    return stateOf(connections, up, QDateTime::currentDateTime());
}

} // namespace line

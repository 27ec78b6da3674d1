/*
 * Works out and records what each open order of a workstation owes its kitchen and bar printers.
 * TicketRouting maps product groups to print queues from the ini file. pending compares the work
 * receipt tmp<CisloPC>uct with `bony`, which holds what the printers already have of each order
 * item, and groups the differences into one Ticket per queue. send hands those tickets to a
 * TicketPrinter and records each printed one in `bony` in its own transaction, so a ticket that
 * failed stays owed. moveStatements and forgetOrderStatement return statements for other
 * transactions to run, and the rest lays tickets out from a report template and prints them
 * through CUPS.
 */
#include "tables/kitchen_tickets.h"

#include "print/cups_print.h"
#include "print/report.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "tables/table_sale.h"
#include "text/ini_file.h"

#include <QDateTime>

#include <cmath>

namespace {

const QString kSection = QStringLiteral("Bony");
const QString kOther = QStringLiteral("ostatni");

// Quantities compared as thousandths, as the column holds them.
qint64 thousandths(double quantity)
{
    // Rounding to the nearest thousandth hides floating-point noise: 0.1 + 0.2 and 0.3 both give
    // 300, so their difference is 0 and no ticket item.
    return std::llround(quantity * 1000);
}

QString itemKey(const QString &jkpov, const QString &nazev)
{
    // The newline keeps ("ab", "c") and ("a", "bc") apart, as long as no jkpov holds a newline.
    return jkpov + QLatin1Char('\n') + nazev;
}

} // namespace

TicketRouting TicketRouting::load(const QString &iniPath)
{
    const IniFile ini = IniFile::load(iniPath);
    TicketRouting routing;
    // Each key of the section is either the other-groups key or a group name with its queue.
    for (const QString &key : ini.keys(kSection)) {
        const QString queue = ini.value(kSection, key);
        // A key with an empty value counts as absent, so its group falls to otherQueue.
        if (queue.isEmpty())
            continue;
        if (key == kOther)
            routing.otherQueue = queue;
        else
            routing.groupQueues.insert(key, queue);
    }
    return routing;
}

QString TicketRouting::queueFor(const QString &group) const
{
    // The group is trimmed and lower-cased to match the stored keys, so " Napoje " finds "napoje".
    // An unknown or empty group gets otherQueue, which is empty when no other-groups key was set,
    // and then nothing is printed for it.
    return groupQueues.value(group.trimmed().toLower(), otherQueue);
}

KitchenTickets::KitchenTickets(DbSession &session, QString cisloPC, QString stredisko,
                               TicketRouting routing)
    : m_session(session), m_cisloPC(std::move(cisloPC)), m_stredisko(std::move(stredisko)),
      m_routing(std::move(routing))
{}

QList<Ticket> KitchenTickets::pending(const QString &stul)
{
    // Without any routing, or for the refund order, nothing is owed.
    if (!m_routing.enabled() || stul == TableSale::kStornoOrder)
        return {};
    const QString uct = QStringLiteral("tmp") + m_cisloPC + QStringLiteral("uct");
    const QString order = sql::quote(stul);
    const QString pc = sql::quote(m_cisloPC);
    // The fragment ends with "s.jkpov = " and each branch of the query completes it with its own
    // column, k.jkpov or b.jkpov.
    const QString product = QStringLiteral(" LEFT JOIN seznam s ON s.stredisko = ") +
                            sql::quote(m_stredisko) + QStringLiteral(" AND s.jkpov = ");
    // The order's items with what the printers have of them, then the items the
    // printers have that the order no longer holds.
    QSqlQuery q = m_session.query(
        QStringLiteral("SELECT k.jkpov, k.nazev, k.popis, k.mnoz, IFNULL(b.mnoz, 0), "
                       "IFNULL(s.skupina, '') FROM (SELECT IFNULL(jkpov, '') AS jkpov, "
                       "IFNULL(nazev, '') AS nazev, IFNULL(MAX(popis), '') AS popis, "
                       "IFNULL(SUM(mnoz), 0) AS mnoz FROM ") +
        uct + QStringLiteral(" WHERE stul = ") + order +
        QStringLiteral(" GROUP BY 1, 2) k LEFT JOIN bony b ON b.cislopc = ") + pc +
        QStringLiteral(" AND b.stul = ") + order +
        QStringLiteral(" AND b.jkpov = k.jkpov AND b.nazev = k.nazev") + product +
        QStringLiteral("k.jkpov UNION ALL SELECT b.jkpov, b.nazev, '', 0, b.mnoz, "
                       "IFNULL(s.skupina, '') FROM bony b") +
        product + QStringLiteral("b.jkpov WHERE b.cislopc = ") + pc +
        QStringLiteral(" AND b.stul = ") + order +
        QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + uct +
        QStringLiteral(" u WHERE u.stul = b.stul AND IFNULL(u.jkpov, '') = b.jkpov AND "
                       "IFNULL(u.nazev, '') = b.nazev)"));
    QList<Ticket> tickets;
    while (q.next()) {
        // 0 for rows from the second branch: items the printers have but the order has dropped.
        const double now = q.value(3).toDouble();
        // The change is the order minus the printers' quantity. An order of 3 against 1 printed
        // gives 2000, a ticket item of 2. An order of 0 against 2 printed gives -2000, a STORNO of
        // 2.
        const qint64 change = thousandths(now) - thousandths(q.value(4).toDouble());
        const QString queue = m_routing.queueFor(q.value(5).toString());
        // Unchanged items, and items whose group prints nowhere, stay off every ticket.
        if (change == 0 || queue.isEmpty())
            continue;
        // One ticket per queue, in the order each queue is first met.
        auto ticket = std::find_if(tickets.begin(), tickets.end(),
                                   [&](const Ticket &t) { return t.queue == queue; });
        if (ticket == tickets.end()) {
            tickets.append(Ticket{queue, stul, {}});
            // The iterator is taken after the append, because appending may reallocate the list.
            ticket = std::prev(tickets.end());
        }
        // The ticket shows the size of the change, with storno set when it is negative.
        // orderQuantity keeps the order's total for send to record.
        ticket->items.append(TicketItem{q.value(0).toString(), q.value(1).toString(),
                                        q.value(2).toString(), std::abs(change) / 1000.0,
                                        change < 0, now});
    }
    return tickets;
}

QStringList KitchenTickets::send(const QString &stul, const TicketPrinter &print)
{
    QStringList failures;
    const QList<Ticket> tickets = pending(stul);
    if (tickets.isEmpty())
        return failures;
    // One call for all tickets. problems.value(i) reads an empty string for an index past the
    // list's end, and that ticket then counts as printed.
    const QStringList problems = print(tickets);
    for (qsizetype i = 0; i < tickets.size(); ++i) {
        const Ticket &ticket = tickets.at(i);
        if (const QString problem = problems.value(i); !problem.isEmpty()) {
            failures << QStringLiteral("%1: %2").arg(ticket.queue, problem);
            continue;
        }
        // Printed: the printer has what the order holds now.
        QStringList script{QStringLiteral("START TRANSACTION;")};
        const QString where = QStringLiteral(" WHERE cislopc = ") + sql::quote(m_cisloPC) +
                              QStringLiteral(" AND stul = ") + sql::quote(stul);
        // The order's full quantity is written, not the change, so running the script again leaves
        // the same row.
        for (const TicketItem &item : ticket.items) {
            script << QStringLiteral("INSERT INTO bony (cislopc, stul, jkpov, nazev, mnoz) "
                                     "VALUES (") +
                          QStringList{sql::quote(m_cisloPC), sql::quote(stul),
                                      sql::quote(item.jkpov), sql::quote(item.nazev),
                                      sql::number(item.orderQuantity)}
                              .join(QLatin1Char(',')) +
                          QStringLiteral(") ON DUPLICATE KEY UPDATE mnoz = VALUES(mnoz);");
        }
        // Rows left at 0 are removed from the whole order, for example an item whose last piece
        // went as STORNO.
        script << QStringLiteral("DELETE FROM bony") + where + QStringLiteral(" AND mnoz = 0;")
               << QStringLiteral("commit;");
        // Each printed ticket commits alone, so a later failure leaves the earlier records in
        // place.
        m_session.runScript(script);
    }
    return failures;
}

QString KitchenTickets::forgetOrderStatement(const QString &cisloPC, const QString &stul)
{
    // No semicolon, so the caller can fit the statement into its own commit.
    return QStringLiteral("DELETE FROM bony WHERE cislopc = ") + sql::quote(cisloPC) +
           QStringLiteral(" AND stul = ") + sql::quote(stul);
}

QStringList KitchenTickets::moveStatements(DbSession &session, const QString &cisloPC,
                                           const QString &source, const QString &target,
                                           const QList<TicketItem> &moved)
{
    // The source's `bony` quantities are read first, keyed by jkpov and nazev.
    QHash<QString, double> atSource;
    QSqlQuery q =
        session.query(QStringLiteral("SELECT jkpov, nazev, mnoz FROM bony WHERE "
                                     "cislopc = ") +
                      sql::quote(cisloPC) + QStringLiteral(" AND stul = ") + sql::quote(source));
    while (q.next())
        atSource.insert(itemKey(q.value(0).toString(), q.value(1).toString()),
                        q.value(2).toDouble());
    QStringList statements;
    for (const TicketItem &item : moved) {
        // The moved part takes what was sent first: what stays was not.
        const double sent = atSource.value(itemKey(item.jkpov, item.nazev));
        // Example: 3 moved with 2 printed moves 2, which the source then holds at 0 and loses. 1
        // moved with 2 printed moves 1, and the source keeps 1.
        const QString part = sql::number(std::min(item.quantity, sent));
        // Items never printed read 0 from the hash, and negative moved quantities give a negative
        // part; both are skipped.
        if (thousandths(std::min(item.quantity, sent)) <= 0)
            continue;
        const QString key = QStringLiteral(" AND jkpov = ") + sql::quote(item.jkpov) +
                            QStringLiteral(" AND nazev = ") + sql::quote(item.nazev);
        // The target adds the part to whatever its printers already have of the item. These
        // statements carry no semicolons; TableMove::ticketLines adds them.
        statements << QStringLiteral("INSERT INTO bony (cislopc, stul, jkpov, nazev, mnoz) "
                                     "VALUES (") +
                          QStringList{sql::quote(cisloPC), sql::quote(target),
                                      sql::quote(item.jkpov), sql::quote(item.nazev), part}
                              .join(QLatin1Char(',')) +
                          QStringLiteral(") ON DUPLICATE KEY UPDATE mnoz = mnoz + ") + part
                   << QStringLiteral("UPDATE bony SET mnoz = mnoz - ") + part +
                          QStringLiteral(" WHERE cislopc = ") + sql::quote(cisloPC) +
                          QStringLiteral(" AND stul = ") + sql::quote(source) + key;
    }
    // The cleanup is added only when something moved.
    if (!statements.isEmpty())
        statements << QStringLiteral("DELETE FROM bony WHERE cislopc = ") + sql::quote(cisloPC) +
                          QStringLiteral(" AND stul = ") + sql::quote(source) +
                          QStringLiteral(" AND mnoz = 0");
    return statements;
}

QList<QSqlRecord> ticketRows(const Ticket &ticket)
{
    QList<QSqlRecord> rows;
    for (const TicketItem &item : ticket.items) {
        QSqlRecord r;
        // mnoz is the ticket's change, not the order's total.
        appendField(r, QStringLiteral("mnoz"), item.quantity);
        appendField(r, QStringLiteral("nazev"), item.nazev);
        appendField(r, QStringLiteral("popis"), item.popis);
        appendField(r, QStringLiteral("storno"), item.storno ? 1 : 0);
        rows << r;
    }
    return rows;
}

QMap<QString, QVariant> ticketVariables(const Ticket &ticket, const QString &cisloPC)
{
    // The time is written in the pattern d.M.yyyy H:mm, with no leading zeros on day, month or
    // hour.
    return {{QStringLiteral("stul"), ticket.stul},
            {QStringLiteral("cas"),
             QDateTime::currentDateTime().toString(QStringLiteral("d.M.yyyy H:mm"))},
            {QStringLiteral("pracoviste"), cisloPC},
            {QStringLiteral("tiskarna"), ticket.queue}};
}

QString setTicketReport(Report &report, const Ticket &ticket, const QString &cisloPC,
                        const QString &templateFolder)
{
    // Without the template the problem is returned, so send keeps the ticket owed.
    if (!report.loadFromFile(templateFolder + QStringLiteral("/bon.fr3")))
        return QStringLiteral("chybí šablona bon.fr3");
    report.setData(ticketRows(ticket));
    const QMap<QString, QVariant> variables = ticketVariables(ticket, cisloPC);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        report.setVariable(it.key(), it.value());
    // Empty once prepared, otherwise the report's own error text.
    return report.prepare() ? QString() : report.error();
}

TicketPrinter eachTicket(const std::function<QString(const Ticket &)> &print)
{
    // print is captured by copy, so the returned printer does not depend on the argument's
    // lifetime.
    return [print](const QList<Ticket> &tickets) {
        QStringList problems;
        for (const Ticket &ticket : tickets)
            problems << print(ticket);
        return problems;
    };
}

// A refused ticket's way: CUPS refuses or the printer does not take the job
// (print/cups_print, followJobs, gives the problem in Czech); the problems come
// back to TableSale::sendTickets, which keeps the refused items' `bony` rows
// owed; the waiter reads them in tables/ui/table_sale_window (sendTickets,
// beforePayment).
TicketPrinter cupsTicketPrinter(const QString &templateFolder, const QString &cisloPC)
{
    return [templateFolder, cisloPC](const QList<Ticket> &tickets) {
        QList<CupsJob> jobs;
        for (const Ticket &ticket : tickets) {
            Report report;
            const QString problem = setTicketReport(report, ticket, cisloPC, templateFolder);
            // A ticket whose report could not be prepared is not submitted; it enters the list as
            // a job already carrying its problem, which keeps the jobs aligned with the tickets.
            jobs << (problem.isEmpty() ? submitReport(report, ticket.queue)
                                       : CupsJob{ticket.queue, 0, false, problem});
        }
        // All jobs are followed together for printWaitMs(), and their problems are read afterwards
        // in ticket order.
        followJobs(jobs, printWaitMs());
        QStringList problems;
        for (const CupsJob &job : jobs)
            problems << job.problem;
        return problems;
    };
}

#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class DbSession;
class Report;

// Which product groups (`seznam.skupina`) print their order tickets where: the
// section [Bony] of prodej.ini, a CUPS queue per group and "Ostatni" for the rest.
// Nothing configured: no tickets.
struct TicketRouting
{
    QString otherQueue;                  // "Ostatni": groups not named
    QHash<QString, QString> groupQueues; // group in lower case -> queue

    static TicketRouting load(const QString &iniPath);
    bool enabled() const { return !otherQueue.isEmpty() || !groupQueues.isEmpty(); }
    // The queue of a group; empty when it prints nowhere.
    QString queueFor(const QString &group) const;
};

// One item of a ticket: added since the last ticket, or STORNO for what went.
struct TicketItem
{
    QString jkpov;
    QString nazev;
    QString popis;
    double quantity = 0;
    bool storno = false;
    double orderQuantity = 0; // what the order holds now
};

// What one printer gets for one order.
struct Ticket
{
    QString queue;
    QString stul;
    QList<TicketItem> items;
};

// Prints tickets, all at once (each printer's wait runs alongside the others');
// returns one problem per ticket, in their order, empty for a ticket printed.
using TicketPrinter = std::function<QStringList(const QList<Ticket> &)>;
// A printer of one ticket at a time, returning its problem or empty.
TicketPrinter eachTicket(const std::function<QString(const Ticket &)> &print);
// The tickets laid out from `bon.fr3` in `templateFolder` and printed as CUPS jobs
// on their queues, followed for printWaitMs() together: a ticket counts as
// printed only when its printer took all of it.
TicketPrinter cupsTicketPrinter(const QString &templateFolder, const QString &cisloPC);

// Order tickets of a workstation's open orders. What the printers have of each
// order lives in `bony`, so that each item reaches its printer once, also across
// a restart; paying an order forgets it (in the commit's transaction), a move
// takes it along (in the move's transaction).
class KitchenTickets
{
public:
    KitchenTickets(DbSession &session, QString cisloPC, QString stredisko, TicketRouting routing);

    // What order `stul` owes its printers, one ticket per queue. The refund
    // order "xx" is never sent.
    QList<Ticket> pending(const QString &stul);
    // Sends what `stul` owes: each ticket printed is recorded; a ticket whose
    // printer fails stays owed. Returns the failures' messages ("queue: problem").
    QStringList send(const QString &stul, const TicketPrinter &print);

    // Within the commit of order `stul`: the printers forget it.
    static QString forgetOrderStatement(const QString &cisloPC, const QString &stul);
    // Within a move's transaction: what the printers have of the `moved`
    // quantities (jkpov and nazev -> quantity) goes from `source` to `target`,
    // up to what they have at the source. Reads `bony` before the transaction.
    static QStringList moveStatements(DbSession &session, const QString &cisloPC,
                                      const QString &source, const QString &target,
                                      const QList<TicketItem> &moved);

private:
    DbSession &m_session;
    QString m_cisloPC;
    QString m_stredisko;
    TicketRouting m_routing;
};

// The ticket's rows for its template: `mnoz`, `nazev`, `popis`, `storno` (1 for a
// STORNO item).
QList<QSqlRecord> ticketRows(const Ticket &ticket);
// Its variables: `stul`, `cas` (now), `pracoviste` (CisloPC), `tiskarna`.
QMap<QString, QVariant> ticketVariables(const Ticket &ticket, const QString &cisloPC);
// The ticket's report from `bon.fr3` in `templateFolder`, prepared; the problem
// when it cannot be (without its template a ticket would be lost: it stays owed).
QString setTicketReport(Report &report, const Ticket &ticket, const QString &cisloPC,
                        const QString &templateFolder);

#pragma once

#include "fiscal/eet_settings.h"

#include <QDateTime>
#include <QList>
#include <QString>

class DbSession;

// The registrations waiting in `eet_trzby`, as the commit writes them and the
// screens show them.
namespace eet {

// Run last in a commit's transaction: the registration of the receipt just
// numbered (@CiUc) and, for a correction, of its storno (@CiUc+1), each with the
// amount the customer paid or got back. A receipt of no amount registers nothing.
QString recordStatement(const EetSettings &settings, const QString &stredisko,
                        const QString &cisloPC, bool withStorno, const QDateTime &now);

// One short line for the sale screen and its colour.
struct Status
{
    enum Level { Fine, Amber, Red };
    Level level = Fine;
    QString text;
};
struct Counts
{
    int waiting = 0;          // not registered yet (temporary failures too)
    qint64 oldestMinutes = 0; // of the waiting ones
    int critical = 0;
    QString criticalText; // the newest critical error
    int verified = 0;     // passed in verification mode, not registered
};
Counts readCounts(DbSession &session, const QString &stredisko);
// `blocked`: the settings let nothing be sent (red, whatever waits).
Status statusOf(const Counts &counts, int deadlineHours, bool blocked = false);

// Registered and not registered receipts of a range of receipt numbers, for the
// daily close.
struct CloseFigures
{
    int registered = 0;
    double registeredSum = 0;
    int pending = 0;
    double pendingSum = 0;
};
CloseFigures closeFigures(DbSession &session, const QString &stredisko, qint64 fromNumber,
                          qint64 toNumber);

// The time of a payment as stored and sent ("2026-12-13T19:49:48+01:00", the
// shop's local time) as people read it: "13. 12. 2026 19:49:48". Unreadable: as it is.
QString readableTime(const QString &datTrzby);

// A receipt's registration for its print: empty `pok` while it waits.
struct ReceiptRegistration
{
    bool exists = false;
    QString pok;
    QString idJednotky;
    QString idPokl;
    QString poradCis;
    QString datTrzby;
    bool test = false;
    bool settled = false; // answered with something else than a POK (refused, verified)
};
ReceiptRegistration readRegistration(DbSession &session, const QString &stredisko,
                                     qint64 receiptNumber);
// Waits up to `waitMs` for the receipt's POK (the sender works meanwhile).
ReceiptRegistration waitForPok(DbSession &session, const QString &stredisko, qint64 receiptNumber,
                               int waitMs);

// "Odeslat znovu": a waiting or refused record is sent at once (its pause, its
// refusal and its count of technical errors forgotten). A confirmed record is never
// sent again.
void requestResend(DbSession &session, qint64 id);

} // namespace eet

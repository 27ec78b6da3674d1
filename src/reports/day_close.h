#pragma once

#include "store/vat_rates.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>

#include <functional>

class DbSession;
class Report;
struct Config;

// Takings of one payment type (`typplatby`: "H" cash, "K" card, ...).
struct PaymentTotal
{
    QString type;
    int receipts = 0;
    double amount = 0;
};

// Count and sum of one kind of thing (refunds, deleted lines ...).
struct CountedAmount
{
    int count = 0;
    double amount = 0;
};

// One person's part of a close (staff sign-in): the receipts they took, by
// payment type, and their recorded events. `id` 0 gathers what no person took
// (receipts and events from before staff sign-in was on), so that the persons
// add up to the close's totals.
struct PersonFigures
{
    int id = 0;
    QString name;
    int receipts = 0;
    double total = 0;
    QList<PaymentTotal> payments;
    CountedAmount refunds;
    CountedAmount corrections;
    CountedAmount linesDeleted;
    CountedAmount priceChanges;
    int drawerOpened = 0;
};

// The figures of a daily close (Z, stored, numbered within the branch) or of an
// interim X report (the same figures, nothing stored). A close covers the
// branch's receipts numbered after the previous close's boundary, up to the
// highest number when it is taken, and the audit events after the previous
// close's time. The branch's first close starts with today.
struct CloseFigures
{
    QString stredisko;
    QString cisloPC;
    int number = 0;      // 0: an interim X report
    QDateTime since;     // events after this
    QDateTime at;        // ... up to this
    qint64 boundary = 0; // receipts numbered up to this are closed with it

    int receipts = 0;
    qint64 firstReceipt = 0;
    qint64 lastReceipt = 0;
    double total = 0;      // rounded receipt totals
    double exactTotal = 0; // exact ones
    QList<PaymentTotal> payments;
    CountedAmount refunds;
    CountedAmount corrections; // the storno receipts of corrections
    double cardDiscounts = 0;
    // The registration of payments (EET), when it is on: the receipts of the close
    // registered (with a POK) and not yet.
    bool registration = false;
    CountedAmount registered;
    CountedAmount unregistered;
    // A chain's branch: the state of its line to the centre when the figures were
    // taken (has the centre got the day?); empty on a server of no chain.
    QString centreLine;
    VatRates rates;
    double z0 = 0, z1 = 0, d1 = 0, z5 = 0, d5 = 0, z23 = 0, d23 = 0;

    double openingCash = 0; // left in the drawer by the previous close
    double cash = 0;        // cash takings
    bool hasCashBook = false;
    double cashBook = 0;       // the cash book's balance now
    double cashBookBefore = 0; // ... at the previous close (0 before the first)
    bool counted = false;      // the cashier typed the cash counted
    double cashCounted = 0;
    double cashLeft = 0;          // of that, left in the drawer for the next day (a close)
    QMap<int, int> denominations; // value in crowns -> pieces, when counted by them

    CountedAmount linesDeleted;
    CountedAmount priceChanges; // amount: by how much the lines went down
    CountedAmount paymentsCancelled;
    int drawerOpened = 0;
    QList<PersonFigures> people; // with staff sign-in on, by name

    // The cash book's movements since the previous close: money put in or taken
    // out and booked.
    double cashBookMovements() const { return cashBook - cashBookBefore; }
    double cashExpected() const { return openingCash + cash + cashBookMovements(); }
    double difference() const { return cashCounted - cashExpected(); }

    QJsonObject toJson() const;
    static CloseFigures fromJson(const QJsonObject &json);
};

// Czech banknotes and coins, highest first, for counting the drawer.
QList<int> denominationValues();
// The sum of pieces by value.
double denominationsTotal(const QMap<int, int> &pieces);

// The figures since the branch's last close, as an X report (nothing stored).
// Throws DbError; UserError for an unusable cash-book database name.
CloseFigures readCloseFigures(DbSession &session, const Config &config, const QString &cisloPC,
                              const QString &stredisko);

// Closes the branch's day: the figures since its last close with the cash
// counted and what of it stays in the drawer (the next close expects it), stored
// in `uzaverky` under the branch's next number, in one
// transaction (a failure stores nothing). A close that meets another one of the
// branch taken at the same time is taken again. `beforeCommit` runs right before
// the commit (tests stop the server there).
CloseFigures closeDay(DbSession &session, const Config &config, const QString &cisloPC,
                      const QString &stredisko, double cashCounted, double cashLeft,
                      const QMap<int, int> &denominations = {},
                      const std::function<void()> &beforeCommit = {});

// A stored close of the branch; UserError when there is none of that number.
CloseFigures storedClose(DbSession &session, const QString &stredisko, int number);

// The report's rows: headings (`nadpis`) and lines (`popis`, `pocet`, `castka`).
QList<QSqlRecord> closeLines(const CloseFigures &figures);

// A payment type as the close and its chart name it: "Hotově", "Kartou", "QR platbou".
QString paymentCaption(const QString &type);
// The report's variables: `titulek`, `druh` ("Z" or "X"), `cislo`, `stredisko`,
// `pokladna`, `od`, `do`.
QMap<QString, QVariant> closeVariables(const CloseFigures &figures);

// The close's template ("uzaverka.fr3" in `templateFolder`) loaded into the
// report with the lines and variables. A missing template leaves it empty.
void setCloseReport(Report &report, const CloseFigures &figures, const QString &templateFolder);

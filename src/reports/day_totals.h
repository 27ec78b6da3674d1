#pragma once

#include <QString>

class DbSession;
struct Config;

// Today's cash takings of the branch, the shop's cash-book balance, and their sum:
// the cash that should be in the till.
struct DayTotals
{
    double cash = 0;
    double cashBook = 0;
    double qr = 0; // QR payments: at the bank, not in the till
    double total() const { return cash + cashBook; }
};

// The shop's cash-book balance for the configured branch (`pokladnaSTREDISKO`);
// 0 when none is configured. UserError for an unusable database name.
double readCashBook(DbSession &session, const Config &config);
// Reads the figures on the session. The cash book is read only when the
// configuration names its branch (`pokladnaSTREDISKO`); its database name must be
// a plain name (UserError otherwise). Throws DbError on server errors.
DayTotals readDayTotals(DbSession &session, const Config &config, const QString &cisloPC,
                        const QString &stredisko);
// The message box text: three lines, amounts as currency of the system's settings.
QString dayTotalsMessage(const DayTotals &totals);

#pragma once

#include <QDate>
#include <QMap>
#include <QString>

#include <array>

class DbSession;

// The takings a chart shows beside the takings window and the daily close: the
// receipts' rounded totals (one per receipt, refunds and stornos subtracting)
// by hour of the day, by day, by payment type, and by branch for a chain.
struct TakingsChart
{
    std::array<double, 24> byHour{};
    QMap<QDate, double> byDay;
    QMap<QString, double> byPayment; // "Hotově", "Kartou", ...
    QMap<QString, double> byBranch;  // every branch's takings over the same receipts' time

    double total() const;
};

// The receipts of `stredisko` dated from `from` to `to` (whole days); byBranch
// over every branch in those days.
TakingsChart readTakingsChart(DbSession &session, const QString &stredisko, const QDate &from,
                              const QDate &to);
// The receipts of `stredisko` numbered from `first` to `last` (a close's);
// byBranch holds only that branch.
TakingsChart readTakingsChart(DbSession &session, const QString &stredisko, qint64 first,
                              qint64 last);

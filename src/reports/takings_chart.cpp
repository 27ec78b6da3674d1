#include "reports/takings_chart.h"

#include "reports/day_close.h"
#include "store/db_session.h"
#include "store/sql_text.h"

#include <QSqlQuery>

namespace {

// One row per receipt first, as the takings reports reduce them, then grouped
// by what the chart shows: a handful of rows per hour and day, not the lines.
TakingsChart read(DbSession &session, const QString &where, const QString &having,
                  const QString &stredisko)
{
    TakingsChart chart;
    QSqlQuery q = session.query(
        QStringLiteral("SELECT stredisko, DATE(d), HOUR(d), typplatby, SUM(t) FROM (SELECT "
                       "stredisko, cisuctenky, MIN(datum) AS d, MAX(typplatby) AS typplatby, "
                       "MAX(soucetuzao) AS t FROM uctenky WHERE ") +
        where + QStringLiteral(" GROUP BY stredisko, cisuctenky") + having +
        QStringLiteral(") r GROUP BY 1, 2, 3, 4"));
    while (q.next()) {
        const double amount = q.value(4).toDouble();
        const QString branch = q.value(0).toString();
        chart.byBranch[branch] += amount;
        if (branch != stredisko)
            continue;
        const int hour = q.value(2).toInt();
        if (hour >= 0 && hour < 24)
            chart.byHour[std::size_t(hour)] += amount;
        chart.byDay[q.value(1).toDate()] += amount;
        chart.byPayment[paymentCaption(q.value(3).toString())] += amount;
    }
    return chart;
}

} // namespace

double TakingsChart::total() const
{
    double sum = 0;
    for (double v : byHour)
        sum += v;
    return sum;
}

TakingsChart readTakingsChart(DbSession &session, const QString &stredisko, const QDate &from,
                              const QDate &to)
{
    // A receipt belongs to the day of its first line: one begun the evening before
    // counts there, not here (its lines are read from a day earlier).
    const QString start = sql::quote(from.toString(Qt::ISODate));
    const QString end = sql::quote(to.addDays(1).toString(Qt::ISODate));
    return read(session,
                QStringLiteral("datum >= %1 AND datum < %2")
                    .arg(sql::quote(from.addDays(-1).toString(Qt::ISODate)), end),
                QStringLiteral(" HAVING d >= %1 AND d < %2").arg(start, end), stredisko);
}

TakingsChart readTakingsChart(DbSession &session, const QString &stredisko, qint64 first,
                              qint64 last)
{
    return read(session,
                QStringLiteral("stredisko = %1 AND cisuctenky BETWEEN %2 AND %3")
                    .arg(sql::quote(stredisko), QString::number(first), QString::number(last)),
                QString(), stredisko);
}

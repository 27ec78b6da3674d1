/*
 * Fills a tab widget with bar charts of one TakingsChart. Each call to setTakings deletes the old
 * tabs, then adds a tab by hour and one by payment type, plus one by day and one by branch when
 * those have more than one key. barChart builds every chart, scaling its value axis from the
 * smallest and largest amount in the list.
 */
#include "reports/ui/takings_chart_view.h"

#include "reports/takings_chart.h"
#include "text/text_utils.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QValueAxis>

namespace {

// One bar per category, the amounts' axis in whole crowns from zero (or below
// it, when refunds outweigh the sales).
QChartView *barChart(const QString &name, const QStringList &categories,
                     const QList<double> &values)
{
    auto *set = new QBarSet(QStringLiteral("Kč"));
    // Both bounds start at zero, so zero is always on the axis: amounts 120 and 480 leave low at 0
    // and raise high to 480.
    double low = 0, high = 0;
    for (double v : values) {
        *set << v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    set->setColor(QColor(0x00, 0x30, 0x8f));
    auto *series = new QBarSeries;
    series->append(set);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    // Headroom of a tenth above the tallest bar: 480 gives 528 before applyNiceNumbers rounds it.
    // When high equals low (every amount zero, or no amounts), the range becomes low to low + 1,
    // so the axis still has a span.
    y->setRange(low, high > low ? high * 1.1 : low + 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    auto *view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(360, 240);
    return view;
}

} // namespace

TakingsChartView::TakingsChartView(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("grafTrzeb"));
}

void TakingsChartView::setTakings(const TakingsChart &chart)
{
    // removeTab does not delete the page, so each old chart view is deleted here; otherwise every
    // refresh would leave the previous charts alive.
    while (count() > 0) {
        QWidget *tab = widget(0);
        removeTab(0);
        delete tab;
    }
    // The hours the shop sold in, not a day's empty night.
    int first = 24, last = -1;
    // first and last bound the hours with a non-zero amount, and the zero hours between them are
    // kept: sales at 8 and 17 give bars for 8 h through 17 h. With no sales first stays 24 and
    // last stays -1, so the hour tab gets an empty chart.
    for (int h = 0; h < 24; ++h) {
        if (chart.byHour[std::size_t(h)] != 0) {
            first = std::min(first, h);
            last = h;
        }
    }
    QStringList hours;
    QList<double> perHour;
    for (int h = first; h <= last; ++h) {
        hours << QStringLiteral("%1 h").arg(h);
        perHour << chart.byHour[std::size_t(h)];
    }
    addTab(barChart(QStringLiteral("podleHodin"), hours, perHour), QStringLiteral("Podle hodin"));
    if (chart.byDay.size() > 1) {
        QStringList days;
        for (const QDate &d : chart.byDay.keys())
            days << d.toString(QStringLiteral("d. M."));
        addTab(barChart(QStringLiteral("podleDnu"), days, chart.byDay.values()),
               QStringLiteral("Podle dnů"));
    }
    addTab(
        barChart(QStringLiteral("podlePlateb"), chart.byPayment.keys(), chart.byPayment.values()),
        QStringLiteral("Podle plateb"));
    if (chart.byBranch.size() > 1)
        addTab(barChart(QStringLiteral("podleStredisek"), chart.byBranch.keys(),
                        chart.byBranch.values()),
               QStringLiteral("Podle středisek"));
    // The tooltip shows the sum from chart.total(), whichever tab is open.
    setToolTip(QStringLiteral("Celkem %1 Kč").arg(text::formatAmount(chart.total())));
}

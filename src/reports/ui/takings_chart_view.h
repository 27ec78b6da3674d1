#pragma once

#include <QTabWidget>

struct TakingsChart;

// Bar charts of the takings, a tab each: by hour of the day, by day (a period
// of more than one day), by payment type, by branch (more than one branch).
class TakingsChartView : public QTabWidget
{
    Q_OBJECT
public:
    explicit TakingsChartView(QWidget *parent = nullptr);
    void setTakings(const TakingsChart &chart);
};

#pragma once

#include "startup/config.h"

#include <QDialog>
#include <QTimer>

class DbSession;
class QButtonGroup;
class QDateEdit;
class QLineEdit;
class TakingsChartView;

// "Tržby za období": the takings of a period in nine kinds, previewed and printed
// from the trz templates. Opened by "TRŽBY" and freed when closed.
class SalesReportWindow : public QDialog
{
    Q_OBJECT
public:
    SalesReportWindow(DbSession &session, const QString &cisloPC, const QString &stredisko,
                      const LaunchSwitches &switches, const QString &templateFolder,
                      QWidget *parent = nullptr);

    void setVatRates(const VatRates &rates) { m_vatRates = rates; }
    // "Tisk": builds and shows the selected kind.
    void Button1Click();
    // The chart beside the choices, for the branch and the dates chosen.
    void refreshChart();

private:
    DbSession &m_session;
    VatRates m_vatRates;
    QString m_cisloPC;
    LaunchSwitches m_switches;
    QString m_templateFolder;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QLineEdit *m_branch;
    QLineEdit *m_jkpov;
    QButtonGroup *m_kinds;
    TakingsChartView *m_chart;
    int m_chartsAsked = 0; // only the latest chart asked for is shown
    QTimer m_chartTimer;
};

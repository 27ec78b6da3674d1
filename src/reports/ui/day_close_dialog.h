#pragma once

#include "reports/day_close.h"
#include "staff/gate.h"
#include "startup/config.h"

#include <QDialog>
#include <QMap>

#include <functional>

class DbSession;
class QLabel;
class TakingsChartView;
class QLineEdit;
class QSpinBox;
class QStandardItemModel;

// Prints a close (Z) or an interim report (X) on the receipt printer from
// "uzaverka.fr3"; with "/ES" opens the designer instead. A failing printer gives
// a message; false then.
bool printClose(const CloseFigures &figures, const QString &templateFolder,
                const LaunchSwitches &switches, QWidget *parent);

// "Uzávěrka dne": the branch's figures since its last close (the X report), the
// cash counted (typed, or by banknotes and coins), and the close itself (Z),
// stored and printed. Opened by "UZÁVĚRKA" (F11) on the counter-sale screen.
class DayCloseDialog : public QDialog
{
    Q_OBJECT
public:
    DayCloseDialog(DbSession &session, const Config &config, const QString &cisloPC,
                   const QString &stredisko, const QString &templateFolder,
                   const LaunchSwitches &switches, QWidget *parent = nullptr);

    // Staff sign-in: the close's go-ahead, asked once the cash is counted and kept
    // until the close is taken or left; none stops it.
    void setMayClose(std::function<staff::Gate::Permit()> ask) { m_mayClose = std::move(ask); }
    // Staff sign-in: the go-ahead for "Přehled" (past closes are takings' figures,
    // beyond the interim report the dialog shows).
    void setMayShowTrail(std::function<staff::Gate::Permit()> ask)
    {
        m_mayShowTrail = std::move(ask);
    }
    // Reads the figures since the last close; false (after a message) when it cannot.
    bool refresh();
    const CloseFigures &figures() const { return m_figures; }
    // "Tisk X": the interim report, read again and printed.
    void printInterim();
    // "Uzávěrka Z" once confirmed: closes the day, prints it and closes the
    // dialog. False (after a message) when the count is missing or the close failed.
    bool closeDay();
    // "Přehled": the audit trail and the closes.
    void showTrail();

private:
    void closeClicked();
    void piecesChanged();
    void showDifference();
    // The cash counted, or nothing when the field does not hold a number.
    std::optional<double> counted() const;
    // A field's amount in crowns, or nothing when it holds no number of 0 or more.
    static std::optional<double> amountIn(const QLineEdit *field);

    DbSession &m_session;
    Config m_config;
    QString m_cisloPC;
    QString m_stredisko;
    QString m_templateFolder;
    LaunchSwitches m_switches;
    CloseFigures m_figures;
    QStandardItemModel *m_lines;
    QLineEdit *m_counted;
    QLineEdit *m_left; // what stays in the drawer
    QLabel *m_difference;
    TakingsChartView *m_chart;
    QMap<int, QSpinBox *> m_pieces;
    std::function<staff::Gate::Permit()> m_mayClose;
    std::function<staff::Gate::Permit()> m_mayShowTrail;
};

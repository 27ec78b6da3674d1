#pragma once

#include "startup/config.h"

#include <QDialog>

class DbSession;
class QComboBox;
class QDateEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

// "Záznam událostí a uzávěrky": the branch's audit trail and daily closes of a
// period, one kind or all, in a grid; printed, or saved as PDF or CSV from the
// preview; a close chosen in the grid printed again on the receipt printer.
// With staff sign-in, the events name the person and the approver, and
// "Obsluha" shows one person's.
class AuditWindow : public QDialog
{
    Q_OBJECT
public:
    AuditWindow(DbSession &session, const QString &stredisko, const QString &templateFolder,
                const LaunchSwitches &switches, bool staff = false, QWidget *parent = nullptr);

    QSqlQueryModel *model() const { return m_model; }
    // Chooses what to list: auditview::kCloses, kAllEvents or one kind.
    void choose(const QString &choice);
    // Chooses whose events (staff sign-in): a person's id or auditview::kEveryone.
    void choosePerson(int person);
    // "Zobrazit": fills the grid.
    void show_();
    // "Tisk": the list in the preview (print, PDF, CSV).
    void printList();
    // "Vytisknout uzávěrku": the close of the current row, on the receipt printer.
    void reprintClose();

private:
    QString choice() const;
    QString listQuery() const;

    DbSession &m_session;
    QString m_stredisko;
    QString m_templateFolder;
    LaunchSwitches m_switches;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QComboBox *m_kind;
    QComboBox *m_person = nullptr; // with staff sign-in
    QSqlQueryModel *m_model;
    QTableView *m_grid;
    QPushButton *m_reprint;
};

#pragma once

#include "staff/staff_admin.h"
#include "store/audit_trail.h"

#include <QDialog>

class DbSession;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;

// "Správa obsluhy": people (name, role, active, a new PIN, a badge) and roles
// (each action allowed, with approval or refused, and the discount limit), for a
// person allowed to administer staff, or for the shop's first administrator.
class StaffAdminDialog : public QDialog
{
    Q_OBJECT
public:
    // `who.obsluha`: the administrator signed in, 0 for the first one.
    StaffAdminDialog(DbSession &session, const audit::Source &who, QWidget *parent = nullptr);

    // "Nová obsluha": an empty form for a new person.
    void newPerson();
    // "Uložit": the person in the form (with a new PIN and badge when typed).
    bool savePerson();
    // "Uložit roli".
    bool saveRole();

private:
    void loadStaff(int selectId = 0);
    void loadRoles(const QString &select = {});
    void showPerson(int row);
    void showRole(int row);

    DbSession &m_session;
    audit::Source m_who;
    QList<staff::StaffMember> m_staff;
    QList<staff::Role> m_roles;
    int m_personId = 0;

    QListWidget *m_people;
    QLineEdit *m_name;
    QComboBox *m_role;
    QCheckBox *m_active;
    QLineEdit *m_pin;
    QLineEdit *m_pinAgain;
    QLineEdit *m_badge;
    QCheckBox *m_noBadge;
    QLabel *m_personState;

    QListWidget *m_roleList;
    QLineEdit *m_roleName;
    QSpinBox *m_maxDiscount;
    QTableWidget *m_rights;
    QLabel *m_message;
};

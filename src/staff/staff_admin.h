#pragma once

#include "staff/permissions.h"

#include <QList>
#include <QString>

class DbSession;
namespace audit {
struct Source;
}

// The administration of staff by an allowed person: people (name, role, active,
// PIN, badge) and roles. A PIN goes only through the database's procedure
// `obsluha_nastav_pin`, which checks the administrator and records who set it;
// every other change is recorded in the trail as "sprava_obsluhy".
namespace staff {

struct StaffMember
{
    int id = 0; // 0: a new person
    QString name;
    QString role;
    bool active = true;
    bool hasPin = false;
    bool hasBadge = false;
};

// Everyone, the disabled too, by name.
QList<StaffMember> allStaff(DbSession &session);
// The roles, by name.
QList<Role> allRoles(DbSession &session);
// Before any active person with a PIN may administer staff: the first one is
// set up without signing in.
bool needsFirstAdministrator(DbSession &session);

// Why a PIN cannot be used (4 to 8 digits), or nothing.
QString pinProblem(const QString &pin);
// A new PIN is typed twice: why the two entries cannot be used, or nothing.
QString pinEntryProblem(const QString &pin, const QString &repeated);
// The role a new person starts in: the one that allows least (fewest actions
// alone, then fewest with approval, then the lowest discount).
QString leastPrivilegedRole(const QList<Role> &roles);

// Saves a person's name, role and whether active; a new one with its PIN (which
// it must have). `who.obsluha` is the administrator (0 for the first one).
// Returns the person's id. Throws UserError for a wrong value, DbError.
int savePerson(DbSession &session, const audit::Source &who, const StaffMember &person,
               const QString &newPin = {});
// A new PIN for a person (wiped afterwards by the caller).
void setPin(DbSession &session, const audit::Source &who, int personId, const QString &pin);
// A badge for a person (its digest); an empty code takes the badge away. A badge
// that belongs to another person is refused.
void setBadge(DbSession &session, const audit::Source &who, int personId, const QString &code);
// Saves a role's actions and discount limit (a new one by its name).
void saveRole(DbSession &session, const audit::Source &who, const Role &role);
// The statement that saves a role for the administrator `who` (0: before there is
// one) and records it: the program's user writes roles only through it.
QString saveRoleStatement(const audit::Source &who, const Role &role);

} // namespace staff

/*
 * Reads and writes staff rows and roles for the administration screens. The readers query obsluha
 * and obsluha_role directly. Every writer first calls requireStaffHere and checks its input,
 * throwing UserError with a message for the user. It then runs a stored procedure inside
 * session.inTransaction, passing the administrator, till and branch from audit::Source. A PIN
 * reaches the database only as pin::hash output, through callSetPin, and a badge only as its
 * digest.
 */
#include "staff/staff_admin.h"

#include "staff/pin_hash.h"
#include "store/audit_trail.h"
#include "store/chain_server.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/user_error.h"

#include <QRegularExpression>

namespace staff {

namespace {

// People, PINs, badges and roles are the centre's rows in a chain: changed at a
// branch's server they would reach no other branch, and the centre's next change
// of the same row would stop the branch's line.
void requireStaffHere(DbSession &session)
{
    if (!readChainServer(session).administersStaff())
        throw UserError(staffAtCentreText());
}

void callSetPin(DbSession &session, const audit::Source &who, int personId, const QString &pin)
{
    // Checked before hashing, so a bad PIN throws without spending the Argon2id work.
    if (const QString problem = pinProblem(pin); !problem.isEmpty())
        throw UserError(problem);
    session.exec(
        QStringLiteral("CALL obsluha_nastav_pin(%1, %2, %3, %4, %5)")
            .arg(who.obsluha)
            .arg(personId)
            .arg(sql::quote(pin::hash(pin)), sql::quote(who.cisloPC), sql::quote(who.stredisko)));
}

} // namespace

QString saveRoleStatement(const audit::Source &who, const Role &role)
{
    // who.obsluha is 0 when no administrator exists yet, as ensureDefaultRoles and the first
    // administrator's setup pass it.
    return QStringLiteral("CALL obsluha_role_uloz(%1, %2, %3, %4, %5, %6)")
        .arg(QString::number(who.obsluha), sql::quote(role.name), sql::quote(role.rightsText()),
             QString::number(role.maxDiscount), sql::quote(who.cisloPC), sql::quote(who.stredisko));
}

QList<StaffMember> allStaff(DbSession &session)
{
    QList<StaffMember> out;
    // The last three columns are computed in SQL as booleans. For example, a row with pin '' gives
    // hasPin false, and any stored hash gives true.
    QSqlQuery q = session.query(QStringLiteral(
        "SELECT id, jmeno, role, aktivni = 'A', pin <> '', karta <> '' FROM obsluha ORDER BY "
        "jmeno, id"));
    while (q.next())
        out << StaffMember{q.value(0).toInt(),  q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toBool(), q.value(4).toBool(),   q.value(5).toBool()};
    return out;
}

QList<Role> allRoles(DbSession &session)
{
    QList<Role> out;
    QSqlQuery q =
        session.query(QStringLiteral("SELECT role, prava, max_sleva FROM obsluha_role ORDER BY "
                                     "role"));
    while (q.next())
        out << Role::fromText(q.value(0).toString(), q.value(1).toString(), q.value(2).toInt());
    return out;
}

bool needsFirstAdministrator(DbSession &session)
{
    // The inner join leaves out people whose role row is missing, so such a person never counts as
    // an administrator.
    QSqlQuery q = session.query(
        QStringLiteral("SELECT o.role, r.prava, r.max_sleva FROM obsluha o JOIN obsluha_role r "
                       "ON r.role = o.role WHERE o.aktivni = 'A' AND o.pin <> ''"));
    while (q.next()) {
        const Role role =
            Role::fromText(q.value(0).toString(), q.value(1).toString(), q.value(2).toInt());
        if (decide(role, Action::StaffAdmin) == Decision::Allowed)
            return false;
    }
    // Also true on an empty table, or when no active person has a PIN.
    return true;
}

QString pinProblem(const QString &pin)
{
    // Four to eight ASCII digits and nothing else. For example, "0123" passes, while "123", "12a4"
    // and "123456789" fail.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,8}$"));
    if (!digits.match(pin).hasMatch())
        return QStringLiteral("PIN musí mít 4 až 8 číslic.");
    return {};
}

QString pinEntryProblem(const QString &pin, const QString &repeated)
{
    if (pin != repeated)
        return QStringLiteral("PIN a jeho zopakování se liší: zadejte ho znovu.");
    // Two empty entries give no problem: an empty PIN means "leave it as it is", and savePerson
    // refuses it only for a new person.
    return pin.isEmpty() ? QString() : pinProblem(pin);
}

QString leastPrivilegedRole(const QList<Role> &roles)
{
    // The tuple compares left to right. For example, a role (2 alone, 5 with approval, 0 %) is
    // less than (3, 0, 10), because 2 < 3 decides before the other fields are looked at.
    const auto weight = [](const Role &role) {
        int alone = 0, approved = 0;
        for (Action action : actions()) {
            // An action missing from the role's map counts as refused, so it adds to neither
            // count.
            const Decision d = role.decisions.value(action, Decision::Refused);
            alone += d == Decision::Allowed;
            approved += d == Decision::NeedsApproval;
        }
        return std::make_tuple(alone, approved, role.maxDiscount);
    };
    const Role *least = nullptr;
    // Strict < keeps the earlier role on a tie, so equal weights resolve to list order.
    for (const Role &role : roles)
        if (!least || weight(role) < weight(*least))
            least = &role;
    // An empty list gives an empty name.
    return least ? least->name : QString();
}

int savePerson(DbSession &session, const audit::Source &who, const StaffMember &person,
               const QString &newPin)
{
    requireStaffHere(session);
    const QString name = person.name.trimmed();
    // The 40-character limit is measured after trimming, and matches the name field's maximum
    // length in the dialog.
    if (name.isEmpty() || name.size() > 40)
        throw UserError(QStringLiteral("Jméno obsluhy musí mít 1 až 40 znaků."));
    // The role must already exist as a row of obsluha_role. A mistyped name is refused here,
    // before the procedure runs.
    if (session
            .scalar(QStringLiteral("SELECT COUNT(*) FROM obsluha_role WHERE role = ") +
                    sql::quote(person.role))
            .toInt() == 0)
        throw UserError(QStringLiteral("Role „%1“ neexistuje.").arg(person.role));
    if (person.id == 0 && newPin.isEmpty())
        throw UserError(QStringLiteral("Nová obsluha potřebuje PIN."));
    int id = person.id;
    // Only the procedure writes a person: it checks the administrator and records
    // it. With the PIN, all commits together or nothing does.
    session.inTransaction([&] {
        // The procedure takes id 0 as a new person and reports the id it used in the session
        // variable @obsluha_id, read on the same connection just below.
        session.exec(QStringLiteral("CALL obsluha_uloz(%1, %2, %3, %4, %5, %6, %7, @obsluha_id)")
                         .arg(QString::number(who.obsluha), QString::number(id), sql::quote(name),
                              sql::quote(person.role),
                              person.active ? QStringLiteral("'A'") : QStringLiteral("'N'"),
                              sql::quote(who.cisloPC), sql::quote(who.stredisko)));
        id = session.scalar(QStringLiteral("SELECT @obsluha_id")).toInt();
        // The PIN is set inside the same transaction, so a new person is never committed without
        // one.
        if (!newPin.isEmpty())
            callSetPin(session, who, id, newPin);
    });
    return id;
}

void setPin(DbSession &session, const audit::Source &who, int personId, const QString &pin)
{
    requireStaffHere(session);
    session.inTransaction([&] { callSetPin(session, who, personId, pin); });
}

void setBadge(DbSession &session, const audit::Source &who, int personId, const QString &code)
{
    requireStaffHere(session);
    // An empty or blank code gives an empty digest, which the procedure stores to take the badge
    // away.
    const QString digest = code.trimmed().isEmpty() ? QString() : pin::badgeDigest(code.trimmed());
    // The person's own row is excluded, so saving the badge a person already has passes.
    if (!digest.isEmpty() &&
        session.scalar(QStringLiteral("SELECT COUNT(*) FROM obsluha WHERE karta = %1 AND id <> %2")
                           .arg(sql::quote(digest), QString::number(personId)))
                .toInt() > 0)
        throw UserError(QStringLiteral("Tuto kartu už má jiná obsluha."));
    // Only the procedure writes a badge: it checks the administrator and records it.
    session.inTransaction([&] {
        session.exec(QStringLiteral("CALL obsluha_nastav_kartu(%1, %2, %3, %4, %5)")
                         .arg(QString::number(who.obsluha), QString::number(personId),
                              sql::quote(digest), sql::quote(who.cisloPC),
                              sql::quote(who.stredisko)));
    });
}

void saveRole(DbSession &session, const audit::Source &who, const Role &role)
{
    requireStaffHere(session);
    const QString name = role.name.trimmed();
    if (name.isEmpty() || name.size() > 20)
        throw UserError(QStringLiteral("Název role musí mít 1 až 20 znaků."));
    // The same 0 to 100 range as the dialog's spin box. It is checked here too for callers that
    // bypass the dialog.
    if (role.maxDiscount < 0 || role.maxDiscount > 100)
        throw UserError(QStringLiteral("Sleva role musí být 0 až 100 %."));
    // Only the procedure writes a role: it checks the administrator and records it,
    // both in one transaction.
    session.inTransaction([&] {
        // The trimmed name is what gets saved, so " Vedoucí " and "Vedoucí" are one role.
        session.exec(saveRoleStatement(who, {name, role.decisions, role.maxDiscount}));
    });
}

} // namespace staff

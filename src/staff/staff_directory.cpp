#include "staff/staff_directory.h"

#include "staff/pin_hash.h"
#include "staff/staff_admin.h"
#include "store/audit_trail.h"
#include "store/chain_server.h"
#include "store/db_session.h"
#include "store/sql_text.h"

namespace staff {

namespace {

// A person's columns first (personFrom), then a query's own.
const QString kPersonColumns =
    QStringLiteral("o.id, o.jmeno, o.role, IFNULL(r.prava, ''), IFNULL(r.max_sleva, 0)");
const QString kPersonFrom =
    QStringLiteral(" FROM obsluha o LEFT JOIN obsluha_role r ON r.role = o.role");

Person personFrom(const QSqlQuery &q)
{
    return {q.value(0).toInt(), q.value(1).toString(),
            Role::fromText(q.value(2).toString(), q.value(3).toString(), q.value(4).toInt())};
}

} // namespace

QString SignIn::message() const
{
    switch (result) {
    case Result::SignedIn:
        return {};
    case Result::WrongPin:
        return QStringLiteral("Chybný PIN (%1. v řadě; po %2 se obsluha na %3 minut zamkne).")
            .arg(wrongInRow)
            .arg(kWrongPinsToLock)
            .arg(kLockMinutes);
    case Result::Locked:
        return QStringLiteral("Obsluha je po %1 chybných PIN zamčena do %2.")
            .arg(kWrongPinsToLock)
            .arg(lockedUntil.toString(QStringLiteral("H:mm:ss")));
    case Result::BadgesLocked:
        return QStringLiteral("Přihlášení kartou je po %1 neznámých kartách zamčeno do %2.")
            .arg(kWrongPinsToLock)
            .arg(lockedUntil.toString(QStringLiteral("H:mm:ss")));
    case Result::Unknown:
        break;
    }
    return QStringLiteral("Neznámá nebo neaktivní obsluha.");
}

QList<Person> activeStaff(DbSession &session)
{
    QList<Person> out;
    QSqlQuery q = session.query(QStringLiteral("SELECT ") + kPersonColumns + kPersonFrom +
                                QStringLiteral(" WHERE o.aktivni = 'A' ORDER BY o.jmeno, o.id"));
    while (q.next())
        out << personFrom(q);
    return out;
}

void ensureDefaultRoles(DbSession &session)
{
    // A branch's server of a chain gets its roles from the centre: two branches
    // making them would meet at the centre as the same rows twice.
    if (!readChainServer(session).administersStaff())
        return;
    if (session.scalar(QStringLiteral("SELECT COUNT(*) FROM obsluha_role")).toInt() > 0)
        return;
    // Tills started at once on two nodes of a cluster may both insert them.
    for (const Role &r : defaultRoles())
        session.execAlone(saveRoleStatement(audit::Source{}, r));
}

SignIn signIn(DbSession &session, int personId, const QString &pinTyped, const QString &cisloPC,
              const QString &stredisko)
{
    SignIn out;
    QSqlQuery q = session.query(
        QStringLiteral("SELECT ") + kPersonColumns +
        QStringLiteral(", o.pin, IFNULL(o.zamceno_do > NOW(), 0), o.zamceno_do") + kPersonFrom +
        QStringLiteral(" WHERE o.id = %1 AND o.aktivni = 'A'").arg(personId));
    if (!q.next())
        return out;
    const Person person = personFrom(q);
    const QString stored = q.value(5).toString();
    if (q.value(6).toBool()) {
        out.result = SignIn::Result::Locked;
        out.lockedUntil = q.value(7).toDateTime();
        return out;
    }
    if (pin::verify(pinTyped, stored)) {
        session.execAlone(QStringLiteral("UPDATE obsluha SET spatne_pokusy = 0 WHERE id = %1 AND "
                                         "spatne_pokusy <> 0")
                              .arg(personId));
        out.result = SignIn::Result::SignedIn;
        out.person = person;
        return out;
    }
    // One statement, so that two tills counting at once both count (on two nodes
    // of a cluster one loses and runs again). The lock's time is set before the
    // count is read again (assignments run left to right).
    session.execAlone(
        QStringLiteral("UPDATE obsluha SET zamceno_do = IF(spatne_pokusy + 1 >= %2, "
                       "NOW() + INTERVAL %3 MINUTE, zamceno_do), spatne_pokusy = "
                       "IF(spatne_pokusy + 1 >= %2, 0, spatne_pokusy + 1) WHERE id = %1")
            .arg(personId)
            .arg(kWrongPinsToLock)
            .arg(kLockMinutes));
    QSqlQuery after = session.query(
        QStringLiteral("SELECT spatne_pokusy, IFNULL(zamceno_do > NOW(), 0), zamceno_do FROM "
                       "obsluha WHERE id = %1")
            .arg(personId));
    after.next();
    const bool locked = after.value(1).toBool();
    out.result = locked ? SignIn::Result::Locked : SignIn::Result::WrongPin;
    out.wrongInRow = after.value(0).toInt();
    out.lockedUntil = after.value(2).toDateTime();
    session.exec(audit::eventStatement(
        {cisloPC, stredisko, {}, person.id},
        {locked ? audit::kStaffLocked : audit::kWrongPin, 0, 0, person.name}));
    return out;
}

SignIn signInByBadge(DbSession &session, const QString &code, const QString &cisloPC,
                     const QString &stredisko)
{
    SignIn out;
    const QString branch = sql::quote(stredisko);
    // Whether sign-in by badge is locked at the branch now (`out` says till when).
    const auto locked = [&] {
        QSqlQuery lock = session.query(QStringLiteral("SELECT zamceno_do FROM karty_pokusy WHERE "
                                                      "stredisko = %1 AND zamceno_do > NOW()")
                                           .arg(branch));
        if (!lock.next())
            return false;
        out.result = SignIn::Result::BadgesLocked;
        out.lockedUntil = lock.value(0).toDateTime();
        return true;
    };
    if (locked())
        return out;
    const QString digest = pin::badgeDigest(code);
    QSqlQuery q =
        session.query(QStringLiteral("SELECT ") + kPersonColumns +
                      QStringLiteral(", o.karta, IFNULL(o.zamceno_do > NOW(), 0), "
                                     "o.zamceno_do") +
                      kPersonFrom + QStringLiteral(" WHERE o.aktivni = 'A' AND o.karta <> ''"));
    while (q.next()) {
        if (!pin::sameDigest(q.value(5).toString(), digest))
            continue;
        // A badge does not pass the lock that wrong PINs put on its person.
        if (q.value(6).toBool()) {
            out.result = SignIn::Result::Locked;
            out.lockedUntil = q.value(7).toDateTime();
            return out;
        }
        // The count stays: a known badge between guesses (the guesser's own, also one
        // refused as an approval then) must not start it again.
        out.result = SignIn::Result::SignedIn;
        out.person = personFrom(q);
        return out;
    }
    // Counted in one statement, as wrong PINs are (see signIn); a count whose last
    // badge is older than kBadgeRowMinutes starts again. The assignments run in
    // order, each on the row as the one before left it: the time goes last.
    const QString counted =
        QStringLiteral(
            "(IF(posledni_pokus IS NULL OR posledni_pokus < NOW() - INTERVAL %1 MINUTE, 0, "
            "spatne_pokusy) + 1)")
            .arg(kBadgeRowMinutes);
    session.execAlone(
        QStringLiteral("INSERT INTO karty_pokusy (stredisko, spatne_pokusy, posledni_pokus) VALUES "
                       "(%1, 1, NOW()) ON DUPLICATE KEY UPDATE zamceno_do = IF(%4 >= %2, NOW() + "
                       "INTERVAL %3 MINUTE, zamceno_do), spatne_pokusy = IF(%4 >= %2, 0, %4), "
                       "posledni_pokus = NOW()")
            .arg(branch, QString::number(kWrongPinsToLock), QString::number(kLockMinutes),
                 counted));
    const bool nowLocked = locked();
    session.exec(audit::eventStatement({cisloPC, stredisko, {}, 0},
                                       {nowLocked ? audit::kStaffLocked : audit::kWrongPin, 0, 0,
                                        QStringLiteral("neznámá karta")}));
    return out;
}

} // namespace staff

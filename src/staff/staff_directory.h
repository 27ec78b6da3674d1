#pragma once

#include "staff/permissions.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class DbSession;

// The shop's staff (`obsluha`) and roles (`obsluha_role`) on the database, and
// signing in: by a person's PIN or by a badge. Five wrong PINs in a row lock the
// person for five minutes, on every till (the count and the lock are rows of
// the database, and each is recorded in the audit trail); five unknown badges
// lock sign-in by badge at the branch as long.
namespace staff {

inline constexpr int kWrongPinsToLock = 5;
inline constexpr int kLockMinutes = 5;
// Unknown badges further apart than this do not count as one row.
inline constexpr int kBadgeRowMinutes = 15;

struct Person
{
    int id = 0;
    QString name;
    Role role;
};

struct SignIn
{
    // BadgesLocked: sign-in by badge at the branch, after unknown badges.
    enum class Result { SignedIn, WrongPin, Locked, Unknown, BadgesLocked };
    Result result = Result::Unknown;
    std::optional<Person> person;
    QDateTime lockedUntil; // Locked (also after the wrong PIN that locked)
    int wrongInRow = 0;    // WrongPin
    QString message() const;
};

// Active staff for the sign-in screen, by name.
QList<Person> activeStaff(DbSession &session);
// Makes sure the roles exist: the three defaults go in when the table is empty.
void ensureDefaultRoles(DbSession &session);

// Checks `pin` for the person (constant-time comparison of its Argon2id hash).
// `cisloPC`, `stredisko`: where, for the audit trail.
SignIn signIn(DbSession &session, int personId, const QString &pin, const QString &cisloPC,
              const QString &stredisko);
// The person whose badge this is (active ones only), unless locked. The typed
// code is compared here with the stored digests and never sent to the server in
// any form. Five unknown badges in a row (none more than kBadgeRowMinutes after the
// one before; a known badge between them does not break the row) lock sign-in by
// badge at the branch for five minutes (a row of `karty_pokusy`, recorded in the
// audit trail).
SignIn signInByBadge(DbSession &session, const QString &code, const QString &cisloPC,
                     const QString &stredisko);

} // namespace staff

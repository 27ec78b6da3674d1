#pragma once

#include "staff/pin_hash.h"
#include "store/db_session.h"
#include "support/test_db.h"

// Adds a person as the administration would, as root (the till's user may not
// write a PIN); returns the id.
inline int addPerson(const QString &name, const QString &role, const QString &pin,
                     const QString &badge = {})
{
    testdb::rootSql(QStringLiteral("INSERT INTO prodej.obsluha (jmeno, role, pin, karta) VALUES "
                                   "('%1', '%2', '%3', '%4')")
                        .arg(name, role, pin::hash(pin),
                             badge.isEmpty() ? QString() : pin::badgeDigest(badge)));
    DbSession db;
    db.open(testdb::settings());
    return db.scalar(QStringLiteral("SELECT MAX(id) FROM obsluha")).toInt();
}

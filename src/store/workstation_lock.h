#pragma once

#include <QString>

class DbSession;

// One till per workstation number: the work tables tmp<CisloPC>... belong to one
// running program. The server holds a named lock for the session's connection and
// frees it when the connection ends, also when the program crashed or its cable
// was cut (the server drops a connection idle for longer than `idleSeconds`; a
// running till keeps its own alive, see DbSession::keepAlive).
namespace workstation {

inline constexpr int kIdleSeconds = 120;
inline constexpr int kWaitSeconds = 2; // for the lock of a connection being closed

// The lock's name: the database and the workstation number (hashed when the two
// are longer than a lock name may be).
QString lockName(const QString &database, const QString &cisloPC);

// Takes the lock on the session's connection, or throws UserError naming
// `CisloPC` when another connection holds it.
void takeLock(DbSession &session, const QString &cisloPC, int idleSeconds = kIdleSeconds);

} // namespace workstation

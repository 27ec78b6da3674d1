#pragma once

#include "store/commit_script.h"

#include <QString>

class DbSession;

inline const QString kReceiptAlreadyCorrected =
    QStringLiteral("Účtenka %1 už byla opravena (storno účtenkou %2). Znovu ji opravit nelze.");

// Commits the work receipt as one transaction: all or nothing. On failure the
// transaction is rolled back, so `uctenky`, `seznam`, `dlterm` and the work
// receipt (a transactional table) are exactly as before. A deadlock (also a
// commit that lost to another node of a cluster) is tried again, up to `attempts`
// times in all; a lock-wait timeout up to three times.
// When the connection is lost with the commit's answer, the receipt found stored
// is the commit's (its number is returned), one not stored is committed again on
// the new connection, and when neither can be told the cashier is told so
// (UserError): goods entered again would be sold twice.
// Reads the stock lines and the receipt's year from the work receipt itself;
// returns the new receipt number, which also stays in @CiUc on the connection.
// Throws DbError, or UserError when the branch's numbers for the year are used up
// or when the receipt a correction cancels was corrected meanwhile (checked in
// the commit's transaction, so two tills cannot both store a storno of it).
qint64 UlozUcte(DbSession &session, CommitInput input, int attempts = 8);
// The same for one open order of table service: only the lines of `stul`.
qint64 commitTableOrder(DbSession &session, CommitInput input, const QString &stul,
                        int attempts = 8);

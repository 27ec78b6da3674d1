#pragma once

#include <QString>

class DbSession;

// QR payment ("QR Platba") at the till: the variable symbol a customer pays with
// and what the commit records of it.
namespace qr {

// The number the branch's next receipt is about to get: the symbol of a counter
// sale's QR payment (another till may take the number first; the commit records
// the symbol actually paid with).
qint64 expectedReceiptNumber(DbSession &session, const QString &stredisko, int year);
// The symbol of an open order, kept while it is open: unique among the orders,
// and never a receipt number (those have ten digits).
qint64 openOrderSymbol(DbSession &session, const QString &cisloPC, const QString &stul);
// Run in the commit of a QR payment: the receipt (@CiUc) and its symbol.
QString recordStatement(const QString &stredisko, qint64 symbol);
// Run in the commit of a table's payment: the order's symbol is free again.
QString forgetOrderStatement(const QString &cisloPC, const QString &stul);

} // namespace qr

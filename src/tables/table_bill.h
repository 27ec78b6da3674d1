#pragma once

#include "print/report.h"

class DbSession;
class TableSale;

// The bill of the current open order (template ucet.fr3 in `templateFolder`): its
// lines (`rows`, the branch as `first.strediska.*`), `stul`, `cas`, the amount due
// `k_uhrade` and, when QR payment is on, the code paying it with the order's own
// variable symbol (see setQrCodeVariables). Throws DbError.
Report tableBill(DbSession &session, TableSale &sale, const QString &templateFolder);

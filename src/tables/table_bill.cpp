/*
 * Builds the bill report of the order being served. Its rows are the order's lines in the
 * workstation's receipt table, joined with their branch and ordered by id2. Its variables are the
 * table, the time, the amount due and the QR payment.
 */
#include "tables/table_bill.h"

#include "print/qr_code.h"
#include "sale/payment.h"
#include "startup/station.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "tables/table_sale.h"
#include "text/text_utils.h"

#include <QDir>

Report tableBill(DbSession &session, TableSale &sale, const QString &templateFolder)
{
    const QString lines = sale.tables().receipt();
    Report bill;
    bill.setData(session.query(
        QStringLiteral("select * from %1 LEFT JOIN strediska ON (%1.stredisko=strediska.stredisko) "
                       "where %1.stul=%2 order by %1.id2")
            .arg(lines, sql::quote(sale.currentTable()))));
    bill.loadFromFile(QDir(templateFolder).filePath(QStringLiteral("ucet.fr3")));
    sale.SpoctiSoucet();
    const int due = sale.amountDue();
    bill.setVariable(QStringLiteral("stul"), sale.currentTable());
    bill.setVariable(QStringLiteral("cas"), text::formatDateTime(QDateTime::currentDateTime()));
    bill.setVariable(QStringLiteral("k_uhrade"), double(due));
    const QrSettings &qr = sale.config().qr;
    // The symbol is 0 when QR is off or nothing is due, and then no payment text is passed.
    const qint64 symbol = qr.enabled && due > 0 ? sale.qrSymbol() : 0;
    // The amount goes in hundredths: 250 due becomes 25000.
    setQrCodeVariables(bill, symbol > 0 ? qr.paymentText(qint64(due) * 100, symbol) : std::nullopt,
                       symbol, qr.iban);
    return bill;
}

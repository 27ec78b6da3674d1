/*
 * Runs table service on top of the counter sale by narrowing every read and write on the
 * workstation's work receipt table to the current order through its `stul` column, so several open
 * orders share one table. start() prepares the session and the work tables, and caches the column
 * list that copyForRefund() later uses. Most changes to lines end with SpoctiSoucet(), so m_total
 * follows the current order. Deleting an order and copying a receipt for refund each run inside
 * withinTransaction together with their audit statement. Committing adds statements that clear the
 * order's kitchen ticket records and, when QR payment is on, its QR record.
 */
#include "tables/table_sale.h"

#include "sale/qr_payment.h"
#include "sale/receipt_commit.h"
#include "sale/receipt_lines.h"
#include "sale/receipt_scripts.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "tables/kitchen_tickets.h"

namespace {

// The columns of `uctenky` in table order, with the line number left to the work
// receipt: a copied line must not keep the number of a line of another open order.
QString copyColumns(DbSession &session)
{
    QStringList columns;
    QSqlQuery q = session.query(QStringLiteral("show columns from uctenky"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        // Each name is backquoted, except `id2`, which becomes the literal 0: columns `id`, `id2`,
        // `nazev` give "`id`,0,`nazev`".
        columns << (name.compare(QLatin1String("id2"), Qt::CaseInsensitive) == 0
                        ? QStringLiteral("0")
                        : QLatin1Char('`') + name + QLatin1Char('`'));
    }
    // The list stays in SHOW COLUMNS order, so it lines up with the columns of an INSERT ...
    // SELECT into the same table layout.
    return columns.join(QLatin1Char(','));
}

} // namespace

void TableSale::start(const Config &config)
{
    // m_tables is cleared first and assigned only after the tables exist and the copy columns are
    // read, so a start() that throws part way leaves close() returning early.
    m_tables.reset();
    m_config = config;
    m_gate.setEnabled(config.staffSignIn);
    // Table service knows no stock control, stock recount or customer display.
    m_config.nepovolitDoMinusu = false;
    m_config.prepocitatStav = false;
    m_config.panel = 0;
    m_station.openSession(config, m_session);
    m_station.ico.clear();
    startRegistration(config);
    const WorkTables tables(m_station.cisloPC);
    tables.ensureForTableService(m_session);
    m_copyColumns = copyColumns(m_session);
    m_tables = tables;
    // A fresh ReceiptState, so no refund source or QR symbol is carried over from an earlier run.
    m_receipt = ReceiptState{};
    SpoctiSoucet();
    recordProgramEvent(audit::kProgramStarted);
}

void TableSale::close()
{
    if (!m_tables)
        return;
    recordProgramEvent(audit::kProgramEnded);
    m_tables->dropAtClose(m_session, true);
    m_tables.reset();
}

void TableSale::setCurrentTable(const QString &tableId)
{
    m_currentTable = tableId;
}

std::optional<TableSale::OrderHolder> TableSale::orderHolder()
{
    // The EXISTS clause makes an order that has no lines in the work receipt have no holder, even
    // when objednavky_obsluha still holds a row for its table.
    QSqlQuery q = m_session.query(
        QStringLiteral("SELECT h.obsluha, IFNULL(o.jmeno, '') FROM objednavky_obsluha h LEFT "
                       "JOIN obsluha o ON o.id = h.obsluha WHERE h.cislopc = %1 AND h.stul = %2 "
                       "AND EXISTS (SELECT 1 FROM %3 WHERE stul = h.stul)")
            .arg(sql::quote(m_station.cisloPC), sql::quote(m_currentTable), m_tables->receipt()));
    if (!q.next())
        return std::nullopt;
    return OrderHolder{q.value(0).toInt(), q.value(1).toString()};
}

void TableSale::holdOrder(const std::optional<OrderHolder> &takenFrom)
{
    // With nobody signed in, no holder is written and no takeover is recorded.
    if (!person())
        return;
    // The holder row and the takeover audit record are written in one transaction, so a takeover
    // is not stored without its record.
    m_session.inTransaction([&] {
        m_session.exec(QStringLiteral("REPLACE INTO objednavky_obsluha (cislopc, stul, obsluha) "
                                      "VALUES (%1, %2, %3)")
                           .arg(sql::quote(m_station.cisloPC), sql::quote(m_currentTable),
                                QString::number(person()->id)));
        if (takenFrom)
            recordEvent(audit::kOrderTakenOver, total(), 0,
                        QStringLiteral("od: %1").arg(takenFrom->name));
    });
}

bool TableSale::lineWasSent(int id2)
{
    // The kitchen has more of the product than the order's other lines hold.
    const QString uct = m_tables->receipt();
    // Compares the kitchen's quantity in `bony` with the sum of the other lines of the same
    // product (same jkpov and name, NULL read as '') in this order. For example, bony 3 against 2
    // elsewhere gives true, because part of this line was sent; bony 2 against 2 gives false. A
    // missing bony row counts as 0.
    return m_session
        .scalar(QStringLiteral("SELECT IFNULL((SELECT b.mnoz FROM bony b WHERE b.cislopc = %1 AND "
                               "b.stul = l.stul AND b.jkpov = IFNULL(l.jkpov, '') AND b.nazev = "
                               "IFNULL(l.nazev, '')), 0) > (SELECT IFNULL(SUM(o.mnoz), 0) FROM %2 "
                               "o WHERE o.stul = l.stul AND IFNULL(o.jkpov, '') = IFNULL(l.jkpov, "
                               "'') AND IFNULL(o.nazev, '') = IFNULL(l.nazev, '') AND o.id2 <> "
                               "l.id2) FROM %2 l WHERE l.id2 = %3")
                    .arg(sql::quote(m_station.cisloPC), uct, QString::number(id2)))
        .toBool();
}

QString TableSale::orderCondition() const
{
    return QStringLiteral(" WHERE stul=") + sql::quote(m_currentTable);
}

void TableSale::ZapisFofr(const QSqlRecord &product, int pocet, double unitQuantity)
{
    m_session.exec(tableLineInsertStatement(m_station.cisloPC, product, pocet, unitQuantity,
                                            m_station.stredisko, m_currentTable,
                                            QDateTime::currentDateTime()),
                   Trace::Au);
    SpoctiSoucet();
}

double TableSale::SpoctiSoucet()
{
    m_total = isReady() ? m_session
                              .scalar(QStringLiteral("select sum(cenar) from ") +
                                      m_tables->receipt() + orderCondition())
                              .toDouble()
                        : 0.0;
    return m_total;
}

bool TableSale::hasLines()
{
    return orderHasLines(m_currentTable);
}

bool TableSale::orderHasLines(const QString &stul)
{
    // LIMIT 1 turns this into a bare existence test for the given `stul`.
    return isReady() && m_session
                            .query(QStringLiteral("select 1 from ") + m_tables->receipt() +
                                   QStringLiteral(" where stul=") + sql::quote(stul) +
                                   QStringLiteral(" limit 1"))
                            .next();
}

qint64 TableSale::UlozUcte()
{
    CommitInput input = commitInput();
    // The kitchen ticket records of this order are forgotten as part of the commit, so a later
    // order on the same table starts with no owed items.
    input.finalStatements << KitchenTickets::forgetOrderStatement(m_station.cisloPC,
                                                                  m_currentTable);
    if (m_config.qr.enabled)
        input.finalStatements << qr::forgetOrderStatement(m_station.cisloPC, m_currentTable);
    const qint64 number = commitTableOrder(m_session, input, m_currentTable);
    wakeRegistration();
    // Refund source and QR symbol belong to the committed receipt only and must not carry over to
    // the next order.
    m_receipt.refundSource = 0;
    m_receipt.qrSymbol = 0;
    SpoctiSoucet();
    return number;
}

qint64 TableSale::qrSymbol()
{
    return qr::openOrderSymbol(m_session, m_station.cisloPC, m_currentTable);
}

void TableSale::copyForRefund(qint64 number)
{
    // The current table switches to "xx" before the script is built, so orderCondition() inside
    // the audit statement names the "xx" lines that the copy replaces.
    m_currentTable = kStornoOrder;
    m_session.runScript(
        withinTransaction(
            tableCopyForRefundScript(m_station.cisloPC, number, kStornoOrder, m_copyColumns),
            audit::linesDeletedStatement(auditSource(), m_tables->receipt(), orderCondition(),
                                         audit::replacedBy(number))),
        Trace::A4);
    m_receipt.refundSource = number;
    SpoctiSoucet();
}

bool TableSale::loadReplacesLines()
{
    // A refund copy always goes into "xx", so whether loading replaces lines depends on that
    // order, not on the current one.
    return orderHasLines(kStornoOrder);
}

void TableSale::deleteAllLines()
{
    // An empty order runs no script and writes no audit entry.
    if (!hasLines())
        return;
    m_session.runScript(withinTransaction(deleteOrderScript(m_station.cisloPC, m_currentTable),
                                          audit::linesDeletedStatement(
                                              auditSource(), m_tables->receipt(), orderCondition(),
                                              QStringLiteral("všechny řádky"))),
                        Trace::Au);
    SpoctiSoucet();
}

QStringList TableSale::sendTickets(const TicketPrinter &print)
{
    // Before start() has prepared the tables, nothing is sent and no failure message is returned.
    if (!isReady())
        return {};
    return KitchenTickets(m_session, m_station.cisloPC, m_station.stredisko, m_routing)
        .send(m_currentTable, print);
}

QString TableSale::receiptLinesQuery() const
{
    return ::receiptLinesQuery(m_station.cisloPC, m_currentTable);
}

#pragma once

#include "sale/counter_sale.h"
#include "tables/kitchen_tickets.h"

// Table service's logic, apart from its window: the counter sale's, per open
// order. All open orders of the workstation live in its work receipt table, keyed
// by `stul`, across runs; everything here reads and writes the current order only.
class TableSale : public CounterSale
{
public:
    // The order a copy for refund goes into.
    static inline const QString kStornoOrder = QStringLiteral("xx");

    using CounterSale::CounterSale;

    // Settings, connection and the work receipt table, created only when missing
    // (open orders stay). No `Ico`, no stock control, no customer display.
    void start(const Config &config) override;
    // Drops the storno and left-over tables, and the work receipt only when no
    // order is open.
    void close() override;

    const QString &currentTable() const { return m_currentTable; }
    // Switches to another order; SpoctiSoucet() then gives its total.
    void setCurrentTable(const QString &tableId);

    // Staff sign-in: who holds the current order (its opener, or who took it
    // over); nobody for an order without lines.
    struct OrderHolder
    {
        int id = 0;
        QString name;
    };
    std::optional<OrderHolder> orderHolder();
    // The person signed in holds the current order from now on; taken from
    // another, that is recorded.
    void holdOrder(const std::optional<OrderHolder> &takenFrom);

    void ZapisFofr(const QSqlRecord &product, int pocet, double unitQuantity) override;
    double SpoctiSoucet() override;
    bool hasLines() override;
    bool loadReplacesLines() override;
    bool orderHasLines(const QString &stul);
    // Commits the current order only; a refund keeps the payment type of its lines.
    qint64 UlozUcte() override;
    qint64 qrSymbol() override;
    // Copies the receipt into order "xx", replacing what that order held, and
    // makes it the current order.
    void copyForRefund(qint64 number) override;
    // Deletes the lines of the current order only.
    void deleteAllLines() override;
    bool lineWasSent(int id2) override;
    QString receiptLinesQuery() const override;

    // Order tickets: where they print (nothing configured: none).
    void setTicketRouting(const TicketRouting &routing) { m_routing = routing; }
    // Sends the current order's new items (and STORNO items) to their printers;
    // the messages of the printers that failed (their items stay owed).
    QStringList sendTickets(const TicketPrinter &print);

protected:
    bool decimalPiecesAllowed() const override { return true; }
    QString auditOrder() const override { return m_currentTable; }

private:
    QString orderCondition() const;

    QString m_currentTable;
    TicketRouting m_routing;
    QString m_copyColumns; // the committed lines' columns, as the copy for refund reads them
};

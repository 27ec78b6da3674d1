#pragma once

#include <optional>

#include "sale/ui/counter_sale_window.h"
#include "tables/kitchen_tickets.h"

class TableMapWindow;
class TableSale;

// The table receipt screen, the main window of table service: the counter-sale
// screen working on one open order at a time, chosen on the table map.
class TableSaleWindow : public CounterSaleWindow
{
    Q_OBJECT
public:
    TableSaleWindow(const QString &iniPath, Station &station, PaymentDialog &platit,
                    ProductListWindow &nabcen, const LaunchSwitches &switches,
                    QWidget *parent = nullptr);

    TableSale &tableSale();
    TableMapWindow &map() const { return *m_map; }
    const QString &currentPanel() const { return m_currentPanel; }
    // Where the order tickets go: by default printed from "bon.fr3" on the
    // CUPS queue of [Bony] in prodej.ini.
    void setTicketPrinter(TicketPrinter print) { m_ticketPrinter = std::move(print); }

protected:
    QString typedCode(const QString &text) const override;
    void afterStart() override;
    void afterPayment() override;
    void linesRefreshed() override;
    // The map shows the order left for the refund copy as after "STOLY".
    void leavingOrder() override;
    void personChanged() override;
    // "PŘESUN": moves lines to the order chosen on the map.
    void Button11Click() override;
    // "STOLY": change table on the map.
    void Button4Click() override;
    // Leaving an order: its new items go to the kitchen and the bar first.
    // Tickets still owed after sending: paying would forget them.
    bool beforePayment() override;
    void sendTicketsClick() override;
    void billClick() override;

private:
    // Shows the current order: its id, its lines and its total.
    void showCurrentOrder();
    // Staff sign-in: the current order is the person's, or taken over with the
    // right to (recorded); false when refused.
    bool mayWorkOnOrder();
    // Staff sign-in: the current order is the person's or nobody's (asks nothing;
    // true when the server fails).
    bool holdsOrder();
    // Sends the current order's tickets; a failing printer gives a message.
    void sendTickets();
    // Sends the current order's tickets; the failures, nothing shown (nothing
    // when the database failed, which was shown).
    std::optional<QStringList> trySendTickets();

    TableMapWindow *m_map;
    QString m_currentPanel;
    TicketPrinter m_ticketPrinter;
};

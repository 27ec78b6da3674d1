#include "tables/ui/table_sale_window.h"

#include "print/cups_print.h"
#include "print/report.h"
#include "print/ui/report_output.h"
#include "startup/station.h"
#include "tables/table_bill.h"
#include "tables/table_sale.h"
#include "tables/ui/move_dialog.h"
#include "tables/ui/table_map_window.h"
#include "text/text_utils.h"
#include "widgets/error_box.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

TableSaleWindow::TableSaleWindow(const QString &iniPath, Station &station, PaymentDialog &platit,
                                 ProductListWindow &nabcen, const LaunchSwitches &switches,
                                 QWidget *parent)
    : CounterSaleWindow(
          ReceiptScreen::TableService,
          [&station](DbSession &session) { return std::make_unique<TableSale>(station, session); },
          iniPath, platit, nabcen, switches, parent),
      m_map(new TableMapWindow(this))
{
    // The next waiter goes on choosing a table on it.
    m_map->setProperty(kStaysOverLock, true);
}

TableSale &TableSaleWindow::tableSale()
{
    return static_cast<TableSale &>(sale());
}

QString TableSaleWindow::typedCode(const QString &text) const
{
    // Looked up as typed: no keyboard digit repair, the separator is "°°" itself.
    return text;
}

void TableSaleWindow::afterStart()
{
    tableSale().setTicketRouting(TicketRouting::load(iniPath()));
    if (!runGuarded(this,
                    [this] { m_map->FillMapTotals(session(), tableSale().station().cisloPC); }))
        return;
    Button4Click();
}

void TableSaleWindow::afterPayment()
{
    Button4Click();
}

void TableSaleWindow::linesRefreshed()
{
    m_tableLabel->setText(tableSale().currentTable());
}

void TableSaleWindow::leavingOrder()
{
    sendTickets();
    const TableSale &sale = tableSale();
    m_map->RefreshLeftTable(sale.currentTable(), m_currentPanel, sale.total(),
                            text::formatAmount(sale.total()));
    // "xx" has no panel of its own: leaving it later must not clear a name panel.
    m_currentPanel.clear();
}

void TableSaleWindow::Button4Click()
{
    if (!isReady())
        return;
    HotKey(false);
    sendTickets();
    TableSale &sale = tableSale();
    m_map->RefreshLeftTable(sale.currentTable(), m_currentPanel, sale.total(),
                            text::formatAmount(sale.total()));
    const QString previous = sale.currentTable();
    const QString previousPanel = m_currentPanel;
    // Until the person is on an order they may work on: one chosen and refused, or
    // Esc, goes back to the order left when that one is theirs, else to the map.
    for (;;) {
        QString tableId = previous;
        if (m_map->choose(tableId, m_currentPanel)) {
            sale.setCurrentTable(tableId);
            if (mayWorkOnOrder())
                break;
            sale.setCurrentTable(previous);
            m_currentPanel = previousPanel;
        }
        if (holdsOrder())
            break;
    }
    showCurrentOrder();
}

bool TableSaleWindow::holdsOrder()
{
    TableSale &sale = tableSale();
    if (!sale.gate().enabled() || !sale.person())
        return true;
    std::optional<TableSale::OrderHolder> holder;
    // A failing server (said) ends the choosing: no order can be worked on then.
    if (!runGuarded(this, [&] { holder = sale.orderHolder(); }))
        return true;
    return !holder || holder->id == sale.person()->id;
}

bool TableSaleWindow::mayWorkOnOrder()
{
    TableSale &sale = tableSale();
    if (!sale.gate().enabled() || !sale.person())
        return true;
    std::optional<TableSale::OrderHolder> holder;
    if (!runGuarded(this, [&] { holder = sale.orderHolder(); }))
        return false;
    if (holder && holder->id == sale.person()->id)
        return true;
    // The take-over is recorded with its approver.
    staff::Gate::Permit permit;
    if (holder && !(permit = ask(staff::Action::TakeOverOrder)))
        return false;
    return runGuarded(this, [&] { sale.holdOrder(holder); });
}

void TableSaleWindow::personChanged()
{
    // The order on the screen is another waiter's: take it over, or choose another.
    if (isReady() && !mayWorkOnOrder())
        Button4Click();
}

void TableSaleWindow::Button11Click()
{
    if (!isReady())
        return;
    const staff::Gate::Permit permit = ask(staff::Action::MoveLines);
    if (!permit)
        return;
    HotKey(false);
    TableSale &sale = tableSale();
    const QString source = sale.currentTable();
    const QString sourcePanel = m_currentPanel;
    QString target = source;
    m_map->choose(target, m_currentPanel);
    // The screen goes on with the target order: another waiter's only with the
    // right to take it over.
    sale.setCurrentTable(target);
    const bool mayMove = target == source || mayWorkOnOrder();
    sale.setCurrentTable(source);
    std::optional<MoveDialog> move;
    if (mayMove)
        move.emplace(session(), sale.station().cisloPC, source, target, this);
    if (move && move->run()) {
        runGuarded(this, [&] {
            const double remaining = move->sourceTotalAfterMove();
            m_map->RefreshMoveSource(source, remaining, text::formatAmount(remaining));
        });
    } else {
        target = source;
        m_currentPanel = sourcePanel;
    }
    sale.setCurrentTable(target);
    showCurrentOrder();
}

void TableSaleWindow::showCurrentOrder()
{
    m_tableLabel->setText(tableSale().currentTable());
    // recover() reads the order's total and lines and gives the keys back.
    recover();
}

void TableSaleWindow::sendTicketsClick()
{
    if (!isReady())
        return;
    HotKey(false);
    sendTickets();
    recover();
}

void TableSaleWindow::billClick()
{
    if (!isReady() || switches().noPrint)
        return;
    HotKey(false);
    std::optional<Report> bill;
    if (runGuarded(this, [&] { bill = tableBill(session(), tableSale(), templateFolder()); })) {
        if (switches().designer)
            designReport(*bill, this);
        else if (!bill->prepare())
            showError(this, bill->error());
        else if (const QString error = printReportJob(*bill); !error.isEmpty())
            showError(this, QStringLiteral("Účet se nevytiskl: %1").arg(error));
    }
    recover();
}

std::optional<QStringList> TableSaleWindow::trySendTickets()
{
    QStringList failures;
    const TicketPrinter print =
        m_ticketPrinter ? m_ticketPrinter
                        : cupsTicketPrinter(templateFolder(), tableSale().station().cisloPC);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool sent = runGuarded(this, [&] { failures = tableSale().sendTickets(print); });
    QApplication::restoreOverrideCursor();
    if (!sent)
        return std::nullopt;
    return failures;
}

bool TableSaleWindow::beforePayment()
{
    const std::optional<QStringList> failures = trySendTickets();
    if (!failures)
        return false; // the database failed, and said so
    if (failures->isEmpty())
        return true;
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Prodej"),
                    QStringLiteral("Bon se nevytiskl (%1).\nPo zaplacení objednávky se tyto "
                                   "položky na tiskárnu už nepošlou.\n\nZaplatit přesto? "
                                   "Položky pak předejte kuchyni nebo baru jinak. Jinak zvolte "
                                   "Zpět a bon pošlete klávesou F7 (BON), až bude tiskárna "
                                   "v pořádku.")
                        .arg(failures->join(QStringLiteral("; "))),
                    QMessageBox::NoButton, this);
    QPushButton *pay = ask.addButton(QStringLiteral("Zaplatit"), QMessageBox::AcceptRole);
    ask.setDefaultButton(ask.addButton(QStringLiteral("Zpět"), QMessageBox::RejectRole));
    ask.exec();
    return ask.clickedButton() == pay;
}

// The failures are the printers' problems (cupsTicketPrinter in
// tables/kitchen_tickets); the items stay owed until a BON prints them.
void TableSaleWindow::sendTickets()
{
    const std::optional<QStringList> failures = trySendTickets();
    if (failures && !failures->isEmpty())
        showError(this, QStringLiteral("Bon se nevytiskl (%1).\nPoložky zůstávají k odeslání: "
                                       "po opravě tiskárny je pošle klávesa F7 (BON) nebo "
                                       "odchod z objednávky.")
                            .arg(failures->join(QStringLiteral("; "))));
}

// The counter-sale screen's hand-offs to other windows and devices: payment and
// refund with drawer and print, reprint, price change, product list, terminal
// notes, reports, day totals.

#include "sale/ui/counter_sale_window.h"

#include "print/cups_print.h"
#include "print/ui/report_output.h"
#include "reports/day_totals.h"
#include "reports/ui/day_close_dialog.h"
#include "reports/ui/product_list_window.h"
#include "reports/ui/sales_report_window.h"
#include "reports/ui/terminal_notes_window.h"
#include "sale/receipt_models.h"
#include "sale/ui/payment_dialog.h"
#include "sale/ui/price_change_dialog.h"
#include "sale/ui/receipt_number_dialog.h"
#include "startup/station.h"
#include "widgets/error_box.h"
#include "widgets/exit_line_edit.h"

#include <QDate>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableView>

void CounterSaleWindow::Button5Click()
{
    if (!m_sale->isReady())
        return;
    // Nothing to pay: the drawer opens only as itself, with its own right.
    bool empty = true;
    // If checking for lines throws, nothing happens: no drawer and no payment.
    if (!runGuarded(this, [&] { empty = !m_sale->hasLines(); }))
        return;
    if (empty) {
        openDrawerWithoutSale();
        afterPayment(); // at the tables: back to the map, as after a payment
        return;
    }
    HotKey(false);
    // If beforePayment returns false, the screen is rebuilt and no payment starts.
    if (!beforePayment()) {
        recover();
        return;
    }
    const int due = m_sale->amountDue();
    // Money paid out is a refund, whatever made the receipt negative; its approval
    // lasts until the receipt is committed.
    staff::Gate::Permit refund;
    // The refund permit is a local that lives until the method ends, which is past UlozUcte.
    if (due < 0 && !(refund = ask(staff::Action::Refund))) {
        recover();
        return;
    }
    // A correction approved for the person who loaded it: another one finishing it
    // asks again.
    staff::Gate::Permit correction;
    ReceiptState &receipt = m_sale->receipt();
    if (const auto &person = m_sale->person();
        receipt.correctedReceipt > 0 && person && person->id != receipt.correctionBy) {
        if (!(correction = ask(staff::Action::Correction))) {
            recover();
            return;
        }
        receipt.correctionApprover = correction.approver();
        receipt.correctionBy = person->id;
    }
    m_display.amountDue(due);
    std::optional<QrOffer> qr;
    if (m_sale->config().qr.enabled)
        qr = QrOffer{m_sale->config().qr, [this] { return m_sale->qrSymbol(); }};
    PaymentDialog::DueWithCard dueWithCard;
    // At the tables dueWithCard stays empty, so the dialog gets no card-discount amount.
    if (!tableService())
        dueWithCard = [this](int discount) { return m_sale->amountDue(discount); };
    // The display follows the amount due only while the dialog is open; the connection is removed
    // right after.
    const QMetaObject::Connection display =
        connect(&m_platit, &PaymentDialog::amountDueChanged, this,
                [this](int due) { m_display.amountDue(due); });
    const std::optional<PaymentChoice> choice = m_platit.platba(
        due, m_sale->config().platbaKartou, m_session, dueWithCard, qr ? &*qr : nullptr);
    disconnect(display);
    if (choice) {
        // The payment choice must be in the receipt state before UlozUcte reads it.
        receipt.paymentMode = choice->mode;
        receipt.paid = choice->paid;
        receipt.cardDiscount = choice->cardDiscount;
        receipt.cardNumber = choice->cardNumber;
        receipt.qrSymbol = choice->qrSymbol;
        qint64 number = 0;
        // The drawer opens only for cash, and printing only after a commit that succeeded; a
        // failed commit does neither.
        if (runGuarded(this, [&] { number = m_sale->UlozUcte(); })) {
            m_display.farewell();
            if (choice->mode == PaymentMode::Cash)
                openDrawer(number);
            printAfterCommit(number);
        }
        m_code->clear();
    } else {
        // Cancelling the dialog is recorded, and the receipt stays open.
        runGuarded(this, [&] { m_sale->recordPaymentCancelled(); });
    }
    // Card discount and card number are cleared on every path after the dialog, so the next
    // receipt does not start with them.
    receipt.cardDiscount = 0;
    receipt.cardNumber.clear();
    recover();
    afterPayment();
}

void CounterSaleWindow::openDrawerWithoutSale()
{
    if (!m_sale->isReady() || !m_drawer.isConfigured())
        return;
    const staff::Gate::Permit permit = ask(staff::Action::DrawerOpen);
    if (!permit)
        return;
    // Receipt 0 marks a drawer opening that has no sale.
    openDrawer(0);
    focusCodeField();
}

void CounterSaleWindow::openDrawer(qint64 receipt)
{
    if (!m_drawer.isConfigured())
        return;
    // open() returns error text, and an empty text means the drawer opened; only then is the
    // opening recorded.
    if (const QString problem = m_drawer.open(); !problem.isEmpty())
        showError(this, problem);
    else
        runGuarded(this, [&] { m_sale->recordDrawerOpened(receipt); });
}

void CounterSaleWindow::printAfterCommit(qint64 number)
{
    if (m_switches.noPrint)
        return;
    // Right after the commit, on its connection: the data set reads @CiUc.
    ReceiptPrint print(m_screen, m_sale->config().typUctenky, m_templateFolder);
    print.setVatRates(m_sale->config().vatRates);
    // The customer waits for the registration's POK a moment at most.
    if (!runGuarded(this, [&] {
            const eet::ReceiptRegistration registration =
                m_sale->registrationForPrint(number, true);
            print.load(m_session);
            print.setRegistration(registration);
            print.setQrPayment(m_sale->config().qr);
        }))
        return;
    // With the designer switch, the report opens in the designer instead of printing.
    if (m_switches.designer) {
        designReport(print.report(), this);
        return;
    }
    // A failed prepare and a failed print job give the same message saying the receipt is stored;
    // an empty error from printReportJob means it printed.
    QString error;
    if (!print.report().prepare())
        error = print.report().error();
    else if ((error = printReportJob(print.report())).isEmpty())
        return;
    showError(this, QStringLiteral("Účtenka %1 je uložena, ale nevytiskla se: %2\n"
                                   "Vytisknout ji lze znovu tlačítkem TISK (F9).")
                        .arg(number)
                        .arg(error));
}

void CounterSaleWindow::Button66Click()
{
    if (!m_sale->isReady())
        return;
    // A refund needs the Refund right. The drawer is offered after every refund that was
    // committed, whatever the payment mode.
    const staff::Gate::Permit permit = ask(staff::Action::Refund);
    if (!permit)
        return;
    HotKey(false);
    qint64 number = 0;
    if (runGuarded(this, [&] { number = m_sale->refund(); })) {
        openDrawer(number); // the money goes back to the customer
        printAfterCommit(number);
    }
    // Card fields are cleared as after a payment, whether or not the refund succeeded.
    m_sale->receipt().cardDiscount = 0;
    m_sale->receipt().cardNumber.clear();
    recover();
}

void CounterSaleWindow::dayCloseClick()
{
    // The figures on the screen are the interim report; the close has its own right.
    if (!m_sale->isReady())
        return;
    const staff::Gate::Permit permit = ask(staff::Action::XReport);
    if (!permit)
        return;
    HotKey(false);
    DayCloseDialog dialog(m_session, m_sale->config(), m_sale->station().cisloPC,
                          m_sale->station().stredisko, m_templateFolder, m_switches, this);
    // The close and trail rights are asked only when the dialog uses those actions.
    dialog.setMayClose([this] { return ask(staff::Action::DayClose); });
    dialog.setMayShowTrail([this] { return ask(staff::Action::TakingsReports); });
    // The dialog is shown only when its first refresh succeeds.
    if (dialog.refresh())
        dialog.exec();
    HotKey(true);
    focusCodeField();
}

void CounterSaleWindow::Button9Click()
{
    if (!m_sale->isReady())
        return;
    const staff::Gate::Permit permit = ask(staff::Action::Reprint);
    if (!permit)
        return;
    const QModelIndex current = m_today->currentIndex();
    // The running number of the selected receipt is the dialog's default; 0 when no row is
    // current.
    const int running =
        current.isValid()
            ? m_todayModel->index(current.row(), TodayReceiptsModel::Cislo).data().toInt()
            : 0;
    std::optional<qint64> number;
    const bool asked = runGuarded(this, [&] {
        ReceiptNumberDialog dialog(this);
        number =
            dialog.ask(QDate::currentDate().year() - 2000, m_sale->station().stredisko, running);
    });
    ReceiptPrint print(m_screen, m_sale->config().typUctenky, m_templateFolder);
    print.setVatRates(m_sale->config().vatRates);
    // Printing goes ahead only when the dialog ran, returned a number, and loading that receipt
    // did not throw.
    if (asked && number && runGuarded(this, [&] {
            print.load(m_session, *number);
            print.setRegistration(m_sale->registrationForPrint(*number, false));
            print.setQrPayment(m_sale->config().qr);
        })) {
        // At the counter a preview; at the tables straight to a printer, chosen first.
        if (!tableService() || m_switches.designer)
            showReport(print.report(), m_switches.designer, this);
        else if (!print.report().prepare())
            showError(this, print.report().error());
        else if (QString error; !printReport(print.report(), true, this, &error))
            showError(this, error);
    }
    focusCodeField();
}

void CounterSaleWindow::Button4Click()
{
    changeLinePrice();
}

void CounterSaleWindow::changeLinePrice()
{
    if (!m_sale->isReady())
        return;
    // A role that may not change prices at all is told so before the dialog; the
    // discount is known after it.
    if (m_sale->gate().refuses(staff::Action::PriceChange))
        return;
    HotKey(false);
    const QModelIndex current = m_lines->currentIndex();
    // Nothing is changed without a current line in a list that has rows.
    if (m_linesModel->rowCount() > 0 && current.isValid()) {
        const int id2 = m_linesModel->id2At(current.row());
        runGuarded(this, [&] {
            const CounterSale::LinePrices prices = m_sale->linePrices(id2);
            PriceChangeDialog dialog(this);
            // Table lines carry no purchase price.
            const std::optional<double> purchase =
                tableService() ? std::nullopt : std::optional<double>(prices.purchasePrice);
            const auto change = dialog.ask(prices.listPrice, purchase);
            if (!change)
                return;
            const staff::Gate::Permit permit =
                ask(staff::Action::PriceChange,
                    staff::discountPercent(prices.listPrice, change->newPrice));
            if (!permit)
                return;
            // A negative price pays money out: a refund.
            staff::Gate::Permit refund;
            // The price change and the refund permits both stay in scope until changePrice has
            // run.
            if (change->newPrice < 0 && !(refund = ask(staff::Action::Refund)))
                return;
            m_sale->changePrice(id2, change->newPrice, change->percent, change->discountKc);
        });
    }
    // recover runs whether or not the price changed, so lines and total are reloaded.
    recover();
}

void CounterSaleWindow::Button11Click()
{
    // Nothing happens while config().terminal is 0.
    if (!m_sale->isReady() || m_sale->config().terminal == 0)
        return;
    const staff::Gate::Permit permit = ask(staff::Action::TerminalNotes);
    if (!permit)
        return;
    HotKey(false);
    // The delivery customer is cleared before the notes window opens, so a cancelled window leaves
    // none.
    m_sale->receipt().deliveryCustomer.clear();
    TerminalNotesWindow notes(m_session, m_sale->station().stredisko, this);
    if (notes.exec() == QDialog::Accepted) {
        const QString customer = notes.currentCustomer();
        runGuarded(this, [&] {
            staff::Gate::Permit drop;
            // The note is taken over only when the open lines may be dropped.
            if (mayDropOpenReceipt(drop))
                m_sale->takeOverNote(customer);
        });
    }
    recover();
}

void CounterSaleWindow::Button3Click()
{
    if (!m_sale->isReady())
        return;
    const staff::Gate::Permit permit = ask(staff::Action::ProductList);
    if (!permit)
        return;
    HotKey(false);
    // showList gets -1 when prepocitatStav is set and 0 otherwise.
    const int tag =
        m_nabcen.showList(m_sale->station().cisloPC, m_sale->config().prepocitatStav ? -1 : 0);
    // A tag below 1 means nothing was chosen: back to an empty code field.
    if (tag < 1) {
        m_code->clear();
        HotKey(true);
        focusCodeField();
        return;
    }
    // The flag is cleared so the quantity prompt uses the field and not the keypad window.
    m_keypadUsed = false;
    // Exactly the product chosen: its code is shown, not read as if typed.
    const QString jkpov = m_nabcen.currentJkpov();
    m_code->setText(jkpov);
    focusCodeField();
    // enterProduct gets jkpov as it is, without passing through typedCode.
    enter([&] { return m_sale->enterProduct(jkpov); });
}

void CounterSaleWindow::Button10Click()
{
    if (!m_sale->isReady())
        return;
    const staff::Gate::Permit permit = ask(staff::Action::TakingsReports);
    if (!permit)
        return;
    SalesReportWindow reports(m_session, m_sale->station().cisloPC, m_sale->station().stredisko,
                              m_switches, QFileInfo(m_templateFolder).absoluteFilePath(), this);
    reports.setVatRates(m_sale->config().vatRates);
    reports.exec();
    focusCodeField();
}

void CounterSaleWindow::LabelSoucetSDblClick()
{
    if (!m_sale->isReady())
        return;
    // Today's takings are the takings' figures.
    const staff::Gate::Permit permit = ask(staff::Action::TakingsReports);
    if (!permit)
        return;
    // The configuration is read again from the ini file on each double-click instead of using
    // m_sale->config().
    const Config config = Config::load(m_iniPath);
    DayTotals totals;
    // If reading the totals throws, no box is shown.
    if (!runGuarded(this, [&] {
            totals = readDayTotals(m_session, config, m_sale->station().cisloPC,
                                   m_sale->station().stredisko);
        }))
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Prodej"), dayTotalsMessage(totals),
                    QMessageBox::Ok, this);
    box.exec();
}

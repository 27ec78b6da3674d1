// The counter-sale screen's own commands: item entry and the quantity prompt, the
// line list, deleting lines, today's receipts for correction and copy, the keypad.

#include "sale/ui/counter_sale_window.h"

#include "sale/receipt_models.h"
#include "text/text_utils.h"
#include "widgets/error_box.h"
#include "widgets/exit_line_edit.h"
#include "widgets/please_wait_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>

void CounterSaleWindow::Edit1Exit()
{
    // m_entryRunning is set for the whole of an entry, so leaving the field again while one runs
    // does nothing. An empty field or a sale that is not ready also does nothing.
    if (m_entryRunning || !m_sale->isReady() || m_code->text().isEmpty())
        return;
    // The corrected code is written back into the field so the cashier sees what was looked up;
    // enterCode receives that corrected text.
    const QString fixed = typedCode(m_code->text());
    m_code->setText(fixed);
    enter([&] { return m_sale->enterCode(fixed); });
}

void CounterSaleWindow::enter(const std::function<EntryOutcome()> &entry)
{
    // Hot keys go off here. afterLineWritten, abandon and recover turn them back on; on the Prompt
    // path they stay off until Edit2Exit finishes.
    m_entryRunning = true;
    if (m_sale->config().dotykMonitor && m_keypadWindow)
        m_keypadWindow->hide();
    HotKey(false);
    EntryOutcome outcome;
    // runGuarded returns false when the entry threw; recover then recomputes the total and reloads
    // both lists.
    if (!runGuarded(this, [&] { outcome = entry(); })) {
        recover();
        m_entryRunning = false;
        return;
    }
    // Written refreshes the lines, Prompt opens the quantity prompt, and any other result shows
    // its message and clears the code.
    switch (outcome.result) {
    case EntryOutcome::Result::Written:
        afterLineWritten();
        break;
    case EntryOutcome::Result::Prompt:
        openPrompt(outcome.prompt);
        break;
    default:
        showMessage(outcome.message);
        abandon();
    }
    m_entryRunning = false;
}

QString CounterSaleWindow::typedCode(const QString &text) const
{
    return text::fixScannerDigits(text);
}

void CounterSaleWindow::openPrompt(const QuantityPrompt &prompt)
{
    m_promptName->setText(prompt.name);
    m_promptPrice->setText(prompt.price);
    m_promptStock->setText(prompt.stock);
    m_unit->setText(prompt.unit);
    for (QWidget *w :
         {static_cast<QWidget *>(m_promptName), static_cast<QWidget *>(m_promptPrice),
          static_cast<QWidget *>(m_promptStock), static_cast<QWidget *>(m_quantityCaption),
          static_cast<QWidget *>(m_quantity), static_cast<QWidget *>(m_unit)})
        w->show();
    // Table service has no stock: its place shows the order.
    m_promptStock->setVisible(!tableService());
    // With the touch monitor and the keypad already in use, the quantity is typed on the keypad
    // window starting from "1". Otherwise the field gets "1" fully selected, so typing replaces
    // it.
    if (m_sale->config().dotykMonitor && m_keypadUsed && m_keypadWindow) {
        m_quantity->clear();
        // The product is chosen: leaving the code field later must not enter the
        // code again, and a scan must not add to it.
        m_code->clear();
        m_keypadWindow->showFor(this, Keypad::Target::QuantityField, QStringLiteral("1"));
        return;
    }
    m_quantity->setText(QStringLiteral("1"));
    focusField(m_quantity);
    m_quantity->selectAll();
}

void CounterSaleWindow::hidePrompt()
{
    for (QWidget *w :
         {static_cast<QWidget *>(m_promptName), static_cast<QWidget *>(m_promptPrice),
          static_cast<QWidget *>(m_promptStock), static_cast<QWidget *>(m_quantityCaption),
          static_cast<QWidget *>(m_quantity), static_cast<QWidget *>(m_unit)})
        w->hide();
}

void CounterSaleWindow::Edit2Exit()
{
    // Only acts while the prompt is visible and no entry is running.
    if (m_entryRunning || !m_quantity->isVisible())
        return;
    m_entryRunning = true;
    QString text = m_quantity->text();
    // Dots become commas before the text goes to leaveQuantityPrompt, so "2.5" is passed as "2,5".
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    m_quantity->setText(text);
    EntryOutcome outcome;
    const bool ok = runGuarded(this, [&] { outcome = m_sale->leaveQuantityPrompt(text); });
    // StayInPrompt keeps the prompt open with its message and clears the run flag, so the next
    // exit from the field tries again.
    if (ok && outcome.result == EntryOutcome::Result::StayInPrompt) {
        showMessage(outcome.message);
        focusField(m_quantity);
        m_entryRunning = false;
        return;
    }
    // In every other outcome the prompt is hidden, including when leaveQuantityPrompt threw.
    hidePrompt();
    if (!ok)
        recover();
    else if (outcome.result == EntryOutcome::Result::Written)
        afterLineWritten();
    else {
        showMessage(outcome.message);
        abandon();
    }
    m_entryRunning = false;
}

void CounterSaleWindow::afterLineWritten()
{
    m_code->clear();
    // The refresh has its own guard, so a failed refresh does not stop the display update or the
    // return of the hot keys.
    runGuarded(this, [this] { refreshLines(); });
    const QSqlRecord &product = m_sale->lastProduct();
    // The total text handed to the display is the one refreshLines has just set through showTotal.
    m_display.lineWritten(product.value(QStringLiteral("zkratka")).toString(),
                          product.value(QStringLiteral("pcsd")).toDouble(), m_total->text());
    focusCodeField();
    HotKey(true);
}

void CounterSaleWindow::abandon()
{
    m_code->clear();
    focusCodeField();
    HotKey(true);
}

void CounterSaleWindow::recover()
{
    hidePrompt();
    m_code->clear();
    try {
        // The total is recomputed before refreshLines shows it. ZobrDen reloads today's list, and
        // any exception here is swallowed.
        m_sale->SpoctiSoucet();
        refreshLines();
        ZobrDen();
    } catch (const std::exception &) {
        // The message about the server has been shown already.
    }
    focusCodeField();
    HotKey(true);
}

void CounterSaleWindow::refreshLines()
{
    if (!m_sale->isReady())
        return;
    m_session.fillModel(*m_linesModel, m_sale->receiptLinesQuery());
    // Fetching every row makes rowCount the full count, so the row selected below really is the
    // last one.
    while (m_linesModel->canFetchMore())
        m_linesModel->fetchMore();
    // The list points at the last line, the one written last.
    if (const int rows = m_linesModel->rowCount(); rows > 0)
        m_lines->setCurrentIndex(m_linesModel->index(rows - 1, ReceiptLinesModel::Nazev));
    m_lines->scrollToBottom();
    adjustColumns();
    showTotal();
    linesRefreshed();
}

void CounterSaleWindow::showTotal()
{
    // Every change of the lines has recomputed the total already.
    m_total->setText(text::formatAmount(m_sale->total()));
}

void CounterSaleWindow::ZobrDen()
{
    m_session.fillModel(*m_todayModel, m_sale->todayReceiptsQuery());
    // The number, date and payment type columns are hidden, and the total is moved to the last
    // visual position.
    for (int c :
         {TodayReceiptsModel::Cisuctenky, TodayReceiptsModel::Datum, TodayReceiptsModel::Typplatby})
        m_today->hideColumn(c);
    QHeaderView *header = m_today->horizontalHeader();
    header->moveSection(header->visualIndex(TodayReceiptsModel::Soucetu), header->count() - 1);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // Row 0 is the newest receipt, because of the query's order.
    if (m_todayModel->rowCount() > 0)
        m_today->setCurrentIndex(m_todayModel->index(0, TodayReceiptsModel::Cislo));
}

void CounterSaleWindow::deleteLineKey()
{
    if (m_linesModel->rowCount() == 0)
        return;
    // The first press only focuses the list and selects the last line when none is current; the
    // next press deletes.
    if (!m_lines->hasFocus()) {
        m_lines->setFocus(Qt::ShortcutFocusReason);
        if (!m_lines->currentIndex().isValid())
            m_lines->setCurrentIndex(
                m_linesModel->index(m_linesModel->rowCount() - 1, ReceiptLinesModel::Nazev));
        return;
    }
    smazRadkuF8();
}

void CounterSaleWindow::smazRadkuF8()
{
    const QModelIndex current = m_lines->currentIndex();
    if (!current.isValid() || !m_sale->isReady())
        return;
    const int id2 = m_linesModel->id2At(current.row());
    bool sent = false;
    // Whether the line was sent is looked up only when staff sign-in is on, and a failed lookup
    // stops the delete. A sent line needs the DeleteSentLine right.
    if (m_sale->config().staffSignIn && !runGuarded(this, [&] { sent = m_sale->lineWasSent(id2); }))
        return;
    const staff::Gate::Permit permit =
        ask(sent ? staff::Action::DeleteSentLine : staff::Action::DeleteLine);
    if (!permit)
        return;
    double removed = 0;
    // The delete and the refresh share one guard; if either throws, recover rebuilds the screen
    // from the server.
    if (!runGuarded(this, [&] {
            removed = m_sale->deleteLine(id2);
            refreshLines();
        })) {
        recover();
        return;
    }
    // The customer display gets the removed amount and the new total.
    m_display.lineDeleted(removed, m_total->text());
    focusCodeField();
}

void CounterSaleWindow::allowBelowStock()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Prodej"),
                    QStringLiteral("Povolit položku do mínusu?"), QMessageBox::NoButton, this);
    QPushButton *allow = box.addButton(QStringLiteral("Povolit"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Zpět"), QMessageBox::RejectRole);
    box.exec();
    // Only the "Povolit" button allows the item, and only once; any other way of closing the box
    // leaves the sale as it was.
    if (box.clickedButton() == allow)
        m_sale->allowBelowStockOnce();
    focusCodeField();
}

void CounterSaleWindow::deleteAllLines()
{
    if (!m_sale->isReady())
        return;
    const staff::Gate::Permit permit = ask(staff::Action::DeleteAllLines);
    if (!permit)
        return;
    if (!runGuarded(this, [this] {
            m_sale->deleteAllLines();
            refreshLines();
        }))
        recover();
}

bool CounterSaleWindow::todayListReady()
{
    // Two presses: the first only moves into today's list to choose a receipt.
    if (m_todayModel->rowCount() == 0)
        return false;
    if (!m_today->hasFocus()) {
        m_today->setFocus(Qt::ShortcutFocusReason);
        if (!m_today->currentIndex().isValid())
            m_today->setCurrentIndex(m_todayModel->index(0, TodayReceiptsModel::Cislo));
        return false;
    }
    return m_today->currentIndex().isValid();
}

qint64 CounterSaleWindow::selectedReceipt() const
{
    // Reads the hidden Cisuctenky column, the full receipt number, of the current row.
    return m_todayModel->index(m_today->currentIndex().row(), TodayReceiptsModel::Cisuctenky)
        .data()
        .toLongLong();
}

void CounterSaleWindow::loadReceipt(const QString &caption,
                                    const std::function<void(qint64, int)> &load,
                                    std::optional<staff::Action> guard)
{
    if (!m_sale->isReady() || !todayListReady())
        return;
    // Asked at the press that loads, not at the one that only moves into the list.
    staff::Gate::Permit permit;
    // The permit stays empty when there is no guard; its approver is passed to `load` either way.
    if (guard && !(permit = ask(*guard)))
        return;
    HotKey(false);
    const qint64 number = selectedReceipt();
    runGuarded(this, [&] {
        // The lines it replaces are deleted by the load itself (a failed one
        // leaves them whole), under the approval of deleting them.
        staff::Gate::Permit drop;
        // A refused DeleteAllLines right returns here, before the wait window and before anything
        // is loaded.
        if (!mayDropOpenReceipt(drop))
            return;
        PleaseWait wait(caption);
        load(number, permit.approver());
    });
    // Also after an error: the work receipt is as the script left it, whole.
    recover();
}

bool CounterSaleWindow::mayDropOpenReceipt(staff::Gate::Permit &permit)
{
    // Permission is asked only when the load would replace lines; the caller keeps the permit
    // alive while the load runs.
    if (!m_sale->loadReplacesLines())
        return true;
    permit = ask(staff::Action::DeleteAllLines);
    return bool(permit);
}

void CounterSaleWindow::correctionKey()
{
    loadReceipt(
        QStringLiteral("Storno účtenky - čekej"),
        [this](qint64 n, int approver) {
            m_sale->loadForCorrection(n);
            // The correction's own approver, not the one of deleting the lines.
            m_sale->receipt().correctionApprover = approver;
        },
        staff::Action::Correction);
}

void CounterSaleWindow::copyKey()
{
    loadReceipt(QStringLiteral("Kopie účtenky - čekej"), [this](qint64 n, int) {
        leavingOrder();
        m_sale->copyForRefund(n);
    });
}

void CounterSaleWindow::KlvClick()
{
    focusCodeField();
    // m_keypadUsed is reset on each press and set again only when the keypad window is shown.
    // openPrompt reads it to decide between the keypad and the field.
    m_keypadUsed = false;
    if (!m_sale->config().dotykMonitor || !m_keypadWindow)
        return;
    m_keypadUsed = true;
    // Beside "Klv", above the lower panel.
    const int left = m_keypad->mapToGlobal(QPoint(m_keypad->width() + 10, 0)).x();
    const int top = m_lowerPanel->mapToGlobal(QPoint(0, 0)).y() - m_keypadWindow->height();
    m_keypadWindow->move(left, top);
    m_keypadWindow->showFor(this, Keypad::Target::CodeField, QString());
}

QLineEdit *CounterSaleWindow::keypadCodeField()
{
    return m_code;
}

QLineEdit *CounterSaleWindow::keypadQuantityField()
{
    return m_quantity;
}

void CounterSaleWindow::keypadCodeEntered()
{
    // Keypad entries go through the same exit as a typed code, with the same re-entry guard.
    Edit1Exit();
}

void CounterSaleWindow::keypadQuantityEntered()
{
    // Likewise, the keypad's quantity goes through the typed quantity exit.
    Edit2Exit();
}

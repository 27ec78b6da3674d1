/*
 * Shows one branch's EET records in a read-only grid and lets the cashier queue one for sending
 * again. refresh fills RecordsModel with two queries joined by UNION ALL and then sets Czech
 * captions by position. RecordsModel::data formats the time and amount columns for display.
 * resendChosen takes the record id from column 0 of the current row, asks eet::requestResend to
 * mark it, wakes the sender thread if there is one and refreshes.
 */
#include "fiscal/ui/eet_records_window.h"

#include "fiscal/eet_outbox.h"
#include "fiscal/eet_sender.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "text/text_utils.h"
#include "widgets/error_box.h"
#include "widgets/read_only_grid.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Captions set here, not as the statement's aliases: a name that passes through
// the connection's character set may come back without its háčky.
const QString kColumns = QStringLiteral(
    "SELECT id, cisuctenky, dat_trzby, celk_trzba, CASE stav WHEN 'P' THEN 'evidováno' WHEN "
    "'C' THEN 'čeká' WHEN 'K' THEN 'odmítnuto' ELSE 'jen ověřeno' END, pok, pokusy, chyba, "
    "varovani, transakce FROM eet_trzby ");
// One caption per selected column, in the SELECT's order: ten in all.
const QStringList kCaptions{QStringLiteral("Záznam"),    QStringLiteral("Účtenka"),
                            QStringLiteral("Čas tržby"), QStringLiteral("Částka"),
                            QStringLiteral("Stav"),      QStringLiteral("POK"),
                            QStringLiteral("Pokusy"),    QStringLiteral("Poslední chyba"),
                            QStringLiteral("Varování"),  QStringLiteral("Transakce")};
// Positions in that select list (dat_trzby and celk_trzba); they must move with it.
enum Column { TimeColumn = 2, AmountColumn = 3 };

} // namespace

QVariant EetRecordsWindow::RecordsModel::data(const QModelIndex &index, int role) const
{
    // Answered before the base model is asked, so every amount cell is right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() == AmountColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    const QVariant value = QSqlQueryModel::data(index, role);
    // Null values and roles other than display pass through untouched, so a missing time stays
    // blank.
    if (role != Qt::DisplayRole || value.isNull())
        return value;
    if (index.column() == AmountColumn)
        return text::formatAmount(value.toDouble());
    if (index.column() == TimeColumn)
        return eet::readableTime(value.toString());
    return value;
}

EetRecordsWindow::EetRecordsWindow(DbSession &session, QString stredisko, EetSenderThread *sender,
                                   QWidget *parent)
    : QDialog(parent), m_session(session), m_stredisko(std::move(stredisko)), m_sender(sender),
      m_grid(readOnlyGrid(&m_model, QStringLiteral("eetRecords"), this))
{
    setWindowTitle(QStringLiteral("Evidence tržeb EET"));
    resize(1100, 600);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *resend =
        buttons->addButton(QStringLiteral("Odeslat znovu"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Zavřít"), QDialogButtonBox::RejectRole);
    connect(resend, &QPushButton::clicked, this, &EetRecordsWindow::resendChosen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buttons);
}

void EetRecordsWindow::refresh()
{
    // Quoted before being placed in the statement text.
    const QString branch = sql::quote(m_stredisko);
    runGuarded(this, [&] {
        // Waiting, refused and verified-only rows (C, K, O) come first, oldest first, up to 1000.
        // Registered rows (P) follow, newest first, up to 300. The parentheses let each part keep
        // its own ORDER BY and LIMIT.
        m_session.fillModel(
            m_model, QStringLiteral("(") + kColumns +
                         QStringLiteral("WHERE stav IN ('C', 'K', 'O') AND stredisko = %1 ORDER "
                                        "BY id LIMIT 1000) UNION ALL (")
                             .arg(branch) +
                         kColumns +
                         QStringLiteral("WHERE stav = 'P' AND stredisko = %1 ORDER BY id DESC "
                                        "LIMIT 300)")
                             .arg(branch));
        // Captions are set by position after the fill.
        for (int c = 0; c < kCaptions.size(); ++c)
            m_model.setHeaderData(c, Qt::Horizontal, kCaptions.at(c));
    });
    m_grid->resizeColumnsToContents();
}

void EetRecordsWindow::resendChosen()
{
    const QModelIndex current = m_grid->currentIndex();
    // Without a current cell, nothing is sent and the grid is not refreshed.
    if (!current.isValid())
        return;
    // The id comes from column 0 of the current row, whichever column is selected.
    const qint64 id = m_model.index(current.row(), 0).data().toLongLong();
    // The sender is woken only when runGuarded returns true and a sender exists.
    if (runGuarded(this, [&] { eet::requestResend(m_session, id); }) && m_sender)
        m_sender->wake();
    // Refreshes even when the request failed, so the grid shows the database as it now is.
    refresh();
}

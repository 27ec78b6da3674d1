#include "fiscal/ui/eet_records_window.h"

#include "fiscal/eet_outbox.h"
#include "fiscal/eet_sender.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "widgets/error_box.h"
#include "widgets/read_only_grid.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kColumns = QStringLiteral(
    "SELECT id AS `Záznam`, cisuctenky AS `Účtenka`, dat_trzby AS `Čas tržby`, celk_trzba AS "
    "`Částka`, CASE stav WHEN 'P' THEN 'evidováno' WHEN 'C' THEN 'čeká' WHEN 'K' THEN "
    "'odmítnuto' ELSE 'jen ověřeno' END AS `Stav`, pok AS `POK`, pokusy AS `Pokusy`, chyba AS "
    "`Poslední chyba`, varovani AS `Varování`, transakce AS `Transakce` FROM eet_trzby ");

} // namespace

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
    const QString branch = sql::quote(m_stredisko);
    runGuarded(this, [&] {
        m_session.fillModel(
            m_model, QStringLiteral("(") + kColumns +
                         QStringLiteral("WHERE stav IN ('C', 'K', 'O') AND stredisko = %1 ORDER "
                                        "BY id LIMIT 1000) UNION ALL (")
                             .arg(branch) +
                         kColumns +
                         QStringLiteral("WHERE stav = 'P' AND stredisko = %1 ORDER BY id DESC "
                                        "LIMIT 300)")
                             .arg(branch));
    });
    m_grid->resizeColumnsToContents();
}

void EetRecordsWindow::resendChosen()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    const qint64 id = m_model.index(current.row(), 0).data().toLongLong();
    if (runGuarded(this, [&] { eet::requestResend(m_session, id); }) && m_sender)
        m_sender->wake();
    refresh();
}

#include "fiscal/ui/eet_status_button.h"

#include "fiscal/eet_sender.h"
#include "fiscal/ui/eet_records_window.h"
#include "store/db_session.h"
#include "widgets/state_colours.h"

EetStatusButton::EetStatusButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("EetStatusButton { text-align: left; padding: 2px 6px; }"));
    hide();
    m_timer.setInterval(15000);
    connect(&m_timer, &QTimer::timeout, this, &EetStatusButton::refresh);
    connect(this, &QPushButton::clicked, this, &EetStatusButton::openRecords);
}

void EetStatusButton::attach(DbSession &session, QString stredisko, int deadlineHours, bool blocked,
                             EetSenderThread *sender)
{
    m_blocked = blocked;
    if (m_sender)
        disconnect(m_sender.data(), nullptr, this, nullptr);
    m_session = &session;
    m_stredisko = std::move(stredisko);
    m_deadlineHours = deadlineHours;
    m_sender = sender;
    setVisible(sender != nullptr);
    if (!sender) {
        m_timer.stop();
        return;
    }
    connect(sender, &EetSenderThread::progressed, this, &EetStatusButton::refresh);
    m_timer.start();
    refresh();
}

void EetStatusButton::refresh()
{
    if (!m_session || !m_sender) {
        hide();
        return;
    }
    try {
        m_status =
            eet::statusOf(eet::readCounts(*m_session, m_stredisko), m_deadlineHours, m_blocked);
    } catch (const std::exception &) {
        // The screen says what the database does; the line keeps its last state.
        return;
    }
    setText(m_status.text);
    setToolTip(m_status.text);
    // Scoped to the button: a bare style sheet would colour every window opened
    // over it too (the records window was all pale green, its buttons flat).
    setStyleSheet(QStringLiteral("EetStatusButton { text-align: left; padding: 2px 6px; border: "
                                 "none; ") +
                  stateColours(m_status.level) + QLatin1Char('}'));
}

void EetStatusButton::openRecords()
{
    if (!m_session)
        return;
    const auto open = [this] {
        // Over the sale window, not a child of this button and its style.
        EetRecordsWindow records(*m_session, m_stredisko, m_sender, window());
        records.refresh();
        records.exec();
    };
    if (m_recordsGuard)
        m_recordsGuard(open);
    else
        open();
    refresh();
}

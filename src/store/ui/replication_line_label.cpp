#include "store/ui/replication_line_label.h"

#include "store/db_session.h"
#include "widgets/state_colours.h"

ReplicationLineLabel::ReplicationLineLabel(QWidget *parent) : QLabel(parent)
{
    hide();
    m_timer.setInterval(15000);
    connect(&m_timer, &QTimer::timeout, this, &ReplicationLineLabel::refresh);
}

void ReplicationLineLabel::attach(DbSession &session)
{
    m_session = &session;
    m_timer.start();
    refresh();
}

void ReplicationLineLabel::refresh()
{
    if (!m_session)
        return;
    try {
        m_state = line::read(*m_session);
    } catch (const std::exception &) {
        // The screen says what the database does; the line keeps its last state.
        return;
    }
    setVisible(m_state.chain);
    // A server of no chain (or no right to see its connections) stays one for this
    // run: no statement every quarter minute for nothing.
    if (!m_state.chain) {
        m_timer.stop();
        return;
    }
    // Each change goes to the program's log: when the line went red, and why.
    if (m_state.text != text())
        qInfo("Linka k centrále: %s", qPrintable(m_state.text));
    setText(m_state.text);
    setToolTip(m_state.details);
    setStyleSheet(QStringLiteral("ReplicationLineLabel { padding: 2px 6px; ") +
                  stateColours(m_state.level) + QLatin1Char('}'));
}

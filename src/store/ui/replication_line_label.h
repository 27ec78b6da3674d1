#pragma once

#include "store/replication_line.h"

#include <QLabel>
#include <QTimer>

class DbSession;

// The line of a chain's branch to its centre in one line on the sale screen
// ("Centrála: spojeno, vše předáno", "Centrála nedostupná, prodává se dál; čeká
// 153 změn od 10:32"): amber while cut off or slow, red when the centre lacks the
// branch's data or will soon (replication_line.h says when). Hidden
// on a server of no chain, which it then no longer asks. Refreshed every quarter
// minute; the tooltip holds the server's own words.
class ReplicationLineLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ReplicationLineLabel(QWidget *parent = nullptr);
    void attach(DbSession &session);
    void refresh();

private:
    DbSession *m_session = nullptr;
    QTimer m_timer;
    line::State m_state;
};

#pragma once

#include "fiscal/eet_outbox.h"

#include <functional>

#include <QPointer>
#include <QPushButton>
#include <QTimer>

class DbSession;
class EetSenderThread;

// The registrations' state in one line on the sale screen ("EET: vše odesláno",
// "EET: 3 čeká, nejstarší 12 min"): amber from an hour, red from a day and on a
// refusal. Refreshed every quarter minute and whenever the sender answers; a
// click opens the records.
class EetStatusButton : public QPushButton
{
    Q_OBJECT
public:
    explicit EetStatusButton(QWidget *parent = nullptr);
    // Shown only with a sender; hidden otherwise.
    // `blocked`: the settings let the sender send nothing (said in red).
    void attach(DbSession &session, QString stredisko, int deadlineHours, bool blocked,
                EetSenderThread *sender);
    void refresh();
    // Staff sign-in: the records (every receipt's amount) open through `guard`,
    // which runs the opening it is given only when the person may see them.
    using Guard = std::function<void(const std::function<void()> &open)>;
    void setRecordsGuard(Guard guard) { m_recordsGuard = std::move(guard); }
    eet::Status status() const { return m_status; }

private:
    void openRecords();

    DbSession *m_session = nullptr;
    QString m_stredisko;
    int m_deadlineHours = 48;
    bool m_blocked = false;
    QPointer<EetSenderThread> m_sender; // goes with the sale's run
    QTimer m_timer;
    eet::Status m_status;
    Guard m_recordsGuard;
};

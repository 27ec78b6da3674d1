// The receipt screen's staff sign-in: the lock screen at start and after the idle
// time, and the approval of an action beyond the person's role.

#include "sale/ui/counter_sale_window.h"

#include "sale/ui/sign_in_dialog.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "widgets/error_box.h"

#include <QApplication>
#include <QTimer>

void TFuctenka::startStaffSignIn()
{
    if (!m_sale->config().staffSignIn)
        return;
    runGuarded(this, [this] { staff::ensureDefaultRoles(m_session); });
    m_baseTitle = windowTitle();
    if (m_sale->config().idleMinutes > 0 && !m_idleLock) {
        m_idleLock = new QTimer(this);
        m_idleLock->setSingleShot(true);
        m_idleLock->setInterval(qRound(m_sale->config().idleMinutes * 60 * 1000));
        connect(m_idleLock, &QTimer::timeout, this, [this] {
            // Not over a dialog that is open: the lock comes when it closes.
            if (QApplication::activeModalWidget())
                m_idleLock->start();
            else
                lockScreen();
        });
        qApp->installEventFilter(this);
    }
    lockScreen();
}

void TFuctenka::lockScreen()
{
    if (!m_sale->config().staffSignIn)
        return;
    const bool keys = m_hotKeysOn;
    HotKey(false);
    SignInDialog dialog(m_session, m_sale->station().cisloPC, m_sale->station().stredisko,
                        SignInDialog::Purpose::Lock,
                        QStringLiteral("Přihlaste se: vyberte jméno a zadejte PIN, nebo "
                                       "načtěte kartu."),
                        this);
    dialog.exec();
    m_sale->setPerson(dialog.person());
    m_sale->setApprover(0);
    if (dialog.person())
        setWindowTitle(m_baseTitle + QStringLiteral(" — ") + dialog.person()->name);
    if (m_idleLock)
        m_idleLock->start();
    HotKey(keys);
    focusCodeField();
}

bool TFuctenka::mayDo(staff::Action action)
{
    m_sale->setApprover(0);
    const std::optional<staff::Person> &person = m_sale->person();
    if (!m_sale->config().staffSignIn || !person)
        return true;
    const QString what = staff::caption(action);
    switch (staff::decide(person->role, action)) {
    case staff::Decision::Allowed:
        return true;
    case staff::Decision::Refused:
        showError(this, QStringLiteral("%1 (%2) nemá oprávnění: %3.")
                            .arg(person->name, person->role.name, what));
        return false;
    case staff::Decision::NeedsApproval:
        break;
    }
    SignInDialog dialog(m_session, m_sale->station().cisloPC, m_sale->station().stredisko,
                        SignInDialog::Purpose::Approval,
                        QStringLiteral("%1: %2 potřebuje schválení. Schvaluje obsluha s "
                                       "oprávněním.")
                            .arg(what, person->name),
                        this);
    const bool approved = dialog.exec() == QDialog::Accepted && dialog.person();
    focusCodeField();
    if (!approved)
        return false;
    const staff::Person approver = *dialog.person();
    if (approver.id == person->id ||
        staff::decide(approver.role, action) != staff::Decision::Allowed) {
        showError(this, QStringLiteral("%1 (%2) nemůže schválit: %3.")
                            .arg(approver.name, approver.role.name, what));
        return false;
    }
    m_sale->setApprover(approver.id);
    // Both persons in the trail, also for actions that leave no event of their own.
    runGuarded(this, [&] { m_sale->recordApproval(what); });
    return true;
}

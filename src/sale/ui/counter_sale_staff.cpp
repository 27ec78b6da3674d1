// The receipt screen's staff sign-in: the lock screen at start and after the idle
// time, and the approval of an action beyond the person's role.

#include "sale/ui/counter_sale_window.h"

#include "sale/ui/sign_in_dialog.h"
#include "sale/ui/staff_admin_dialog.h"
#include "staff/staff_admin.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "widgets/error_box.h"
#include "widgets/legend_button.h"

#include <QApplication>
#include <QShortcut>
#include <QTimer>

bool TFuctenka::startStaffSignIn()
{
    if (!m_sale->config().staffSignIn)
        return true;
    bool first = false;
    runGuarded(this, [&] {
        staff::ensureDefaultRoles(m_session);
        first = staff::needsFirstAdministrator(m_session);
    });
    // A shop switching staff sign-in on: its first administrator, before anyone signs in.
    if (first) {
        audit::Source who = m_sale->auditSource();
        who.obsluha = 0;
        StaffAdminDialog(m_session, who, this).exec();
        // Closed with nobody added: no one could pass the lock screen.
        bool nobody = false;
        runGuarded(this, [&] { nobody = staff::activeStaff(m_session).isEmpty(); });
        if (nobody) {
            showError(this, kNobodyToSignIn);
            close();
            return false;
        }
    }
    m_baseTitle = windowTitle();
    m_personButton->show();
    auto key = [this](const QKeySequence &sequence, auto slot) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        shortcut->setEnabled(m_hotKeysOn);
        connect(shortcut, &QShortcut::activated, this, slot);
        m_hotKeys << shortcut;
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F2), &TFuctenka::changePerson);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2), &TFuctenka::administerStaff);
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
    return true;
}

void TFuctenka::lockScreen()
{
    signInOver(false);
}

void TFuctenka::changePerson()
{
    signInOver(true);
}

void TFuctenka::signInOver(bool change)
{
    if (!m_sale->config().staffSignIn)
        return;
    const bool keys = m_hotKeysOn;
    HotKey(false);
    SignInDialog dialog(m_session, m_sale->station().cisloPC, m_sale->station().stredisko,
                        change ? SignInDialog::Purpose::Change : SignInDialog::Purpose::Lock,
                        QStringLiteral("Přihlaste se: vyberte jméno a zadejte PIN, nebo "
                                       "načtěte kartu."),
                        this);
    dialog.exec();
    const bool changed =
        dialog.person() && (!m_sale->person() || m_sale->person()->id != dialog.person()->id);
    if (dialog.person() || !change) {
        m_sale->setPerson(dialog.person());
        m_sale->setApprover(0);
    }
    if (const auto &person = m_sale->person()) {
        setWindowTitle(m_baseTitle + QStringLiteral(" — ") + person->name);
        m_personButton->setText(QStringLiteral("OBSLUHA\n") + person->name);
    }
    if (m_idleLock)
        m_idleLock->start();
    HotKey(keys);
    if (changed)
        personChanged();
    focusCodeField();
}

void TFuctenka::administerStaff()
{
    if (!m_sale->config().staffSignIn || !mayDo(staff::Action::StaffAdmin))
        return;
    const bool keys = m_hotKeysOn;
    HotKey(false);
    StaffAdminDialog dialog(m_session, m_sale->auditSource(), this);
    dialog.exec();
    HotKey(keys);
    focusCodeField();
}

bool TFuctenka::mayDo(staff::Action action, int discountPercent)
{
    m_sale->setApprover(0);
    const std::optional<staff::Person> &person = m_sale->person();
    if (!m_sale->config().staffSignIn || !person)
        return true;
    const QString what =
        discountPercent > 0
            ? QStringLiteral("%1 (sleva %2 %)").arg(staff::caption(action)).arg(discountPercent)
            : staff::caption(action);
    switch (staff::decide(person->role, action, discountPercent)) {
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
        staff::decide(approver.role, action, discountPercent) != staff::Decision::Allowed) {
        showError(this, QStringLiteral("%1 (%2) nemůže schválit: %3.")
                            .arg(approver.name, approver.role.name, what));
        return false;
    }
    m_sale->setApprover(approver.id);
    // Both persons in the trail, also for actions that leave no event of their own.
    runGuarded(this, [&] { m_sale->recordApproval(what); });
    return true;
}

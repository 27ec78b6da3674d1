// The receipt screen's staff sign-in: the lock screen at start and after the idle
// time, and the approval of an action beyond the person's role.

#include "sale/ui/counter_sale_window.h"

#include "staff/staff_admin.h"
#include "staff/ui/sign_in_dialog.h"
#include "staff/ui/staff_admin_dialog.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "widgets/error_box.h"
#include "widgets/legend_button.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

namespace {

// The widget that has the keys now, given them back after a dialog: an action
// waiting for its own field (today's receipts, the line list) finds it there.
class FocusKeeper
{
public:
    FocusKeeper() : m_widget(QApplication::focusWidget()) {}
    ~FocusKeeper()
    {
        if (!m_widget)
            return;
        m_widget->activateWindow();
        m_widget->setFocus(Qt::OtherFocusReason);
    }
    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

private:
    QPointer<QWidget> m_widget;
};

} // namespace

bool CounterSaleWindow::startStaffSignIn()
{
    if (!m_sale->config().staffSignIn)
        return true;
    connectGate();
    bool first = false;
    const bool here = m_sale->station().chainServer.administersStaff();
    runGuarded(this, [&] {
        staff::ensureDefaultRoles(m_session);
        first = staff::needsFirstAdministrator(m_session);
    });
    // At a branch of a chain the people come from the centre.
    if (first && !here) {
        showError(this, QStringLiteral("Přihlašování obsluhy je zapnuto, ale z centrály "
                                       "řetězce sem dosud nepřišla žádná obsluha se správou. "
                                       "Program se ukončí; založte obsluhu na centrále."));
        close();
        return false;
    }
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
    key(QKeySequence(Qt::CTRL | Qt::Key_F2), &CounterSaleWindow::changePerson);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2), &CounterSaleWindow::administerStaff);
    if (m_sale->config().idleMinutes > 0 && !m_idleLock) {
        m_idleLock = new QTimer(this);
        m_idleLock->setSingleShot(true);
        m_idleLock->setInterval(qRound(m_sale->config().idleMinutes * 60 * 1000));
        // The idle time counts input in every window of the program (eventFilter):
        // a window left open is no reason to stay signed in, the lock covers it.
        connect(m_idleLock, &QTimer::timeout, this, &CounterSaleWindow::lockScreen);
        qApp->installEventFilter(this);
    }
    lockScreen();
    return true;
}

void CounterSaleWindow::lockScreen()
{
    signInOver(false);
}

void CounterSaleWindow::changePerson()
{
    signInOver(true);
}

void CounterSaleWindow::closeWindowsOfThePersonBefore()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || !window->isModal() || window->property(kStaysOverLock).toBool())
            continue;
        // Their own exec() returns once this returns to the event loop.
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
    }
}

void CounterSaleWindow::signInOver(bool change)
{
    if (!m_sale->config().staffSignIn)
        return;
    // Not again over itself while it waits.
    if (m_idleLock)
        m_idleLock->stop();
    const bool keys = m_hotKeysOn;
    HotKey(false);
    QWidget *open = QApplication::activeModalWidget();
    SignInDialog dialog(m_session, m_sale->station().cisloPC, m_sale->station().stredisko,
                        change ? SignInDialog::Purpose::Change : SignInDialog::Purpose::Lock,
                        QStringLiteral("Přihlaste se: vyberte jméno a zadejte PIN, nebo "
                                       "načtěte kartu."),
                        open ? open : this);
    dialog.exec();
    const bool changed =
        dialog.person() && (!m_sale->person() || m_sale->person()->id != dialog.person()->id);
    if (dialog.person() || !change)
        m_sale->gate().setPerson(dialog.person());
    if (const auto &person = m_sale->person()) {
        setWindowTitle(m_baseTitle + QStringLiteral(" — ") + person->name);
        m_personButton->setText(QStringLiteral("OBSLUHA\n") + person->name);
    }
    if (m_idleLock)
        m_idleLock->start();
    if (open) {
        // Over another window: the sale screen's own steps wait until the
        // windows closed here have returned.
        if (changed) {
            closeWindowsOfThePersonBefore();
            if (!QApplication::activeModalWidget())
                QMetaObject::invokeMethod(this, &CounterSaleWindow::personChanged,
                                          Qt::QueuedConnection);
        }
        HotKey(keys);
        return;
    }
    HotKey(keys);
    if (changed)
        personChanged();
    focusCodeField();
}

void CounterSaleWindow::administerStaff()
{
    if (!m_sale->config().staffSignIn)
        return;
    if (!m_sale->station().chainServer.administersStaff()) {
        showError(this, staffAtCentreText());
        return;
    }
    const staff::Gate::Permit permit = ask(staff::Action::StaffAdmin);
    if (!permit)
        return;
    const bool keys = m_hotKeysOn;
    HotKey(false);
    StaffAdminDialog dialog(m_session, m_sale->auditSource(), this);
    dialog.exec();
    HotKey(keys);
    focusCodeField();
}

staff::Gate::Permit CounterSaleWindow::ask(staff::Action action, int discountPercent)
{
    return m_sale->gate().ask(action, discountPercent);
}

void CounterSaleWindow::connectGate()
{
    // Over the dialog that asks, when one does (the close, the price change).
    const auto over = [this]() -> QWidget * {
        QWidget *modal = QApplication::activeModalWidget();
        return modal ? modal : this;
    };
    m_sale->gate().setPrompts(
        [this, over](const QString &what,
                     const staff::Person &asker) -> std::optional<staff::Person> {
            const FocusKeeper keeper;
            SignInDialog dialog(m_session, m_sale->station().cisloPC, m_sale->station().stredisko,
                                SignInDialog::Purpose::Approval, what, over());
            dialog.leaveOut(asker.id);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.person();
        },
        [over](const QString &message) {
            const FocusKeeper keeper;
            showError(over(), message);
        });
    m_sale->gate().setRecorder(
        [this](const QString &what) { runGuarded(this, [&] { m_sale->recordApproval(what); }); });
}

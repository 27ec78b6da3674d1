/*
 * A modal dialog that lists active staff and takes either a PIN or a scanned badge in one password
 * field. The constructor loads activeStaff once into m_staff, whose order matches the list's rows,
 * so a selected row indexes m_staff directly. signIn uses PIN sign-in when a row is selected and
 * badge sign-in otherwise, then wipes the typed text. It accepts with m_person set only for
 * someone other than m_leftOut. For the lock screen, reject does nothing, so Escape and closing
 * the window are ignored.
 */
#include "staff/ui/sign_in_dialog.h"

#include "staff/pin_hash.h"
#include "widgets/error_box.h"
#include "widgets/fonts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SignInDialog::SignInDialog(DbSession &session, QString cisloPC, QString stredisko, Purpose purpose,
                           const QString &heading, QWidget *parent)
    : QDialog(parent), m_session(session), m_cisloPC(std::move(cisloPC)),
      m_stredisko(std::move(stredisko)), m_purpose(purpose), m_names(new QListWidget(this)),
      m_pin(new QLineEdit(this)), m_message(new QLabel(this))
{
    setWindowTitle(purpose == Purpose::Lock     ? QStringLiteral("Přihlášení obsluhy")
                   : purpose == Purpose::Change ? QStringLiteral("Změna obsluhy")
                                                : QStringLiteral("Schválení"));
    setModal(true);
    auto *title = new QLabel(heading, this);
    title->setFont(scaledFont(font(), 1.5));
    title->setWordWrap(true);
    m_names->setObjectName(QStringLiteral("staffNames"));
    m_names->setFont(scaledFont(font(), 1.4, false));
    // If loading fails, m_staff stays empty and only a badge can sign in.
    runGuarded(this, [this] { m_staff = staff::activeStaff(m_session); });
    for (const staff::Person &p : std::as_const(m_staff))
        m_names->addItem(QStringLiteral("%1 (%2)").arg(p.name, p.role.name));
    m_pin->setObjectName(QStringLiteral("pin"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setPlaceholderText(QStringLiteral("PIN, nebo načtěte kartu"));
    m_pin->setFont(scaledFont(font(), 1.6));
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    m_message->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(purpose == Purpose::Approval ? QStringLiteral("Schválit")
                                                                      : QStringLiteral("Přihlásit"),
                                         QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("signIn"));
    // Enter in the PIN field presses it: one entry, one attempt.
    ok->setDefault(true);
    // Without a reject button the lock screen offers no way out besides signing in.
    if (purpose != Purpose::Lock)
        buttons->addButton(QStringLiteral("ZPĚT"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_names, 1);
    layout->addWidget(m_pin);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SignInDialog::signIn);
    connect(buttons, &QDialogButtonBox::rejected, this, &SignInDialog::reject);
    connect(m_names, &QListWidget::itemClicked, m_pin, [this] { m_pin->setFocus(); });
    resize(420, 480);
    m_pin->setFocus();
}

void SignInDialog::leaveOut(int personId)
{
    m_leftOut = personId;
    // Rows are walked from the end, so removing one does not shift the indexes still to be
    // visited, and every row with that id is removed.
    for (int row = int(m_staff.size()) - 1; row >= 0; --row) {
        if (m_staff[row].id == personId) {
            m_staff.removeAt(row);
            delete m_names->takeItem(row);
        }
    }
}

void SignInDialog::reject()
{
    // The lock screen stays until someone signs in; the sale behind it waits.
    if (m_purpose != Purpose::Lock)
        QDialog::reject();
}

void SignInDialog::signIn()
{
    QString typed = m_pin->text();
    // The field is emptied before the database is asked, so a failed attempt never leaves the
    // typed PIN on screen.
    m_pin->clear();
    if (typed.isEmpty())
        return; // nothing typed is no attempt
    const int row = m_names->currentRow();
    staff::SignIn result;
    const bool ran = runGuarded(this, [&] {
        // With no valid row selected, the text is taken as a badge code, which is why one field
        // serves both.
        result = row >= 0 && row < m_staff.size()
                     ? staff::signIn(m_session, m_staff[row].id, typed, m_cisloPC, m_stredisko)
                     : staff::signInByBadge(m_session, typed, m_cisloPC, m_stredisko);
    });
    // Wiped whether or not the call succeeded.
    pin::wipe(typed);
    if (!ran)
        return;
    // A badge can bring back the left-out person even though their name is hidden from the list;
    // this refuses them after a successful sign-in.
    if (result.person && result.person->id == m_leftOut) {
        m_message->setText(QStringLiteral("Schválit musí jiná obsluha."));
        return;
    }
    if (result.person) {
        m_person = result.person;
        accept();
        return;
    }
    // An unknown badge with no name chosen gets a hint instead of the generic "unknown person"
    // message, since the user may have meant to type a PIN.
    m_message->setText(row < 0 && result.result == staff::SignIn::Result::Unknown
                           ? QStringLiteral("Vyberte své jméno a zadejte PIN, nebo načtěte kartu.")
                           : result.message());
}

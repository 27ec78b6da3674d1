/*
 * A two-tab administration dialog. The people tab edits one StaffMember at a time and saves it
 * with its PIN and badge; the roles tab edits one Role's discount limit and its decision for each
 * action. m_staff and m_roles mirror their list widgets row for row. loadStaff and loadRoles
 * refill them under a QSignalBlocker and then call showPerson or showRole by hand. m_personId
 * carries the person the form shows (0 for a new one) from showPerson or newPerson to savePerson.
 * When opened with who.obsluha 0, saving the first person closes the dialog.
 */
#include "staff/ui/staff_admin_dialog.h"

#include "staff/pin_hash.h"
#include "widgets/error_box.h"
#include "widgets/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Each combo item stores int(decision) as its data. showRole finds the item with findData and
// saveRole casts it back, so these values must stay distinct.
const QList<std::pair<staff::Decision, QString>> kDecisions{
    {staff::Decision::Allowed, QStringLiteral("Smí")},
    {staff::Decision::NeedsApproval, QStringLiteral("Se schválením")},
    {staff::Decision::Refused, QStringLiteral("Nesmí")}};

} // namespace

StaffAdminDialog::StaffAdminDialog(DbSession &session, const audit::Source &who, QWidget *parent)
    : QDialog(parent), m_session(session), m_who(who), m_people(new QListWidget(this)),
      m_name(new QLineEdit(this)), m_role(new QComboBox(this)),
      m_active(new QCheckBox(QStringLiteral("Aktivní"), this)), m_pin(new QLineEdit(this)),
      m_pinAgain(new QLineEdit(this)), m_badge(new QLineEdit(this)),
      m_noBadge(new QCheckBox(QStringLiteral("Odebrat kartu"), this)),
      m_personState(new QLabel(this)), m_roleList(new QListWidget(this)),
      m_roleName(new QLineEdit(this)), m_maxDiscount(new QSpinBox(this)),
      m_rights(new QTableWidget(this)), m_message(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Správa obsluhy"));
    // The size of the sale screen's lists, not the system's small default.
    setFont(scaledFont(font(), 1.2, false));
    m_people->setObjectName(QStringLiteral("lide"));
    m_name->setObjectName(QStringLiteral("jmeno"));
    // The same 40 characters that staff::savePerson allows.
    m_name->setMaxLength(40);
    m_role->setObjectName(QStringLiteral("role"));
    m_active->setObjectName(QStringLiteral("aktivni"));
    m_pin->setObjectName(QStringLiteral("novyPin"));
    m_pin->setEchoMode(QLineEdit::Password);
    // Eight matches pinProblem's upper limit, so a longer PIN cannot even be typed.
    m_pin->setMaxLength(8);
    m_pin->setPlaceholderText(QStringLiteral("4 až 8 číslic; prázdné: beze změny"));
    m_pinAgain->setObjectName(QStringLiteral("novyPinZnovu"));
    m_pinAgain->setEchoMode(QLineEdit::Password);
    m_pinAgain->setMaxLength(8);
    m_pinAgain->setPlaceholderText(QStringLiteral("tentýž PIN ještě jednou"));
    m_badge->setObjectName(QStringLiteral("karta"));
    // A scanned badge code is hidden like a PIN, because its clear text is the credential.
    m_badge->setEchoMode(QLineEdit::Password);
    m_badge->setPlaceholderText(QStringLiteral("načtěte kartu; prázdné: beze změny"));
    m_noBadge->setObjectName(QStringLiteral("bezKarty"));
    m_personState->setObjectName(QStringLiteral("stavObsluhy"));

    auto *newButton = new QPushButton(QStringLiteral("Nová obsluha"), this);
    newButton->setObjectName(QStringLiteral("nova"));
    auto *saveButton = new QPushButton(QStringLiteral("Uložit"), this);
    saveButton->setObjectName(QStringLiteral("ulozit"));
    connect(newButton, &QPushButton::clicked, this, &StaffAdminDialog::newPerson);
    connect(saveButton, &QPushButton::clicked, this, &StaffAdminDialog::savePerson);
    connect(m_people, &QListWidget::currentRowChanged, this, &StaffAdminDialog::showPerson);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Jméno"), m_name);
    form->addRow(QStringLiteral("Role"), m_role);
    form->addRow(QString(), m_active);
    form->addRow(QStringLiteral("Nový PIN"), m_pin);
    form->addRow(QStringLiteral("PIN znovu"), m_pinAgain);
    form->addRow(QStringLiteral("Karta"), m_badge);
    form->addRow(QString(), m_noBadge);
    form->addRow(QString(), m_personState);
    auto *personButtons = new QHBoxLayout;
    personButtons->addWidget(newButton);
    personButtons->addStretch();
    personButtons->addWidget(saveButton);
    auto *personSide = new QVBoxLayout;
    personSide->addLayout(form);
    personSide->addStretch();
    personSide->addLayout(personButtons);
    auto *peopleTab = new QWidget(this);
    auto *peopleLayout = new QHBoxLayout(peopleTab);
    peopleLayout->addWidget(m_people, 2);
    peopleLayout->addLayout(personSide, 3);

    m_roleList->setObjectName(QStringLiteral("seznamRoli"));
    m_roleName->setObjectName(QStringLiteral("nazevRole"));
    m_roleName->setMaxLength(20);
    m_maxDiscount->setObjectName(QStringLiteral("maxSleva"));
    // The same range that staff::saveRole enforces.
    m_maxDiscount->setRange(0, 100);
    m_maxDiscount->setSuffix(QStringLiteral(" %"));
    m_rights->setObjectName(QStringLiteral("prava"));
    m_rights->setColumnCount(2);
    m_rights->setHorizontalHeaderLabels({QStringLiteral("Činnost"), QStringLiteral("Smí")});
    m_rights->verticalHeader()->hide();
    m_rights->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    const QList<staff::Action> actions = staff::actions();
    // One row per action, in the order of staff::actions(). showRole and saveRole index the cell
    // widgets by that same order.
    m_rights->setRowCount(int(actions.size()));
    for (int row = 0; row < actions.size(); ++row) {
        auto *item = new QTableWidgetItem(staff::caption(actions[row]));
        // Only enabled, so the action's caption can be neither edited nor selected.
        item->setFlags(Qt::ItemIsEnabled);
        m_rights->setItem(row, 0, item);
        auto *choice = new QComboBox(m_rights);
        for (const auto &[decision, text] : kDecisions)
            choice->addItem(text, int(decision));
        m_rights->setCellWidget(row, 1, choice);
    }
    m_rights->resizeColumnToContents(1);
    auto *newRole = new QPushButton(QStringLiteral("Nová role"), this);
    newRole->setObjectName(QStringLiteral("novaRole"));
    auto *saveRoleButton = new QPushButton(QStringLiteral("Uložit roli"), this);
    saveRoleButton->setObjectName(QStringLiteral("ulozitRoli"));
    // Clearing the selection and unlocking the name lets a new name be typed; saving it then
    // creates a role under that name.
    connect(newRole, &QPushButton::clicked, this, [this] {
        m_roleList->clearSelection();
        m_roleName->clear();
        m_roleName->setReadOnly(false);
        m_roleName->setFocus();
    });
    connect(saveRoleButton, &QPushButton::clicked, this, &StaffAdminDialog::saveRole);
    connect(m_roleList, &QListWidget::currentRowChanged, this, &StaffAdminDialog::showRole);
    auto *roleForm = new QFormLayout;
    roleForm->addRow(QStringLiteral("Role"), m_roleName);
    roleForm->addRow(QStringLiteral("Sleva bez schválení do"), m_maxDiscount);
    auto *roleButtons = new QHBoxLayout;
    roleButtons->addWidget(newRole);
    roleButtons->addStretch();
    roleButtons->addWidget(saveRoleButton);
    auto *roleSide = new QVBoxLayout;
    roleSide->addLayout(roleForm);
    roleSide->addWidget(m_rights, 1);
    roleSide->addLayout(roleButtons);
    auto *rolesTab = new QWidget(this);
    auto *rolesLayout = new QHBoxLayout(rolesTab);
    rolesLayout->addWidget(m_roleList, 1);
    rolesLayout->addLayout(roleSide, 3);

    auto *tabs = new QTabWidget(this);
    tabs->addTab(peopleTab, QStringLiteral("Obsluha"));
    tabs->addTab(rolesTab, QStringLiteral("Role"));
    m_message->setObjectName(QStringLiteral("zprava"));
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Zavřít"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    // A zero administrator means the dialog was opened to set up the first administrator without
    // signing in.
    if (m_who.obsluha == 0) {
        auto *first = new QLabel(QStringLiteral("Zatím nikdo nespravuje obsluhu: založte "
                                                "vedoucího s PINem."),
                                 this);
        first->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
        layout->addWidget(first);
    }
    layout->addWidget(tabs, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_message, 1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(820, 560);

    // Roles load first, so the role combo has its items before showPerson or newPerson picks one
    // by name.
    loadRoles();
    loadStaff();
    // With nobody on file, the form starts as a new person, with the administering role chosen for
    // the first one.
    if (m_staff.isEmpty())
        newPerson();
}

void StaffAdminDialog::loadStaff(int selectId)
{
    runGuarded(this, [this] { m_staff = staff::allStaff(m_session); });
    // Clearing and refilling would emit currentRowChanged for each step; the blocker stops that,
    // and showPerson is called once below.
    const QSignalBlocker quiet(m_people);
    m_people->clear();
    int select = -1;
    for (int i = 0; i < m_staff.size(); ++i) {
        const staff::StaffMember &p = m_staff[i];
        m_people->addItem(
            QStringLiteral("%1 (%2)%3")
                .arg(p.name, p.role, p.active ? QString() : QStringLiteral(" — vyřazena")));
        if (p.id == selectId)
            select = i;
    }
    // selectId 0 falls back to the first row. An id that is not found among the people leaves no
    // row selected and the form unchanged.
    if (select < 0 && !m_staff.isEmpty() && selectId == 0)
        select = 0;
    if (select >= 0) {
        m_people->setCurrentRow(select);
        showPerson(select);
    }
}

void StaffAdminDialog::loadRoles(const QString &select)
{
    runGuarded(this, [this] { m_roles = staff::allRoles(m_session); });
    const QSignalBlocker quietList(m_roleList);
    m_roleList->clear();
    m_role->clear();
    // A name that is not found, including the default empty one, selects the first role.
    int selected = 0;
    for (int i = 0; i < m_roles.size(); ++i) {
        m_roleList->addItem(m_roles[i].name);
        m_role->addItem(m_roles[i].name);
        if (m_roles[i].name == select)
            selected = i;
    }
    if (!m_roles.isEmpty()) {
        m_roleList->setCurrentRow(selected);
        showRole(selected);
    }
}

void StaffAdminDialog::showPerson(int row)
{
    if (row < 0 || row >= m_staff.size())
        return;
    const staff::StaffMember &p = m_staff[row];
    m_personId = p.id;
    m_name->setText(p.name);
    // If the person's role is not among the combo's items, setCurrentText leaves the previous
    // choice showing.
    m_role->setCurrentText(p.role);
    m_active->setChecked(p.active);
    m_pin->clear();
    m_pinAgain->clear();
    m_badge->clear();
    m_noBadge->setChecked(false);
    // Removing a badge is offered only to someone who has one.
    m_noBadge->setEnabled(p.hasBadge);
    m_personState->setText(QStringLiteral("%1, %2").arg(
        p.hasPin ? QStringLiteral("PIN nastaven") : QStringLiteral("bez PINu"),
        p.hasBadge ? QStringLiteral("má kartu") : QStringLiteral("bez karty")));
}

void StaffAdminDialog::newPerson()
{
    m_personId = 0;
    m_people->clearSelection();
    m_name->clear();
    // The first person administers: the role that may. Anyone else starts with
    // the least; more is the administrator's choice.
    m_role->setCurrentText(staff::leastPrivilegedRole(m_roles));
    // Later matches overwrite earlier ones, so for the first administrator the last administering
    // role in list order wins over the least privileged one.
    for (const staff::Role &r : std::as_const(m_roles))
        if (m_who.obsluha == 0 &&
            staff::decide(r, staff::Action::StaffAdmin) == staff::Decision::Allowed)
            m_role->setCurrentText(r.name);
    m_active->setChecked(true);
    m_pin->clear();
    m_pinAgain->clear();
    m_badge->clear();
    m_noBadge->setChecked(false);
    m_noBadge->setEnabled(false);
    m_personState->setText(QStringLiteral("nová obsluha"));
    m_name->setFocus();
}

bool StaffAdminDialog::savePerson()
{
    // Copied out and the fields cleared at once, so the entries leave the screen on every path
    // below.
    QString pin = m_pin->text();
    QString again = m_pinAgain->text();
    QString badge = m_badge->text();
    m_pin->clear();
    m_pinAgain->clear();
    m_badge->clear();
    // Both fields empty means keep the current PIN; staff::savePerson then refuses it only when
    // the person is new.
    const QString mismatch = staff::pinEntryProblem(pin, again);
    pin::wipe(again);
    if (!mismatch.isEmpty()) {
        pin::wipe(pin);
        pin::wipe(badge);
        showError(this, mismatch);
        m_pin->setFocus();
        return false;
    }
    // The name goes untrimmed; staff::savePerson trims and checks it.
    const staff::StaffMember person{m_personId, m_name->text(), m_role->currentText(),
                                    m_active->isChecked()};
    int id = 0;
    const bool saved = runGuarded(this, [&] {
        // The person is committed in its own transaction before the badge is set, so a refused
        // badge leaves the saved person in place. For a new person, setBadge gets the id just
        // returned.
        id = staff::savePerson(m_session, m_who, person, pin);
        // A checked "remove badge" wins over a typed code and sends an empty one, which takes the
        // badge away.
        if (!badge.isEmpty() || m_noBadge->isChecked())
            staff::setBadge(m_session, m_who, id, m_noBadge->isChecked() ? QString() : badge);
    });
    pin::wipe(pin);
    pin::wipe(badge);
    if (!saved)
        return false;
    // The first administrator is set up: further changes are theirs, signed in.
    if (m_who.obsluha == 0) {
        accept();
        return true;
    }
    m_message->setText(QStringLiteral("Uloženo: %1.").arg(person.name.trimmed()));
    // Reloading from the database shows the saved values and hasPin/hasBadge, and reselects the
    // person by id.
    loadStaff(id);
    return true;
}

void StaffAdminDialog::showRole(int row)
{
    if (row < 0 || row >= m_roles.size())
        return;
    const staff::Role &r = m_roles[row];
    m_roleName->setText(r.name);
    m_roleName->setReadOnly(true); // a role's name is its key in the staff rows
    m_maxDiscount->setValue(r.maxDiscount);
    const QList<staff::Action> actions = staff::actions();
    for (int i = 0; i < actions.size(); ++i) {
        auto *choice = static_cast<QComboBox *>(m_rights->cellWidget(i, 1));
        // An action missing from the role counts as refused, which matches how leastPrivilegedRole
        // weighs it.
        choice->setCurrentIndex(
            choice->findData(int(r.decisions.value(actions[i], staff::Decision::Refused))));
    }
}

bool StaffAdminDialog::saveRole()
{
    staff::Role role;
    role.name = m_roleName->text().trimmed();
    role.maxDiscount = m_maxDiscount->value();
    const QList<staff::Action> actions = staff::actions();
    for (int i = 0; i < actions.size(); ++i)
        role.decisions[actions[i]] = staff::Decision(
            static_cast<QComboBox *>(m_rights->cellWidget(i, 1))->currentData().toInt());
    if (!runGuarded(this, [&] { staff::saveRole(m_session, m_who, role); }))
        return false;
    m_message->setText(QStringLiteral("Role uložena: %1.").arg(role.name));
    // Reloading also refills the people tab's role combo, so a newly created role can be chosen
    // for a person right away.
    loadRoles(role.name);
    return true;
}

/*
 * Lists one branch's audit events or daily closes over a date range and prints them or reprints a
 * close. The filter widgets feed listQuery through auditview::query; show_ loads that into m_model
 * inside runGuarded and relabels the columns, and printList runs the same query again into a
 * Report. reprintClose takes the close number from the current row and hands the stored figures to
 * printClose. m_person exists only with staff sign-in, so every use of it checks for null.
 */
#include "reports/ui/audit_window.h"

#include "print/report.h"
#include "print/ui/report_output.h"
#include "reports/audit_view.h"
#include "reports/day_close.h"
#include "reports/ui/day_close_dialog.h"
#include "store/db_session.h"
#include "widgets/error_box.h"
#include "widgets/read_only_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

// Ends by calling show_, so the window opens already filled for today's date in both fields.
AuditWindow::AuditWindow(DbSession &session, const QString &stredisko,
                         const QString &templateFolder, const LaunchSwitches &switches, bool staff,
                         QWidget *parent)
    : QDialog(parent), m_session(session), m_stredisko(stredisko), m_templateFolder(templateFolder),
      m_switches(switches), m_from(new QDateEdit(QDate::currentDate(), this)),
      m_to(new QDateEdit(QDate::currentDate(), this)), m_kind(new QComboBox(this)),
      m_model(new QSqlQueryModel(this)), m_reprint(new QPushButton(QStringLiteral("Vytisknout "
                                                                                  "uzávěrku"),
                                                                   this))
{
    setWindowTitle(QStringLiteral("Záznam událostí a uzávěrky"));
    for (QDateEdit *date : {m_from, m_to}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("d. M. yyyy"));
    }
    m_from->setObjectName(QStringLiteral("odData"));
    m_to->setObjectName(QStringLiteral("doData"));
    m_kind->setObjectName(QStringLiteral("druh"));
    // Each item's data is the choice key and its text the caption; choice() and choose() go by the
    // data.
    for (const QString &c : auditview::choices())
        m_kind->addItem(auditview::choiceCaption(c), c);
    m_grid = readOnlyGrid(m_model, QStringLiteral("udalosti"), this);

    auto *show = new QPushButton(QStringLiteral("Zobrazit"), this);
    show->setDefault(true);
    auto *print = new QPushButton(QStringLiteral("Tisk"), this);
    print->setObjectName(QStringLiteral("tisk"));
    m_reprint->setObjectName(QStringLiteral("vytisknoutUzaverku"));
    auto *back = new QPushButton(QStringLiteral("Zpět"), this);
    connect(show, &QPushButton::clicked, this, &AuditWindow::show_);
    connect(print, &QPushButton::clicked, this, &AuditWindow::printList);
    connect(m_reprint, &QPushButton::clicked, this, &AuditWindow::reprintClose);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the items are added, so filling the combo doesn't run the query; changing
    // the kind or the person reloads at once, while new dates wait for "Zobrazit".
    connect(m_kind, &QComboBox::currentIndexChanged, this, &AuditWindow::show_);

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Od data"), this));
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(QStringLiteral("Do data"), this));
    filters->addWidget(m_to);
    filters->addWidget(new QLabel(QStringLiteral("Druh"), this));
    filters->addWidget(m_kind, 1);
    if (staff) {
        m_person = new QComboBox(this);
        m_person->setObjectName(QStringLiteral("obsluha"));
        // "Všichni" is always index 0, which printList relies on: only an index above 0 names a
        // person.
        m_person->addItem(QStringLiteral("Všichni"), auditview::kEveryone);
        // If the staff query fails, the combo keeps only "Všichni"; column 0 is the id stored as
        // data, column 1 the name shown.
        runGuarded(this, [&] {
            QSqlQuery q = m_session.query(auditview::staffQuery());
            while (q.next())
                m_person->addItem(q.value(1).toString(), q.value(0).toInt());
        });
        connect(m_person, &QComboBox::currentIndexChanged, this, &AuditWindow::show_);
        filters->addWidget(new QLabel(QStringLiteral("Obsluha"), this));
        filters->addWidget(m_person);
    }
    filters->addWidget(show);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(m_reprint);
    buttons->addStretch();
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(1000, 600);
    show_();
}

QString AuditWindow::choice() const
{
    return m_kind->currentData().toString();
}

// An unknown key makes findData return -1, which clears the selection, and choice() then gives an
// empty string.
void AuditWindow::choose(const QString &c)
{
    m_kind->setCurrentIndex(m_kind->findData(c));
}

void AuditWindow::choosePerson(int person)
{
    if (m_person)
        m_person->setCurrentIndex(m_person->findData(person));
}

// Without staff sign-in the person filter is off and kEveryone is passed.
QString AuditWindow::listQuery() const
{
    return auditview::query(choice(), m_stredisko, m_from->date(), m_to->date(),
                            m_person != nullptr,
                            m_person ? m_person->currentData().toInt() : auditview::kEveryone);
}

void AuditWindow::show_()
{
    // Reprinting makes sense only for rows that are closes.
    m_reprint->setEnabled(choice() == auditview::kCloses);
    runGuarded(this, [&] { m_session.fillModel(*m_model, listQuery()); });
    // The captions are set again after every fill, looked up by each column's field name.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal,
                               auditview::columnCaption(m_model->record().fieldName(c)));
    m_grid->resizeColumnsToContents();
}

// The template follows the chosen kind; if the query fails the error is shown and no preview
// opens.
void AuditWindow::printList()
{
    Report report;
    report.loadFromFile(m_templateFolder + QLatin1Char('/') + auditview::templateFile(choice()));
    if (!runGuarded(this, [&] { report.setData(m_session.query(listQuery())); }))
        return;
    report.setVariable(QStringLiteral("stredisko"), m_stredisko);
    report.setVariable(QStringLiteral("oddata"),
                       m_from->date().toString(QStringLiteral("d.M.yyyy")));
    report.setVariable(QStringLiteral("dodata"), m_to->date().toString(QStringLiteral("d.M.yyyy")));
    // The kind's caption, with the person's name after a comma when one is chosen.
    report.setVariable(QStringLiteral("druh"),
                       m_person && m_person->currentIndex() > 0
                           ? m_kind->currentText() + QStringLiteral(", ") + m_person->currentText()
                           : m_kind->currentText());
    showReport(report, m_switches.designer, this);
}

void AuditWindow::reprintClose()
{
    const QModelIndex current = m_grid->currentIndex();
    if (choice() != auditview::kCloses || !current.isValid())
        return;
    // Column 0 of the closes list has to hold the close number.
    const int number = m_model->index(current.row(), 0).data().toInt();
    CloseFigures figures;
    // Prints only when the stored close was read; the result of printClose isn't used here.
    if (runGuarded(this, [&] { figures = storedClose(m_session, m_stredisko, number); }))
        printClose(figures, m_templateFolder, m_switches, this);
}

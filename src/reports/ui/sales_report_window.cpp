#include "reports/ui/sales_report_window.h"

#include "print/report.h"
#include "print/report_job.h"
#include "print/ui/report_output.h"
#include "print/ui/report_preview.h"
#include "reports/sales_report_task.h"
#include "store/db_session.h"
#include "widgets/error_box.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SalesReportWindow::SalesReportWindow(DbSession &session, const QString &cisloPC,
                                     const QString &stredisko, const LaunchSwitches &switches,
                                     const QString &templateFolder, QWidget *parent)
    : QDialog(parent), m_session(session), m_cisloPC(cisloPC), m_switches(switches),
      m_templateFolder(templateFolder), m_from(new QDateEdit(QDate::currentDate(), this)),
      m_to(new QDateEdit(QDate::currentDate(), this)), m_branch(new QLineEdit(stredisko, this)),
      m_jkpov(new QLineEdit(this)), m_kinds(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("Tržby za období"));
    for (QDateEdit *date : {m_from, m_to}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("d. M. yyyy"));
    }
    m_from->setObjectName(QStringLiteral("odData"));
    m_to->setObjectName(QStringLiteral("doData"));
    m_branch->setObjectName(QStringLiteral("stredisko"));
    m_branch->setReadOnly(true);
    m_jkpov->setObjectName(QStringLiteral("jkp"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Od data"), m_from);
    form->addRow(QStringLiteral("Do data"), m_to);
    form->addRow(QStringLiteral("Středisko"), m_branch);
    form->addRow(QStringLiteral("JKP"), m_jkpov);

    auto *kinds = new QGroupBox(QStringLiteral("Součet"), this);
    auto *kindsLayout = new QVBoxLayout(kinds);
    const QStringList captions = salesReportKinds();
    for (int i = 0; i < captions.size(); ++i) {
        auto *radio = new QRadioButton(captions.at(i), kinds);
        m_kinds->addButton(radio, i);
        kindsLayout->addWidget(radio);
    }
    m_kinds->button(0)->setChecked(true);

    auto *print = new QPushButton(QStringLiteral("Tisk"), this);
    print->setObjectName(QStringLiteral("tisk"));
    auto *back = new QPushButton(QStringLiteral("Zpět"), this);
    print->setDefault(true);
    connect(print, &QPushButton::clicked, this, &SalesReportWindow::Button1Click);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(kinds);
    layout->addLayout(buttons);
}

void SalesReportWindow::Button1Click()
{
    SalesReportRequest request;
    request.kind = m_kinds->checkedId();
    request.from = m_from->date();
    request.to = m_to->date();
    request.stredisko = m_branch->text();
    request.jkpov = m_jkpov->text();
    request.cisloPC = m_cisloPC;
    request.vat = m_vatRates;
    // On a connection of its own (in a thread of its own for the preview): the
    // till's session is not touched, and the report can be stopped.
    const auto settings = m_session.settings();
    if (!settings) {
        showError(this, QStringLiteral("Není spojení s databází."));
        return;
    }
    if (m_switches.designer) {
        SalesReportTask task(*settings, request, m_templateFolder);
        Report report;
        if (runGuarded(this, [&] { task.build(report); }))
            designReport(report, this);
        runGuarded(this, [&] { task.finish(); });
        return;
    }
    ReportPreview preview(std::make_unique<ReportJob>(std::make_unique<SalesReportTask>(
                                                          *settings, request, m_templateFolder),
                                                      ReportJob::Where::OwnThread),
                          this);
    preview.exec();
}

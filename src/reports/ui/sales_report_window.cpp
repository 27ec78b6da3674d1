/*
 * A dialog for a period sales report with a takings chart beside it. The constructor builds the
 * date, branch and product fields and one radio per entry of salesReportKinds(). Date changes
 * restart a 300 ms single-shot timer that calls refreshChart(), which reads the chart on its own
 * DbSession in a worker thread and posts the result back to the main thread. Button1Click()
 * gathers the choices into a SalesReportRequest and either builds it for the designer or runs it
 * in a ReportPreview through a ReportJob.
 */
#include "reports/ui/sales_report_window.h"

#include "print/report.h"
#include "print/report_job.h"
#include "print/ui/report_output.h"
#include "print/ui/report_preview.h"
#include "reports/sales_report_task.h"
#include "reports/takings_chart.h"
#include "reports/ui/takings_chart_view.h"
#include "store/db_session.h"
#include "widgets/error_box.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

// The branch field is filled from stredisko and cannot be edited, so reports and the chart always
// use the branch passed in.
SalesReportWindow::SalesReportWindow(DbSession &session, const QString &cisloPC,
                                     const QString &stredisko, const LaunchSwitches &switches,
                                     const QString &templateFolder, QWidget *parent)
    : QDialog(parent), m_session(session), m_cisloPC(cisloPC), m_switches(switches),
      m_templateFolder(templateFolder), m_from(new QDateEdit(QDate::currentDate(), this)),
      m_to(new QDateEdit(QDate::currentDate(), this)), m_branch(new QLineEdit(stredisko, this)),
      m_jkpov(new QLineEdit(this)), m_kinds(new QButtonGroup(this)),
      m_chart(new TakingsChartView(this))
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
    // Button id i is the caption's index, and checkedId() later passes it on as request.kind.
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
    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(kinds);
    left->addLayout(buttons);
    // Beside the choices, the period's takings at a glance; drawn again a moment
    // after the dates stop changing.
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(m_chart, 1);
    // E.g. three date steps within 300 ms each restart the timer, so a single chart read follows
    // the last one.
    m_chartTimer.setSingleShot(true);
    m_chartTimer.setInterval(300);
    connect(&m_chartTimer, &QTimer::timeout, this, &SalesReportWindow::refreshChart);
    for (QDateEdit *date : {m_from, m_to})
        connect(date, &QDateEdit::dateChanged, &m_chartTimer, qOverload<>(&QTimer::start));
    resize(960, 480);
    // The first chart, for today alone, is asked for at once.
    refreshChart();
}

void SalesReportWindow::refreshChart()
{
    // On a connection and in a thread of its own, as the reports: a long period
    // or receipts held by another program never stop the window. The chart is
    // an aid; when it cannot be read it stays as it was.
    const auto settings = m_session.settings();
    // Without connection settings no chart is read and the view stays as it is.
    if (!settings)
        return;
    // Each read gets a number, and only the latest one's result is drawn, so a slower earlier read
    // cannot overwrite a newer chart.
    const int asked = ++m_chartsAsked;
    QThread *worker =
        QThread::create([settings = *settings, branch = m_branch->text(), from = m_from->date(),
                         to = m_to->date(), window = QPointer<SalesReportWindow>(this), asked] {
            std::optional<TakingsChart> chart;
            // Any std::exception leaves chart empty, and the delivery step then draws nothing.
            try {
                DbSession session;
                session.open(settings);
                chart = readTakingsChart(session, branch, from, to);
            } catch (const std::exception &) {
            }
            // qApp lives in the main thread, so the lambda is queued there, where the window, the
            // counter and the chart view are checked and used.
            QMetaObject::invokeMethod(qApp, [window, asked, chart] {
                if (window && chart && asked == window->m_chartsAsked)
                    window->m_chart->setTakings(*chart);
            });
        });
    // The QThread frees itself once its function has returned.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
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
    // Without settings no separate connection can be opened, so the report stops with a message.
    if (!settings) {
        showError(this, QStringLiteral("Není spojení s databází."));
        return;
    }
    if (m_switches.designer) {
        // In designer mode the task builds in this thread; the designer opens only if build()
        // succeeded, and finish() runs in either case.
        SalesReportTask task(*settings, request, m_templateFolder);
        Report report;
        if (runGuarded(this, [&] { task.build(report); }))
            designReport(report, this);
        runGuarded(this, [&] { task.finish(); });
        return;
    }
    // The preview takes the job and the job takes the task, which runs in its own thread; exec()
    // blocks until the preview closes.
    ReportPreview preview(std::make_unique<ReportJob>(std::make_unique<SalesReportTask>(
                                                          *settings, request, m_templateFolder),
                                                      ReportJob::Where::OwnThread),
                          this);
    preview.exec();
}

#include "reports/sales_report_task.h"

#include "print/report.h"
#include "store/db_error.h"
#include "text/user_error.h"

SalesReportTask::SalesReportTask(const ConnectionSettings &settings,
                                 const SalesReportRequest &request, const QString &templateFolder)
    : m_settings(settings), m_request(request), m_templateFolder(templateFolder)
{}

SalesReportTask::~SalesReportTask() = default;

void SalesReportTask::build(Report &report)
{
    m_session = std::make_unique<DbSession>();
    m_session->open(m_settings);
    m_connectionId = m_session->connectionId();
    // A stop between two statements finds no statement to kill: the next one is
    // not sent.
    runSalesReport(*m_session, m_request, m_templateFolder, report, [this] {
        if (m_stopped)
            throw UserError(QStringLiteral("Sestava byla zrušena."));
    });
}

void SalesReportTask::finish()
{
    // Ended here, in the job's thread, also when a statement throws.
    const std::unique_ptr<DbSession> session = std::move(m_session);
    m_connectionId = 0;
    if (!session)
        return;
    for (const QString &statement : salesReportCleanUp(m_request.cisloPC))
        session->exec(statement);
}

void SalesReportTask::interrupt()
{
    m_stopped = true;
    const qint64 id = m_connectionId;
    if (id == 0)
        return;
    try {
        DbSession::killQuery(m_settings, id);
    } catch (const DbError &) {
        // The server is gone: so is the statement.
    }
}

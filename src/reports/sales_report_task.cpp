#include "reports/sales_report_task.h"

#include "print/report.h"
#include "store/db_error.h"
#include "store/streamed_rows.h"
#include "text/user_error.h"

namespace {

// A report's rows read from the server as they are needed.
class ServerRows : public ReportRows
{
public:
    ServerRows(DbSession &session, const QString &statement) : m_rows(session, statement) {}
    bool next(QSqlRecord &row) override { return m_rows.next(row); }
    bool rewind() override
    {
        m_rows.restart();
        return true;
    }

private:
    StreamedRows m_rows;
};

} // namespace

SalesReportTask::SalesReportTask(const ConnectionSettings &settings,
                                 const SalesReportRequest &request, const QString &templateFolder)
    : m_settings(settings), m_request(request), m_templateFolder(templateFolder)
{}

SalesReportTask::~SalesReportTask() = default;

void SalesReportTask::build(Report &report)
{
    m_session = std::make_unique<DbSession>();
    m_session->open(m_settings);
    // A stop is sent to the server that runs the statement (of a cluster's nodes);
    // written before the id that interrupt() reads first.
    m_settings.host = m_session->currentHost();
    m_connectionId = m_session->connectionId();
    // A stop between two statements finds no statement to kill: the next one is
    // not sent.
    const QString rows = prepareSalesReport(*m_session, m_request, [this] {
        if (m_stopped)
            throw UserError(QStringLiteral("Sestava byla zrušena."));
    });
    // The rows come from the server as the pages need them: a chain's year of
    // lines never sits in memory at once.
    report.clear();
    report.setRows(std::make_unique<ServerRows>(*m_session, rows));
    setSalesReportTemplate(report, m_request, m_templateFolder);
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

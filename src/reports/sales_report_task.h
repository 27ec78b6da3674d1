#pragma once

#include "print/report_job.h"
#include "reports/sales_reports.h"
#include "store/db_session.h"

#include <atomic>
#include <memory>

// A takings report run by a ReportJob in its own thread, on a connection of its
// own: the till's session (its user variables, its settings) is never touched,
// and a stop kills the running statement. The work tables are dropped when the
// job ends, however it ends.
class SalesReportTask : public ReportTask
{
public:
    SalesReportTask(const ConnectionSettings &settings, const SalesReportRequest &request,
                    const QString &templateFolder);
    ~SalesReportTask() override;

    void build(Report &report) override;
    void finish() override;
    void interrupt() override;

private:
    ConnectionSettings m_settings;
    SalesReportRequest m_request;
    QString m_templateFolder;
    std::unique_ptr<DbSession> m_session; // created and ended in the job's thread
    std::atomic<qint64> m_connectionId{0};
    std::atomic<bool> m_stopped{false};
};

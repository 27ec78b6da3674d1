/*
 * Runs a ReportTask and lays its report out into a PageStore inside a Worker that lives either in
 * the job's own thread or in the caller's. The job reaches the Worker's work through invokeMethod:
 * build() runs the task and prepares the report, then layOutSome() lays out pages for about 40 ms
 * and queues itself again, so a stop or the caller's events get through between slices. A shared
 * atomic flag carries stop() across threads, and the store pointer is guarded by a mutex because
 * pages() reads it from the caller's thread. Failures are caught by failureOf and turned into
 * failed() followed by finished(false).
 */
#include "print/report_job.h"

#include "print/page_store.h"
#include "print/report.h"
#include "store/db_error.h"
#include "text/user_error.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <optional>

ReadyReport::ReadyReport(Report &&report) : m_report(std::make_unique<Report>(std::move(report))) {}

ReadyReport::~ReadyReport() = default;

void ReadyReport::build(Report &report)
{
    // The held report is moved into the job's report.
    report = std::move(*m_report);
}

// The work itself, in the job's thread.
class ReportJob::Worker : public QObject
{
public:
    Worker(ReportJob &job, std::shared_ptr<ReportTask> task,
           std::shared_ptr<std::atomic<bool>> stop)
        : m_job(job), m_task(std::move(task)), m_stop(std::move(stop))
    {}

    void build()
    {
        if (const auto failure = failureOf([this] {
                m_task->build(m_report);
                // Preparing is skipped after a stop, so an interrupted build ends as
                // finished(false) without a template error.
                if (!stopped() && !m_report.prepare())
                    throw UserError(m_report.error());
            })) {
            fail(*failure);
            return;
        }
        if (stopped()) {
            end(false);
            return;
        }
        // The store is published under the mutex before built() is emitted, so pages() is not null
        // once built() arrives.
        auto store = std::make_shared<PageStore>(m_report.page());
        {
            std::lock_guard lock(m_storeMutex);
            m_store = store;
        }
        m_pages = std::make_unique<ReportPages>(m_report, m_device);
        emit m_job.built();
        layOutSome();
    }

    void layOutSome()
    {
        // Pages for a few tens of milliseconds, then the thread's events (a stop,
        // the caller's window when it runs in the caller's thread).
        QElapsedTimer slice;
        slice.start();
        bool complete = false;
        if (const auto failure = failureOf([&] {
                // A slice ends on a stop, on the last page or after 40 ms; progress is emitted for
                // each page with the running row count.
                while (!stopped() && slice.elapsed() < 40) {
                    if (!m_pages->next()) {
                        complete = true;
                        return;
                    }
                    m_store->append(m_pages->page());
                    emit m_job.progress(m_store->count(), m_pages->rowsRead());
                }
            })) {
            fail(*failure);
            return;
        }
        if (complete) {
            end(true);
            return;
        }
        if (stopped()) {
            end(false);
            return;
        }
        // Queued again instead of looping, so the thread's event loop runs between slices.
        QMetaObject::invokeMethod(
            this, [this] { layOutSome(); }, Qt::QueuedConnection);
    }

    void saveCsv(const QString &path, CsvEncoding encoding)
    {
        QString error;
        bool saved = false;
        if (const auto failure = failureOf([&] {
                // Reads the data set again through Report::source(), which rewinds it; the
                // callback ends the writing as soon as a stop is asked.
                saved = writeCsv(m_report.source(), path, encoding, &error, [this](qint64 rows) {
                    emit m_job.csvProgress(rows);
                    return !stopped();
                });
            }))
            error = *failure;
        // After a stop the error is dropped, since the stop caused it.
        emit m_job.csvSaved(saved, stopped() ? QString() : error);
    }

    // The data set's last use: the task lets go of its tables and connection.
    void finish()
    {
        // The pages were made on m_report, so they are reset before the report is cleared.
        m_pages.reset();
        m_report.clear();
        try {
            m_task->finish();
        } catch (const std::runtime_error &) {
            // Nothing to tell: the window is closing; leftovers go with the next run.
        }
    }

    std::shared_ptr<const PageStore> store() const
    {
        std::lock_guard lock(m_storeMutex);
        return m_store;
    }

private:
    bool stopped() const { return m_stop->load(); }

    // What went wrong in `work`, for the window: nothing may leave a slot of the
    // job's thread (an exception there ends the program).
    template <typename Work> static std::optional<QString> failureOf(Work &&work)
    {
        try {
            work();
            return std::nullopt;
        } catch (const DbError &e) {
            return e.cashierMessage();
        } catch (const UserError &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    }

    void fail(const QString &message)
    {
        if (stopped()) {
            end(false); // the stop's own interruption, no failure to show
            return;
        }
        emit m_job.failed(message);
        end(false);
    }

    void end(bool complete)
    {
        // Layout state is dropped at every end; the store stays for pages().
        m_pages.reset();
        emit m_job.finished(complete);
    }

    ReportJob &m_job;
    std::shared_ptr<ReportTask> m_task;
    std::shared_ptr<std::atomic<bool>> m_stop;
    Report m_report;
    QImage m_device = PageStore::layoutDevice();
    std::unique_ptr<ReportPages> m_pages;
    mutable std::mutex m_storeMutex;
    std::shared_ptr<PageStore> m_store;
};

ReportJob::ReportJob(std::unique_ptr<ReportTask> task, Where where, QObject *parent)
    : QObject(parent), m_stop(std::make_shared<std::atomic<bool>>(false)), m_task(std::move(task))
{
    // The Worker has no parent, so it can move to m_thread; finished() clears m_running through a
    // connection in the job's own thread.
    m_worker = new Worker(*this, m_task, m_stop);
    if (where == Where::OwnThread) {
        m_worker->moveToThread(&m_thread);
        m_thread.start();
    }
    connect(this, &ReportJob::finished, this, [this] { m_running = false; });
}

ReportJob::~ReportJob()
{
    stop();
    // finish() and the Worker's deletion run in the Worker's thread, and the destructor waits for
    // them; without a running thread they run directly, since a blocking queued call into the same
    // thread would deadlock.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->finish();
            delete m_worker;
        },
        m_thread.isRunning() ? Qt::BlockingQueuedConnection : Qt::DirectConnection);
    m_thread.quit();
    m_thread.wait();
}

void ReportJob::start()
{
    m_running = true;
    // Queued even in the caller's thread, so start() returns before the build runs.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->build(); }, Qt::QueuedConnection);
}

void ReportJob::stop()
{
    // The flag is set before the interrupt, so the failure the interrupt causes is already seen as
    // a stop by fail().
    m_stop->store(true);
    m_task->interrupt();
}

void ReportJob::saveCsv(const QString &path, CsvEncoding encoding)
{
    // Cleared here, when asked: a stop asked after this while the saving waits
    // in the job's thread holds.
    m_stop->store(false);
    QMetaObject::invokeMethod(
        m_worker, [this, path, encoding] { m_worker->saveCsv(path, encoding); },
        Qt::QueuedConnection);
}

std::shared_ptr<const PageStore> ReportJob::pages() const
{
    return m_worker->store();
}

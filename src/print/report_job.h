#pragma once

#include "print/csv_export.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class PageStore;
class Report;

// What a report needs before its pages can be laid out: its template, and the
// statements of its data set, run where the job runs.
class ReportTask
{
public:
    virtual ~ReportTask() = default;
    // Loads the template and binds the data set to `report`. Throws UserError or
    // DbError when it cannot.
    virtual void build(Report &report) = 0;
    // After the last use of the data set, also after a failure or a stop; where
    // the job runs.
    virtual void finish() {}
    // From another thread: stops the statement that runs, if any, so that build()
    // or the rows' reading fails at once.
    virtual void interrupt() {}
};

// A report whose data set is already bound (rows in memory, or a query of the
// caller's connection: its job runs in the caller's thread).
class ReadyReport : public ReportTask
{
public:
    explicit ReadyReport(Report &&report);
    ~ReadyReport() override;
    void build(Report &report) override;

private:
    std::unique_ptr<Report> m_report;
};

// A report laid out away from the window that shows it: the task's statements,
// then page after page into a PageStore, with progress and a stop at any time.
// With its own thread the task runs on a connection of its own; in the caller's
// thread (data bound to the caller's connection) a few pages are laid out between
// the caller's events, so that the window stays live either way.
class ReportJob : public QObject
{
    Q_OBJECT
public:
    enum class Where { OwnThread, CallerThread };
    ReportJob(std::unique_ptr<ReportTask> task, Where where, QObject *parent = nullptr);
    // Stops the work and waits for the task's finish().
    ~ReportJob() override;

    void start();
    // Stops the statement or the pages; finished(false) follows.
    void stop();
    // Writes the data set as CSV, read again from the start; csvSaved() follows.
    void saveCsv(const QString &path, CsvEncoding encoding);
    // The pages laid out so far; null until built().
    std::shared_ptr<const PageStore> pages() const;
    bool isRunning() const { return m_running; }

signals:
    // The statements ran and the template is sound; pages follow.
    void built();
    void progress(int pages, qint64 rows);
    // A statement or the template failed; finished(false) follows.
    void failed(const QString &message);
    // Every page laid out (true), or stopped or failed (false).
    void finished(bool complete);
    void csvProgress(qint64 rows);
    void csvSaved(bool saved, const QString &error);

private:
    class Worker;
    Worker *m_worker; // lives in m_thread when it runs
    QThread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<ReportTask> m_task;
    bool m_running = false;
};

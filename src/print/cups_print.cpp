/*
 * Sends PDF documents to CUPS queues, or writes them as files when a print folder is set, then
 * polls each submitted job until the printer has taken it, it failed, or the wait ran out.
 * submitPdf checks the destination's state, creates a job, streams the PDF as its only document
 * and cancels the job if sending failed. followJobs then asks the server for each open job's state
 * every 100 ms. The folder and the wait are process-wide: the folder is behind a mutex and the
 * wait is an atomic. printReportJob chains submitReport and followJobs for a single report.
 */
#include "print/cups_print.h"

#include "print/report.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Milliseconds that printReportJob hands to followJobs; setPrintWaitSeconds keeps the value
// between 1000 and 60000.
std::atomic<int> g_waitMs{4000};
// Kitchen tickets are printed from a worker thread.
QMutex g_folderMutex;
QString g_folder;

// Returns a copy taken under the lock, so a concurrent setPrintFolder cannot change the string
// while it is read.
QString printFolder()
{
    const QMutexLocker lock(&g_folderMutex);
    return g_folder;
}

// cupsGetNamedDest returns a single destination, hence the count of 1 when freeing it.
struct DestDeleter
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestDeleter>;

struct IppDeleter
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

struct JobProgress
{
    int state = 0; // IPP job state (3 pending ... 9 completed); 0 when it cannot be read
    // The printer took the document: a page counted, or the backend waits only for
    // the printer to end the job (a network printer closing its connection late).
    bool taken = false;
};

// Asks the server for one job's attributes. With no response, state stays 0 and taken stays false,
// which followJobs treats as still open until the wait ends.
JobProgress jobProgress(int id)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char *const attributes[] = {"job-state", "job-impressions-completed",
                                             "job-media-sheets-completed",
                                             "job-printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(attributes)), nullptr, attributes);
    const Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    JobProgress progress;
    if (!response)
        return progress;
    // Reads the first value of an enum or integer attribute. An absent attribute, or one of
    // another type, counts as 0, so a printer that reports no page counts never sets taken by this
    // route.
    const auto number = [&](const char *name) {
        ipp_attribute_t *a = ippFindAttribute(response.get(), name, IPP_TAG_ZERO);
        return a && (ippGetValueTag(a) == IPP_TAG_ENUM || ippGetValueTag(a) == IPP_TAG_INTEGER)
                   ? ippGetInteger(a, 0)
                   : 0;
    };
    progress.state = number("job-state");
    progress.taken =
        number("job-impressions-completed") > 0 || number("job-media-sheets-completed") > 0;
    // Any one of the reasons matching the waiting keyword marks the job as taken, even when no
    // page was counted.
    if (ipp_attribute_t *reasons =
            ippFindAttribute(response.get(), "job-printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i)
            progress.taken |=
                qstrcmp(ippGetString(reasons, i, nullptr), "cups-waiting-for-job-completed") == 0;
    }
    return progress;
}

} // namespace

void setPrintFolder(const QString &folder)
{
    const QMutexLocker lock(&g_folderMutex);
    g_folder = folder;
}

void setPrintWaitSeconds(int seconds)
{
    // Values out of range are pulled in rather than rejected: 0 becomes 1 s and 90 becomes 60 s.
    g_waitMs = std::clamp(seconds, 1, 60) * 1000;
}

int printWaitMs()
{
    return g_waitMs;
}

namespace {

// The document as a file of its own: the time to the millisecond, and a count
// for two in the same millisecond.
CupsJob saveToFolder(const QString &folder, const QString &queue, const QByteArray &pdf)
{
    // id stays 0, so followJobs skips this result. printed becomes true only when the whole PDF
    // was written and flushed.
    CupsJob job{queue, 0, false, {}};
    if (!QDir().mkpath(folder)) {
        job.problem = QStringLiteral("Složku pro tisk „%1“ nelze vytvořit.").arg(folder);
        return job;
    }
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    // NewOnly fails when the name already exists, so a second save in the same millisecond moves
    // on to stamp_2.pdf, then stamp_3.pdf. If all 99 names fail to open, the folder problem below
    // is returned.
    for (int n = 1; n < 100; ++n) {
        QFile file(QDir(folder).filePath(
            stamp + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".pdf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        job.printed = file.write(pdf) == pdf.size() && file.flush();
        if (!job.printed)
            job.problem = QStringLiteral("Soubor „%1“ se nepodařilo zapsat.").arg(file.fileName());
        return job;
    }
    job.problem = QStringLiteral("Do složky pro tisk „%1“ nelze zapisovat.").arg(folder);
    return job;
}

} // namespace

CupsJob submitPdf(const QString &queue, const QByteArray &pdf, const QString &title, int copies)
{
    // A configured folder replaces printing entirely, and no CUPS server is contacted.
    if (const QString folder = printFolder(); !folder.isEmpty())
        return saveToFolder(folder, queue, pdf);
    CupsJob job{queue, 0, false, {}};
    const QByteArray wanted = queue.toUtf8();
    // A null name asks for the default destination. Its real name then replaces an empty queue in
    // the job, so messages and the later cancellation use it.
    const Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT,
                                     queue.isEmpty() ? nullptr : wanted.constData(), nullptr));
    if (!dest) {
        job.problem =
            queue.isEmpty()
                ? QStringLiteral("Není nastavena žádná tiskárna.")
                : QStringLiteral("Tiskárna „%1“ neexistuje (%2).").arg(queue, lastError());
        return job;
    }
    const QString name = QString::fromUtf8(dest->name);
    job.queue = name;
    const auto option = [&](const char *key) {
        return QByteArray(cupsGetOption(key, dest->num_options, dest->options));
    };
    // A stopped queue keeps its jobs until somebody starts it: not printed.
    if (option("printer-state") == "5") {
        job.problem = QStringLiteral("Tiskárna „%1“ je zastavená.").arg(name);
        return job;
    }
    if (option("printer-is-accepting-jobs") == "false") {
        job.problem = QStringLiteral("Tiskárna „%1“ nepřijímá úlohy.").arg(name);
        return job;
    }
    // One copy is the default, so the option is sent only above 1. cupsAddOption allocates the
    // array, which is freed right after the job is created.
    cups_option_t *options = nullptr;
    int optionCount = 0;
    if (copies > 1)
        optionCount =
            cupsAddOption("copies", QByteArray::number(copies).constData(), optionCount, &options);
    const QByteArray titleText = title.toUtf8();
    job.id =
        cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, titleText.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job.id == 0) {
        job.problem = QStringLiteral("Tiskárna „%1“ úlohu odmítla (%2).").arg(name, lastError());
        return job;
    }
    // && stops at the first failed step, so no data is written after a refused start.
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job.id, titleText.constData(),
                                  CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) ==
                    HTTP_STATUS_CONTINUE;
    // The document is finished even after a failed write, so the request on the default connection
    // gets closed; sent comes last so the finish call is never skipped. A failed job is cancelled
    // so it does not stay half-sent in the queue.
    sent = cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) <= IPP_STATUS_OK_CONFLICTING && sent;
    if (!sent) {
        job.problem = QStringLiteral("Tiskárna „%1“ úlohu odmítla (%2).").arg(name, lastError());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job.id, 0);
    }
    return job;
}

// Jobs already printed, already failed or never created (id 0) are left as they are, so results of
// submitPdf and of saving to a folder can share one list.
void followJobs(QList<CupsJob> &jobs, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // late is measured before the pass, so one last poll happens after the wait expires, and a
        // job completing in that pass still counts as printed.
        const bool late = clock.elapsed() >= waitMs;
        bool open = false;
        for (CupsJob &job : jobs) {
            if (job.printed || !job.problem.isEmpty() || job.id == 0)
                continue;
            const JobProgress progress = jobProgress(job.id);
            if (progress.state == IPP_JSTATE_COMPLETED) {
                job.printed = true;
            } else if (progress.state == IPP_JSTATE_CANCELED ||
                       progress.state == IPP_JSTATE_ABORTED) {
                job.problem =
                    QStringLiteral("Tisk na „%1“ byl zrušen nebo přerušen.").arg(job.queue);
            } else if (progress.state == IPP_JSTATE_PROCESSING && progress.taken) {
                // The printer has it: nobody waits for it to let go, and cancelling
                // would only have it printed twice. CUPS ends the job by itself.
                job.printed = true;
            } else {
                open = true;
            }
        }
        // Stops as soon as no job remains open. With waitMs 4000 and a printer that never answers,
        // this comes to roughly 40 passes at most.
        if (!open || late)
            break;
        QThread::msleep(100);
    }
    for (CupsJob &job : jobs) {
        if (job.printed || !job.problem.isEmpty() || job.id == 0)
            continue;
        // Left in the queue it would print by itself once the printer is back,
        // after the caller printed it again.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, job.queue.toUtf8().constData(), job.id, 0);
        // The seconds shown are rounded from waitMs: 4000 shows as 4 and 1500 as 2.
        job.problem = QStringLiteral("Tiskárna „%1“ úlohu nepřevzala do %2 s (je zapnutá a "
                                     "připojená?).")
                          .arg(job.queue, QString::number(qRound(waitMs / 1000.0)));
    }
}

CupsJob submitReport(Report &report, const QString &queue)
{
    const PageSettings page = report.page();
    // An empty queue falls back to the template's printer; if that is empty too, submitPdf uses
    // the default destination.
    const QString target = queue.isEmpty() ? page.printer : queue;
    QString error;
    const QByteArray pdf = reportPdf(report, &error);
    // An empty PDF signals failure. reportPdf's own message is used first, otherwise the report's
    // stored error.
    if (pdf.isEmpty())
        return CupsJob{target, 0, false, error.isEmpty() ? report.error() : error};
    return submitPdf(target, pdf, QStringLiteral("Prodej"), page.copies);
}

QString printReportJob(Report &report, const QString &queue)
{
    if (report.isEmpty())
        return {}; // no template: nothing to print, nothing to say
    QList<CupsJob> jobs{submitReport(report, queue)};
    followJobs(jobs, printWaitMs());
    return jobs.first().problem;
}

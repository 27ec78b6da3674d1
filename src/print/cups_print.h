#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Report;

// Print jobs handed to CUPS through libcups (the server that CUPS_SERVER or the
// client's configuration names) and followed until the printer has taken all of
// it. Qt's own print engine cannot tell a job CUPS refused from one it printed.
struct CupsJob
{
    QString queue; // as asked; empty: the default printer
    int id = 0;    // 0: never became a job
    bool printed = false;
    QString problem; // why it did not print (Czech), empty otherwise
};

// How long a job may take to reach its printer, for the run: prodej.ini's
// CekaniNaTisk, 4 seconds unless set (a waiter is told within five).
void setPrintWaitSeconds(int seconds);
int printWaitMs();

// Every report printed for the run goes as a PDF file into `folder` (made when
// missing) instead of to a printer; empty: printers. prodej.ini's TiskDoSlozky.
void setPrintFolder(const QString &folder);

// Submits a PDF document. A job refused at once (no such queue, a stopped queue,
// one not accepting jobs, no server) comes back with its problem.
CupsJob submitPdf(const QString &queue, const QByteArray &pdf, const QString &title,
                  int copies = 1);
// Follows the jobs together until each is completed (the printer took all of it)
// or failed, `waitMs` at most. A job the printer has taken by then but not yet let
// go (a network printer closing its connection late) counts as printed and is
// left to end by itself. A job the printer has not taken is cancelled, so that it
// cannot print later on its own, and gets its problem: the caller prints it again
// when the printer is back.
void followJobs(QList<CupsJob> &jobs, int waitMs);

// A prepared report as a PDF job on `queue` (the template's printer when empty,
// else the default one), with the template's copies. Not yet followed.
CupsJob submitReport(Report &report, const QString &queue = {});
// The same, followed for printWaitMs(): empty when printed (or when the report has
// no template, as a missing receipt template prints nothing), else the problem.
QString printReportJob(Report &report, const QString &queue = {});

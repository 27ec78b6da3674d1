/*
 * Picks a printer for a report and routes the report to print, preview or designer. Printing
 * checks for a template, resolves the printer from the page settings or a given name, optionally
 * lets the user change it in the print dialog, paints the report and then reads the printer's
 * state. The preview takes the report's data over into a job run on the caller's thread; the
 * designer works on the report in place.
 */
#include "print/ui/report_output.h"

#include "print/report.h"
#include "print/report_job.h"
#include "print/ui/report_designer.h"
#include "print/ui/report_preview.h"
#include "widgets/error_box.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

bool choosePrinter(QPrinter &printer, const PageSettings &page, QString *error)
{
    // An empty name in the settings means the system's default printer; a named printer that is
    // not installed gives a null info.
    const QPrinterInfo info = page.printer.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                     : QPrinterInfo::printerInfo(page.printer);
    if (info.isNull()) {
        if (error) {
            *error = page.printer.isEmpty()
                         ? QStringLiteral("Není nastavena žádná tiskárna.")
                         : QStringLiteral("Tiskárna „%1“ není k dispozici.").arg(page.printer);
        }
        return false;
    }
    printer.setPrinterName(info.printerName());
    // Only the name and the copies are set; the rest of the printer's setup stays as the caller's
    // QPrinter has it.
    printer.setCopyCount(page.copies);
    return true;
}

namespace {

bool printOn(Report &report, const PageSettings &page, bool printerDialog, QWidget *parent,
             QString *error)
{
    if (report.isEmpty())
        return true; // no template: nothing to print, nothing to say
    QPrinter printer(QPrinter::HighResolution);
    // The printer is checked before the dialog, so a missing template printer fails without the
    // dialog ever showing.
    if (!choosePrinter(printer, page, error))
        return false;
    if (printerDialog) {
        QPrintDialog dialog(&printer, parent);
        // A cancelled dialog returns true and leaves `error` untouched.
        if (dialog.exec() != QDialog::Accepted)
            return true;
    }
    paintReport(report, printer);
    // Failure is read only from the printer's state after painting; nothing returned by
    // paintReport is used.
    if (printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("Tiskárna „%1“ hlásí chybu.").arg(printer.printerName());
        return false;
    }
    return true;
}

} // namespace

bool printReport(Report &report, bool printerDialog, QWidget *parent, QString *error)
{
    return printOn(report, report.page(), printerDialog, parent, error);
}

bool printReportTo(Report &report, const QString &printerName, QString *error)
{
    PageSettings page = report.page();
    // Only the copy takes the given name, so the report's own settings keep their printer.
    page.printer = printerName;
    return printOn(report, page, false, nullptr, error);
}

void previewReport(Report &report, QWidget *parent)
{
    // The report is moved into a ReadyReport, so the caller's report no longer holds the data once
    // this returns.
    ReportPreview preview(
        std::make_unique<ReportJob>(std::make_unique<ReadyReport>(std::move(report)),
                                    ReportJob::Where::CallerThread),
        parent);
    preview.exec();
}

void designReport(Report &report, QWidget *parent)
{
    ReportDesigner designer(report, parent);
    designer.exec();
}

void showReport(Report &report, bool designer, QWidget *parent)
{
    // The designer opens even on an empty template; only the preview needs one, and a failed
    // prepare shows the template's error instead.
    if (designer)
        designReport(report, parent);
    else if (report.isEmpty())
        return; // no template: nothing to show
    else if (report.prepare())
        previewReport(report, parent);
    else
        showError(parent, report.error());
}

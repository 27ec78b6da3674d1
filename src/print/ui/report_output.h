#pragma once

#include <QString>

class QPrinter;
class QWidget;
class Report;
struct PageSettings;

// Sets the printer a template names (the default one when it names none) and the
// template's copies. False, with `error`, when there is none.
bool choosePrinter(QPrinter &printer, const PageSettings &page, QString *error);

// Prints a prepared report on the template's printer (the default one when it
// names none), with the printer dialog first when asked. False, with `error`,
// when there is no printer or printing fails; a cancelled dialog is no error, and
// a report without a template prints nothing and is no error either.
bool printReport(Report &report, bool printerDialog, QWidget *parent, QString *error);
// Prints a prepared report on the printer (CUPS queue) named, whatever the
// template names. False, with `error`, when there is no such printer or it fails.
bool printReportTo(Report &report, const QString &printerName, QString *error);
// Shows a prepared report in the preview, from which it can be printed or saved
// as PDF or CSV. The report's data set goes to the preview (the report is left
// empty).
void previewReport(Report &report, QWidget *parent);
// Opens the designer on the loaded template, modally.
void designReport(Report &report, QWidget *parent);
// The reports' output: the designer with "/ES", else the preview of the prepared
// report, or the template's error.
void showReport(Report &report, bool designer, QWidget *parent);

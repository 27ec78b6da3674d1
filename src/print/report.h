#pragma once

#include "store/vat_rates.h"

#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QSqlQuery;
class QImage;

// Page settings a template carries in its <meta> tags (see the README).
struct PageSettings
{
    double widthMm = 210;
    double heightMm = 297; // 0: as long as the content (a roll of paper)
    double marginMm = 10;
    QString printer; // empty: the system's default printer
    int copies = 1;

    static PageSettings fromTemplate(const QString &templateText);
};

// Where a report's rows come from, read forward one at a time, so that a report of
// any size holds only the rows of the page being laid out.
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    // The next row into `row`; false at the end.
    virtual bool next(QSqlRecord &row) = 0;
    // Back before the first row; false when the source cannot go back.
    virtual bool rewind() = 0;
};

// A report: a template file, one data set and named variables, rendered to HTML
// that QTextDocument lays out for the printer, the preview, PDF or an image.
//
// Templates are HTML with Mustache tags. The data set's rows are `rows`, its first
// row `first`, column sums `sum`, the row count `count`; variables are top-level.
// Every column c of a row gives {{c}}, and for numbers also {{c_kc}} ("1 234,50",
// "0,43") and {{c_cele}} ("1 235"); {{#has_c}} is true when c is not empty, NULL
// or zero.
// A column whose name repeats (a join) is reached as {{table.c}}.
//
// The rows are not held: pages are laid out from the template's pieces (see
// ReportStream), rows read as the pages fill.
class Report
{
public:
    Report();
    ~Report();
    Report(Report &&) noexcept;
    Report &operator=(Report &&) noexcept;

    // Loads a template. A missing file leaves the report empty; no error.
    // Returns whether the file was there.
    bool loadFromFile(const QString &path);
    void setTemplateText(const QString &text);
    QString templateText() const { return m_template; }
    QString fileName() const { return m_fileName; }
    bool isEmpty() const { return m_template.trimmed().isEmpty(); }

    // Binds the data set: the query's rows are read forward when the report is
    // output (a second time, by running the query again, only when the template
    // shows a sum before its rows).
    void setData(QSqlQuery &&query);
    void setData(const QList<QSqlRecord> &rows);
    void setRows(std::unique_ptr<ReportRows> rows);
    // Every row, read at once: for small data sets (a receipt, the designer).
    const QList<QSqlRecord> &rows();
    void setVariable(const QString &name, const QVariant &value);
    const QMap<QString, QVariant> &variables() const { return m_variables; }
    void clear();

    // Checks the template. False when it is broken; error() then says why. An empty
    // template prepares an empty report.
    bool prepare();
    bool isPrepared() const { return m_prepared; }
    QString error() const { return m_error; }
    // The whole report as one HTML document, every row read at once.
    QString html();
    PageSettings page() const { return PageSettings::fromTemplate(m_template); }

    // The data set, for reading it forward (ReportStream); rewound on each call
    // after the first.
    ReportRows &source();

private:
    QString m_fileName;
    QString m_template;
    std::unique_ptr<ReportRows> m_source;
    bool m_sourceUsed = false;
    QMap<QString, QVariant> m_variables;
    QString m_error;
    bool m_prepared = false;
};

// A prepared report's HTML in pieces, its rows read forward once: the opening up
// to the first row, each row, the close after the last row with the sums. A page
// cut among the rows ends with pageClose() and the next one starts with
// continuation() (the styles, the rows' table and its heading again).
//
// The pieces come from the template's one {{#rows}} section; a template whose
// section is missing, repeated or inside another section is not cut (banded() is
// false) and is laid out whole, from Report::html().
class ReportStream
{
public:
    explicit ReportStream(Report &report);
    ~ReportStream();

    bool banded() const;
    QString opening() const;
    QString continuation() const;
    QString pageClose() const;
    // The next row's HTML; false after the last one.
    bool nextRow(QString &html);
    // After the last row: sums and count. Reads what rows are left.
    QString closing();
    qint64 rowsRead() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Told after every page laid out: pages so far and rows read. Returning false
// stops the work.
using ReportProgress = std::function<bool(int pages, qint64 rows)>;

// Lays the prepared report out on a printer or a PDF writer and paints it page by
// page: fixed pages with "Strana N" beneath, a roll as one page as long as the
// content. False when `progress` stopped it.
bool paintReport(Report &report, QPagedPaintDevice &device, const ReportProgress &progress = {});
// Sets the device's paper from a template's page settings, `heightMm` high (a
// roll's as long as its content).
void setPaper(QPagedPaintDevice &device, const PageSettings &page, double heightMm);
// Writes a PDF file of what `paint` paints on the writer (300 dpi). False (and
// `error`) when it cannot be written or `paint` stopped; no file is left then.
bool writePdf(const QString &path, const std::function<bool(QPagedPaintDevice &)> &paint,
              QString *error = nullptr);
// The prepared report as a PDF document in memory (300 dpi), for a print job;
// empty (and `error`) when it cannot be laid out.
QByteArray reportPdf(Report &report, QString *error = nullptr);
// Writes the prepared report as a PDF file. False (and `error`) when it cannot or
// `progress` stopped it.
bool exportPdf(Report &report, const QString &path, QString *error = nullptr,
               const ReportProgress &progress = {});
// The prepared report as one image (all pages one under another) at the given dpi.
QImage renderImage(Report &report, int dpi);

// Appends a field holding `value` to a row built in code (a report's own rows).
void appendField(QSqlRecord &row, const QString &name, const QVariant &value);

// The VAT rates of the column pairs as the templates show them:
// {{sazba_z1}}, {{sazba_z5}}, {{sazba_z23}}.
void setVatRateVariables(Report &report, const VatRates &rates);

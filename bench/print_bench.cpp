// Figures of a printed report, what a person waits for: the statements, the first
// page, every page to PDF, and the process's peak memory. One report per run, so
// that the peak belongs to it (scripts/bench.sh runs each).
//
//   prodej-bench-print --port 3327 --label large --kind 3 --scope branch|chain
//   prodej-bench-print --port 3327 --label large --scope receipt
// --pdf PATH keeps the PDF.

#include "bench_table.h"

#include "print/csv_export.h"
#include "print/receipt_print.h"
#include "print/report.h"
#include "reports/sales_report_task.h"
#include "reports/sales_reports.h"
#include "store/db_session.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString templates = QStringLiteral("fr3");

// As the report window runs it: on a connection of its own, the rows read from the
// server as the pages fill.
void salesReport(const bench::Settings &s, const ConnectionSettings &connection, int kind,
                 bool chain, const QString &pdf, const QString &csv)
{
    SalesReportRequest r;
    r.kind = kind;
    r.to = QDate::currentDate();
    r.from = r.to.addYears(-1);
    r.stredisko = chain ? QString() : QStringLiteral("777");
    r.cisloPC = QStringLiteral("R1");
    QElapsedTimer t;
    t.start();
    Report report;
    SalesReportTask task(connection, r, templates);
    task.build(report);
    const double statements = bench::msSince(t);
    const double statementsPeak = bench::peakMegabytes();
    if (!report.prepare())
        throw std::runtime_error(report.error().toStdString());
    // The first page is there once it has been laid out and painted.
    t.restart();
    double firstPage = 0;
    int pageCount = 0;
    qint64 rows = 0;
    exportPdf(report, pdf, nullptr, [&](int p, qint64 n) {
        if (p == 1)
            firstPage = bench::msSince(t);
        pageCount = p;
        rows = n;
        return true;
    });
    const double allPages = bench::msSince(t);
    // The data set read again (the final statement) and written as CSV.
    t.restart();
    writeCsv(report.source(), csv, CsvEncoding::Utf8WithBom);
    const double csvTime = bench::msSince(t);
    report.clear();
    task.finish();
    std::printf("%-8s %-52s statements %9.0f ms (peak %4.0f MB)  first page %7.0f ms  "
                "all to PDF %9.0f ms  %6d pages %8lld rows  CSV %8.0f ms  peak %6.0f MB\n",
                qPrintable(s.label),
                qPrintable(QStringLiteral("report %1 \"%2\", %3 a year")
                               .arg(kind)
                               .arg(salesReportKinds().at(kind),
                                    chain ? QStringLiteral("chain") : QStringLiteral("777"))),
                statements, statementsPeak, firstPage, allPages, pageCount,
                static_cast<long long>(rows), csvTime, bench::peakMegabytes());
}

void receipt(const bench::Settings &s, DbSession &db, const QString &pdf)
{
    const qint64 number =
        db.scalar(
              QStringLiteral("select cisuctenky from uctenky where stredisko='777' group by "
                             "cisuctenky having count(*) >= 10 order by cisuctenky desc limit 1"))
            .toLongLong();
    ReceiptPrint print(ReceiptScreen::CounterSale, 0, templates);
    print.load(db, number);
    const std::vector<double> ms = bench::times(std::max(5, s.repeat), [&] {
        print.report().prepare();
        exportPdf(print.report(), pdf);
    });
    bench::row(s, QStringLiteral("receipt of 10+ lines: prepare and paint to PDF"), ms,
               QStringLiteral("peak %1 MB").arg(bench::peakMegabytes(), 0, 'f', 0));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("kind"), QStringLiteral("Takings report kind, 0-8."),
                      QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption(
        {QStringLiteral("pdf"), QStringLiteral("Keep the PDF here."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("scope"), QStringLiteral("branch, chain or receipt."),
                      QStringLiteral("scope"), QStringLiteral("branch")});
    const bench::Settings s = bench::parseSettings(parser, app, 5, 1);
    try {
        DbSession db;
        db.open(bench::configFor(s, QStringLiteral("R1"), QStringLiteral("777")).connection());
        QTemporaryDir dir;
        const QString pdf = parser.isSet(QStringLiteral("pdf"))
                                ? parser.value(QStringLiteral("pdf"))
                                : dir.filePath(QStringLiteral("report.pdf"));
        const QString scope = parser.value(QStringLiteral("scope"));
        if (scope == QLatin1String("receipt"))
            receipt(s, db, pdf);
        else
            salesReport(s, db.settings().value(), parser.value(QStringLiteral("kind")).toInt(),
                        scope == QLatin1String("chain"), pdf,
                        dir.filePath(QStringLiteral("report.csv")));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "prodej-bench-print: %s\n", e.what());
        return 1;
    }
    return 0;
}

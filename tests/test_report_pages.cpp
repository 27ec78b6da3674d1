/*
 * Checks that reports are cut into pages correctly: each row appears once and in order, the
 * heading appears on every page, and the sums come at the end. The helpers build synthetic receipt
 * records, load the shipped banded template trz3.fr3, split pdftotext output into pages, and poll
 * signal spies. The tests lay out reports straight to PDF, through a PageStore that is repainted,
 * through a RowBand that is compared pixel by pixel with the text layout, and through a ReportJob
 * on its own thread or the caller's thread. They also cover stops, broken templates and rows that
 * cannot be read twice. All output files go into m_dir.
 */
#include "print/csv_export.h"
#include "print/page_store.h"
#include "print/report.h"
#include "print/report_job.h"
#include "print/report_pages.h"
#include "print/row_band.h"
#include "text/text_utils.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

// Reports laid out page by page: every row once, the heading on every page, the
// sums at the end, templates that cannot be cut kept whole.
class TestReportPages : public QObject
{
    Q_OBJECT
private slots:
    void manyRowsToPdf();
    void stoppedHalfWay();
    void templates_data();
    void templates();
    void storedPagesAsLaidOut_data();
    void storedPagesAsLaidOut();
    void rowBandAsLaidOut_data();
    void rowBandAsLaidOut();
    void jobInItsOwnThread();
    void jobStoppedOrBroken();
    void csvStoppedOrUnreadable();

private:
    // Holds every PDF and CSV the slots write; as a member it lives across all test slots and is
    // removed with the test object.
    QTemporaryDir m_dir;
};

namespace {

// Receipt lines as the "receipts with lines" kind reads them; line n costs n crowns.
QList<QSqlRecord> lines(int count)
{
    QList<QSqlRecord> rows;
    // One record per line: count records, numbered from 1.
    rows.reserve(count);
    for (int n = 1; n <= count; ++n) {
        QSqlRecord r;
        // Appends a typed field with its value; the order of the add calls is the column order of
        // every record.
        auto add = [&r](const char *name, QMetaType::Type type, const QVariant &value) {
            QSqlField f(QString::fromLatin1(name), QMetaType(type));
            f.setValue(value);
            r.append(f);
        };
        add("stredisko", QMetaType::QString, QStringLiteral("777"));
        add("cisuctenky", QMetaType::QString,
            QStringLiteral("R%1").arg(n, 6, 10, QLatin1Char('0')));
        add("datum", QMetaType::QDateTime, QDateTime(QDate(2026, 1, 2), QTime(8, 30)));
        add("jkpov", QMetaType::QString, QStringLiteral("J%1").arg(n));
        add("nazev", QMetaType::QString,
            n % 97 == 0 ? QStringLiteral("Dlouhý název ").repeated(12) : QStringLiteral("Rohlík"));
        add("mnoz", QMetaType::Double, 1.0);
        add("mj", QMetaType::QString, QStringLiteral("ks"));
        // pcsd and cenar both equal n, so the sum over count lines is count*(count+1)/2; for three
        // lines that is 6.
        add("pcsd", QMetaType::Double, double(n));
        add("dph", QMetaType::Double, 12.0);
        add("cenar", QMetaType::Double, double(n));
        rows.append(r);
    }
    return rows;
}

Report receiptsWithLines(int count)
{
    Report report;
    // The macro is a string literal, so the path is joined at compile time into the templates
    // folder.
    report.loadFromFile(QStringLiteral(PRODEJ_TEMPLATE_DIR "/trz3.fr3"));
    report.setData(lines(count));
    report.setVariable(QStringLiteral("oddata"), QStringLiteral("1. 1. 2026"));
    report.setVariable(QStringLiteral("dodata"), QStringLiteral("31. 12. 2026"));
    return report;
}

QString money(double value)
{
    // Trimmed so that the amount can be searched for inside a laid-out line without depending on
    // padding.
    return text::formatAmount(value).trimmed();
}

// A PDF's text, page by page.
QStringList pdfPages(const QString &pdf)
{
    QProcess text;
    // -layout keeps the columns side by side; "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The result is not checked: a run that fails or times out yields empty output, and the page
    // comparison then fails.
    text.waitForFinished(120000);
    // pdftotext ends each page with a form feed, so the split leaves an empty last piece, which is
    // dropped below.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Runs the job's event loop until it finishes; whether it completed.
// Whether `spy` caught its signal within the time. Polled: a job's own thread may
// emit before QSignalSpy::wait() starts counting, and the wait would miss it.
bool arrived(QSignalSpy &spy, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    // Polls in 10 ms steps until the spy holds a signal or the time runs out.
    while (spy.isEmpty() && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    // What the job queued for this thread before it (its progress) is delivered too.
    QCoreApplication::processEvents();
    return !spy.isEmpty();
}

// Starts the job and waits for its end; whether it completed. The spy is there
// before the start: a job in its own thread may end at once.
bool startAndWait(ReportJob &job, int timeoutMs = 120000)
{
    QSignalSpy finished(&job, &ReportJob::finished);
    job.start();
    // The first argument of finished is the completion flag; when arrived is false the && stops
    // before first() could touch an empty spy.
    return arrived(finished, timeoutMs) && finished.first().first().toBool();
}

} // namespace

void TestReportPages::manyRowsToPdf()
{
    // Enough rows for hundreds of pages, so page breaks, heading repeats and the running row count
    // are all exercised.
    const int count = 20000;
    Report report = receiptsWithLines(count);
    QVERIFY(report.prepare());
    const QString pdf = m_dir.filePath(QStringLiteral("lines.pdf"));
    QString error;
    int pageCount = 0;
    qint64 rowsRead = 0;
    // The callback keeps the last page and row counts it was given; returning true lets the export
    // go on.
    QVERIFY2(exportPdf(report, pdf, &error,
                       [&](int pages, qint64 rows) {
                           pageCount = pages;
                           rowsRead = rows;
                           return true;
                       }),
             qPrintable(error));
    QCOMPARE(rowsRead, qint64(count));
    // Between 10 and 40 rows per page on average: for 20000 rows, the page count must lie strictly
    // between 500 and 2000.
    QVERIFY2(pageCount > count / 40 && pageCount < count / 10,
             qPrintable(QString::number(pageCount)));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(120000));
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so the split leaves an empty last piece, which is
    // dropped here.
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    // The page count reported through the callback must equal the page count in the written file.
    QCOMPARE(pages.size(), pageCount);
    // Each row on exactly one page, in order; the heading and the number on each page.
    static const QRegularExpression rowNumber(QStringLiteral("\\bR(\\d{6})\\b"));
    int expectedNext = 1;
    for (int p = 0; p < pages.size(); ++p) {
        const QString &page = pages.at(p);
        QVERIFY2(page.contains(QStringLiteral("Středisko")) &&
                     page.contains(QStringLiteral("Strana %1").arg(p + 1)),
                 qPrintable(page));
        // Row numbers must rise by exactly one across the whole document, so a repeated, skipped
        // or reordered row fails here.
        for (auto it = rowNumber.globalMatch(page); it.hasNext();) {
            const int n = it.next().captured(1).toInt();
            QCOMPARE(n, expectedNext);
            ++expectedNext;
        }
    }
    // After the last page every row has been seen: expectedNext is 20001.
    QCOMPARE(expectedNext, count + 1);
    // The sum row and the count close the last page.
    const QString &last = pages.last();
    // 20000*20001/2 = 200010000 formatted as an amount, the cenar sum.
    QVERIFY2(last.contains(money(double(count) * (count + 1) / 2)), qPrintable(last));
    QVERIFY(last.contains(QStringLiteral("Řádků: %1").arg(count)));
}

void TestReportPages::storedPagesAsLaidOut_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<int>("rows");
    // The banded template is read as text so that it goes through setTemplateText like the inline
    // cases.
    QFile trz3(QStringLiteral(PRODEJ_TEMPLATE_DIR "/trz3.fr3"));
    QVERIFY(trz3.open(QIODevice::ReadOnly));
    const QString banded = QString::fromUtf8(trz3.readAll());
    QTest::newRow("rows cut into pages") << banded << 300;
    // An inline template whose rows sit inside another section, with a short page height so 120
    // rows need several pages.
    QTest::newRow("a whole document on several pages")
        << QStringLiteral("<html><head><meta name=\"page-height\" content=\"150\"></head><body>"
                          "{{#first.has_cenar}}<table>{{#rows}}<tr><td>{{cisuctenky}}</td><td>"
                          "{{nazev}}</td></tr>{{/rows}}</table>{{/first.has_cenar}}"
                          "<p>{{count}}</p></body></html>")
        << 120;
    // A page width of 80 and a page height of 0, with per-row paragraphs and a sum after them.
    QTest::newRow("a roll")
        << QStringLiteral("<html><head><meta name=\"page-width\" content=\"80\">"
                          "<meta name=\"page-height\" content=\"0\"></head><body>{{#rows}}"
                          "<p>{{cisuctenky}} {{cenar_kc}}</p>{{/rows}}<p>{{sum.cenar_kc}}</p>"
                          "</body></html>")
        << 40;
}

// The preview keeps laid-out pages to paint them again (screen, printer, PDF): they
// must come out as the report printed straight from its rows.
void TestReportPages::storedPagesAsLaidOut()
{
    QFETCH(QString, templateText);
    QFETCH(int, rows);
    Report report;
    report.setTemplateText(templateText);
    report.setData(lines(rows));
    QVERIFY(report.prepare());
    const QString direct = m_dir.filePath(QStringLiteral("direct.pdf"));
    QVERIFY(exportPdf(report, direct));

    // The store takes the report's page setup; each page laid out on layoutDevice is appended as
    // it comes.
    PageStore store(report.page());
    QImage device = PageStore::layoutDevice();
    ReportPages pages(report, device);
    while (pages.next())
        store.append(pages.page());
    const QString stored = m_dir.filePath(QStringLiteral("stored.pdf"));
    {
        QPdfWriter writer(stored);
        // Painted at the same resolution the pages were laid out at.
        writer.setResolution(PageStore::layoutDpi);
        QVERIFY(paintStoredPages(store, writer));
    }
    const QStringList expected = pdfPages(direct);
    // The 300- and 120-row cases must give at least 3 pages; the 40-row roll needs at least one.
    QVERIFY(expected.size() > (rows > 100 ? 2 : 0));
    QCOMPARE(pdfPages(stored), expected);
}

void TestReportPages::rowBandAsLaidOut_data()
{
    QTest::addColumn<QString>("file");
    for (const char *name :
         {"trz1", "trz1d", "trz2", "trz3", "trz4", "trz5", "trz6", "trz7", "trz8", "his1"})
        QTest::newRow(name)
            << QStringLiteral(PRODEJ_TEMPLATE_DIR "/%1.fr3").arg(QLatin1String(name));
}

// The pages after the first paint their rows from the cells: each shipped
// template's table, painted so, looks as the layout painted it (a few pixels may
// differ where a long text wraps).
void TestReportPages::rowBandAsLaidOut()
{
    QFETCH(QString, file);
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    const qsizetype rowsStart = text.indexOf(QLatin1String("{{#rows}}"));
    const qsizetype rowsEnd = text.indexOf(QLatin1String("{{/rows}}"));
    // The table that holds the rows section: the last "<table" before "{{#rows}}".
    const qsizetype table = text.lastIndexOf(QLatin1String("<table"), rowsStart);
    // Every shipped template must have a rows section inside a table, opened after the start of
    // the file.
    QVERIFY(rowsStart > 0 && rowsEnd > rowsStart && table > 0);
    // The table alone at the top, as on a continued page, with every field filled.
    static const QRegularExpression field(QStringLiteral("\\{\\{[^}]*\\}\\}"));
    // The head of the template up to "<body", a bare body tag, then the table's markup up to the
    // rows, so the heading sits at the top of the page.
    QString top = text.left(text.indexOf(QLatin1String("<body"))) + QStringLiteral("<body>") +
                  text.mid(table, rowsStart - table);
    // Every placeholder in the heading becomes "Souhrn", so no cell is empty.
    top.replace(field, QStringLiteral("Souhrn"));
    // 9 is the length of "{{#rows}}": the markup of one row between the section tags.
    const QString rowMarkup = text.mid(rowsStart + 9, rowsEnd - rowsStart - 9);
    QStringList rows;
    for (int n = 0; n < 12; ++n) {
        QString row = rowMarkup;
        // Row 5 carries a long text that wraps; the others differ in width, for example n=3 gives
        // "Rohlík &amp; 333". &amp; shows as "&" once parsed, which is what the check after the
        // loop expects.
        row.replace(field, n == 5 ? QStringLiteral("Dlouhý název &amp; další ").repeated(6)
                                  : QStringLiteral("Rohlík &amp; %1").arg(n * n * 37));
        rows << row;
    }
    QImage device = PageStore::layoutDevice();
    QTextDocument doc;
    // Laid out on the same device as the stored pages, so the font metrics match the ones RowBand
    // learns from.
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDocumentMargin(0);
    doc.setHtml(top + rows.join(QString()) + QStringLiteral("</table>"));
    doc.setTextWidth(device.dotsPerMeterX() * 0.273); // 273 mm
    QTextTable *laidOut = nullptr;
    for (QTextFrame *frame : doc.rootFrame()->childFrames())
        laidOut = qobject_cast<QTextTable *>(frame) ? qobject_cast<QTextTable *>(frame) : laidOut;
    QVERIFY(laidOut);
    // The top of the first cell's first block, which is the top of the heading.
    const double headingTop =
        doc.documentLayout()
            ->blockBoundingRect(laidOut->cellAt(0, 0).firstCursorPosition().block())
            .top();
    const auto band =
        RowBand::learn(doc, *laidOut, laidOut->rows() - int(rows.size()), rows.first(), headingTop);
    QVERIFY(band);
    QList<QStringList> cells;
    for (const QString &row : std::as_const(rows)) {
        QStringList texts;
        // Splits each row's markup into its cell texts.
        QVERIFY(band->cells(row, texts));
        cells << texts;
    }
    QVERIFY(cells.first().first().contains(QStringLiteral("Rohlík & 0")));

    // Both images have the same size and the same dots per meter as the device, so the two
    // paintings share one scale.
    QImage asLaidOut(3300, 1600, QImage::Format_RGB32);
    asLaidOut.setDotsPerMeterX(device.dotsPerMeterX());
    asLaidOut.setDotsPerMeterY(device.dotsPerMeterY());
    asLaidOut.fill(Qt::white);
    // Starts as a copy of the white image; painting into it detaches the copy.
    QImage asBand = asLaidOut;
    {
        QPainter painter(&asLaidOut);
        doc.drawContents(&painter);
    }
    {
        QPainter painter(&asBand);
        RowBandPainter(*band, device).paint(painter, cells);
    }
    qint64 differing = 0;
    for (int y = 0; y < asLaidOut.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(asLaidOut.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(asBand.constScanLine(y));
        for (int x = 0; x < asLaidOut.width(); ++x) {
            // A pixel counts as differing when its largest channel difference is over 96, so
            // antialiasing shades are ignored.
            const int most =
                std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                          std::abs(qBlue(a[x]) - qBlue(b[x]))});
            differing += most > 96;
        }
    }
    // 3300*1600 = 5,280,000 pixels, so fewer than 52,800 may differ.
    const double share = double(differing) / (asLaidOut.width() * asLaidOut.height());
    QVERIFY2(share < 0.01,
             qPrintable(QStringLiteral("%1 % of the pixels differ").arg(share * 100)));
}

void TestReportPages::jobInItsOwnThread()
{
    const int count = 3000;
    ReportJob job(std::make_unique<ReadyReport>(receiptsWithLines(count)),
                  ReportJob::Where::OwnThread);
    QList<int> pagesSeen;
    qint64 rowsSeen = 0;
    // The context object lives in the test thread, so the lambda runs there as the job's progress
    // is delivered.
    connect(&job, &ReportJob::progress, this, [&](int pages, qint64 rows) {
        pagesSeen << pages;
        rowsSeen = rows;
    });
    QVERIFY(startAndWait(job));
    QCOMPARE(rowsSeen, qint64(count));
    QVERIFY(pagesSeen.size() > 10);
    for (int i = 0; i < pagesSeen.size(); ++i)
        QCOMPARE(pagesSeen.at(i), i + 1);
    QCOMPARE(job.pages()->count(), pagesSeen.size());

    // The data set read again for CSV, the same as written from the rows at once.
    const QString csv = m_dir.filePath(QStringLiteral("lines.csv"));
    QSignalSpy saved(&job, &ReportJob::csvSaved);
    // Saving the CSV reads the rows again after the pages are done.
    job.saveCsv(csv, CsvEncoding::Utf8WithBom);
    QVERIFY(arrived(saved));
    QVERIFY(saved.first().first().toBool());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must be byte for byte what csvText writes from the same records, including the BOM.
    QCOMPARE(file.readAll(), csvText(lines(count), CsvEncoding::Utf8WithBom));
}

void TestReportPages::jobStoppedOrBroken()
{
    {
        // On the caller's thread, and stopped from the progress handler as soon as page 2 is
        // reported.
        ReportJob job(std::make_unique<ReadyReport>(receiptsWithLines(20000)),
                      ReportJob::Where::CallerThread);
        connect(&job, &ReportJob::progress, &job, [&job](int pages) {
            if (pages == 2)
                job.stop();
        });
        QSignalSpy failed(&job, &ReportJob::failed);
        // A stop ends without completion but is not reported through failed.
        QVERIFY(!startAndWait(job));
        QVERIFY(failed.isEmpty());
        // Pages laid out before the stop are kept, far fewer than 20000 rows would give.
        QVERIFY(job.pages()->count() < 10);
    }
    {
        Report broken;
        // The rows section is never closed, so prepare fails and error() holds the reason.
        broken.setTemplateText(QStringLiteral("<p>{{#rows}}neuzavřená sekce</p>"));
        QVERIFY(!broken.prepare());
        const QString error = broken.error();
        ReportJob job(std::make_unique<ReadyReport>(std::move(broken)),
                      ReportJob::Where::OwnThread);
        QSignalSpy failed(&job, &ReportJob::failed);
        QVERIFY(!startAndWait(job));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
        // A report that failed to prepare leaves the job with no page store at all.
        QVERIFY(!job.pages());
    }
}

namespace {

// Rows that cannot be read a second time (a query that fails when run again).
class OnceRows : public ReportRows
{
public:
    explicit OnceRows(QList<QSqlRecord> rows) : m_rows(std::move(rows)) {}
    bool next(QSqlRecord &row) override
    {
        // Returns each row once in order, then false for every later call.
        if (m_next >= m_rows.size())
            return false;
        row = m_rows.at(m_next++);
        return true;
    }
    // Refuses every rewind, so any second pass over the rows fails.
    bool rewind() override { return false; }

private:
    QList<QSqlRecord> m_rows;
    qsizetype m_next = 0;
};

} // namespace

void TestReportPages::csvStoppedOrUnreadable()
{
    // "Zrušit" right after "Uložit CSV", before the saving began: nothing saved.
    {
        // The report is fully laid out before the CSV is asked for.
        ReportJob job(std::make_unique<ReadyReport>(receiptsWithLines(2500)),
                      ReportJob::Where::CallerThread);
        QVERIFY(startAndWait(job));
        QSignalSpy saved(&job, &ReportJob::csvSaved);
        const QString csv = m_dir.filePath(QStringLiteral("stopped.csv"));
        job.saveCsv(csv, CsvEncoding::Utf8WithBom);
        // Stopped right after saveCsv; csvSaved still arrives, with false.
        job.stop();
        QVERIFY(arrived(saved));
        QCOMPARE(saved.first().at(0).toBool(), false);
        QCOMPARE(saved.first().at(1).toString(), QString()); // a stop is no failure
    }
    // Rows that cannot be read again: the window is told, the program goes on.
    {
        // The template and variables come from the banded report; its 0 records are replaced by 30
        // one-pass rows.
        Report report = receiptsWithLines(0);
        report.setRows(std::make_unique<OnceRows>(lines(30)));
        ReportJob job(std::make_unique<ReadyReport>(std::move(report)),
                      ReportJob::Where::OwnThread);
        // The layout needs only one pass and completes; the CSV needs a second one.
        QVERIFY(startAndWait(job));
        QSignalSpy saved(&job, &ReportJob::csvSaved);
        job.saveCsv(m_dir.filePath(QStringLiteral("again.csv")), CsvEncoding::Utf8WithBom);
        QVERIFY(arrived(saved));
        QCOMPARE(saved.first().at(0).toBool(), false);
        QCOMPARE(saved.first().at(1).toString(),
                 QStringLiteral("Řádky sestavy nelze přečíst znovu."));
    }
}

void TestReportPages::stoppedHalfWay()
{
    Report report = receiptsWithLines(2000);
    QVERIFY(report.prepare());
    const QString pdf = m_dir.filePath(QStringLiteral("stopped.pdf"));
    int seen = 0;
    QVERIFY(!exportPdf(report, pdf, nullptr, [&seen](int pages, qint64) {
        seen = pages;
        // Returning false when page 3 is reported stops the export, so the last page seen is 3.
        return pages < 3;
    }));
    QCOMPARE(seen, 3);
    QVERIFY(!QFile::exists(pdf)); // no half file left behind

    // Stopped while saving over an older file: the older file stays as it was.
    QVERIFY(exportPdf(report, pdf));
    QFile older(pdf);
    QVERIFY(older.open(QIODevice::ReadOnly));
    const QByteArray before = older.readAll();
    older.close();
    // Stopped at page 2 this time; the file must keep its earlier bytes.
    QVERIFY(!exportPdf(report, pdf, nullptr, [](int pages, qint64) { return pages < 2; }));
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), before);
}

void TestReportPages::templates_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("expected");
    // An A4-high page, tall enough that three rows never need a break.
    const QString head = QStringLiteral("<html><head><meta name=\"page-height\" content=\"297\">"
                                        "</head><body>");
    // The count and the sum are placed before the rows as well as after; with rows 1, 2 and 3 both
    // show 3 and the amount 6.
    QTest::newRow("sums before the rows")
        << head +
               QStringLiteral("<p>{{count}} / "
                              "{{sum.cenar_kc}}</p><table>{{#rows}}<tr><td>{{cisuctenky}}</td></tr>"
                              "{{/rows}}</table><p>{{sum.cenar_kc}}</p></body></html>")
        << QStringLiteral("3 / %1\nR000001\nR000002\nR000003\n%1\n").arg(money(6));
    QTest::newRow("rows inside another section")
        << head + QStringLiteral("{{#first.has_cenar}}<table>{{#rows}}<tr><td>{{cisuctenky}}</td></"
                                 "tr>{{/rows}}</table>"
                                 "{{/first.has_cenar}}<p>{{count}}</p></body></html>")
        << QStringLiteral("R000001\nR000002\nR000003\n3\n");
    QTest::newRow("rows as paragraphs")
        << head + QStringLiteral("<h1>{{first.stredisko}}</h1>{{#rows}}<p>{{cisuctenky}}</p>{{/"
                                 "rows}}<p>{{count}}</p>")
        << QStringLiteral("777\nR000001\nR000002\nR000003\n3\n");
    QTest::newRow("no rows section")
        << head + QStringLiteral("<p>{{first.cisuctenky}} {{count}}</p>")
        << QStringLiteral("R000001 3\n");
}

void TestReportPages::templates()
{
    QFETCH(QString, templateText);
    QFETCH(QString, expected);
    Report report;
    report.setData(lines(3));
    report.setTemplateText(templateText);
    QVERIFY(report.prepare());
    // Only the text of the pages is compared, so a 1x1 device is enough to lay them out.
    QImage device(1, 1, QImage::Format_RGB32);
    ReportPages pages(report, device);
    QString shown;
    while (pages.next())
        shown += pages.pageText();
    // Empty lines are the blocks around a table.
    QCOMPARE(shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n')) +
                 QLatin1Char('\n'),
             expected);
}

QTEST_MAIN(TestReportPages)
#include "test_report_pages.moc"

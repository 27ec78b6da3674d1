/*
 * Splits a report's HTML into device-sized pages, one page at a time. PageFrame turns millimetre
 * settings into device pixels, lays HTML out as a QTextDocument at the printable width, and paints
 * one page-high slice of it with a footer. ReportPages::next reads rows from a ReportStream only
 * as far as a page needs. It lays out a top, the pending rows and an ending, keeps the rows that
 * start on the first paper page, and queues the rest for the next call. Once a row band is learned
 * from the first page, continued pages can be measured and painted by RowBandPainter without a
 * document; paintReport, writePdf, reportPdf and renderImage drive next and paint on a PDF writer
 * or on stacked images.
 */
#include "print/report_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Converts millimetres to device pixels at `dpi`: 25.4 mm at 300 dpi gives 300 pixels.
double toPixels(double mm, int dpi)
{
    return mm / 25.4 * dpi;
}

// The last table at the top level of the document.
QTextTable *lastTable(const QTextDocument &doc)
{
    // Only frames directly under the root frame are checked, and each later table replaces the
    // earlier match, so a table nested in another frame is never found.
    QTextTable *found = nullptr;
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            found = table;
    }
    return found;
}

// Finds the top-level table that starts at document position `firstPosition`. A position taken
// from a page's top laid out alone matches here because each page document starts with those same
// characters.
QTextTable *tableAt(const QTextDocument &doc, int firstPosition)
{
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (table && table->firstPosition() == firstPosition)
            return table;
    }
    return nullptr;
}

} // namespace

PageFrame::PageFrame(const PageSettings &settings, QPaintDevice &device)
    : m_settings(settings), m_device(device)
{
    // The printable width is the paper less both margins, never under 10 mm: 80 mm paper with 5 mm
    // margins gives 70 mm, about 827 pixels at 300 dpi.
    const double printableWidth = std::max(10.0, settings.widthMm - 2 * settings.marginMm);
    m_width = toPixels(printableWidth, device.logicalDpiX());
    // A height of zero or less means a roll: it has no page height, so documents are not split
    // into pages and no footer is drawn.
    m_roll = settings.heightMm <= 0;
    m_height = m_roll ? 0
                      : toPixels(std::max(10.0, settings.heightMm - 2 * settings.marginMm),
                                 device.logicalDpiY());
}

std::unique_ptr<QTextDocument> PageFrame::layOut(const QString &html) const
{
    auto doc = std::make_unique<QTextDocument>();
    // Measuring text with the target device's metrics keeps line breaks and heights in that
    // device's pixels, the same units as m_width and m_height.
    doc->documentLayout()->setPaintDevice(&m_device);
    doc->setDocumentMargin(0);
    doc->setHtml(html);
    doc->setTextWidth(m_width);
    // Only fixed paper gets a page size, so pageCount splits the document at m_height, while a
    // roll stays one page whatever its length.
    if (!m_roll)
        doc->setPageSize(QSizeF(m_width, m_height));
    return doc;
}

void PageFrame::paint(QPainter &painter, QTextDocument &doc, int subPage, double clip,
                      int number) const
{
    painter.save();
    // Shifting up by whole page heights brings sub-page N's slice to the origin. The drawn
    // rectangle starts at that slice's top and is `clip` high, so content below a cut among rows
    // is not painted.
    painter.translate(0, -subPage * m_height);
    doc.drawContents(&painter, QRectF(0, subPage * m_height, m_width, clip));
    painter.restore();
    paintFooter(painter, number);
}

void PageFrame::paintFooter(QPainter &painter, int number) const
{
    if (m_roll)
        return;
    painter.save();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7);
    painter.setFont(QFont(font, &m_device));
    painter.setPen(Qt::darkGray);
    // The footer strip lies just under the printable area and fills the top half of the bottom
    // margin: a 10 mm margin at 300 dpi gives a strip about 59 pixels high.
    const double below = toPixels(m_settings.marginMm, m_device.logicalDpiY()) / 2;
    painter.drawText(QRectF(0, m_height, m_width, below), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Strana %1").arg(number));
    painter.restore();
}

// m_height starts as the frame's height, which is 0 for a roll until layOutWhole measures the
// content.
ReportPages::ReportPages(Report &report, QPaintDevice &device)
    : m_report(report), m_frame(report.page(), device), m_height(m_frame.height())
{}

ReportPages::~ReportPages() = default;

void ReportPages::layOut(const QString &html)
{
    m_html = html;
    m_doc = m_frame.layOut(html);
}

void ReportPages::layOutWhole()
{
    QString html;
    // In the banded case every row is read in this one call and put between the opening and the
    // closing.
    if (!m_stream->banded()) {
        html = m_report.html();
    } else {
        html = m_stream->opening();
        for (QString row; m_stream->nextRow(row);)
            html += row;
        html += m_stream->closing();
    }
    layOut(html);
    if (m_frame.roll()) {
        // For a roll, the page height becomes the content's height, so pageSize and the clip cover
        // all of the content as one page.
        m_height = m_end = m_doc->size().height();
        m_subPages = 1;
    } else {
        // Because m_done is set, later calls to next only step through these sub-pages.
        m_subPages = m_doc->pageCount();
    }
    m_done = true;
}

int ReportPages::rowsOnFirstPage(const QTextDocument &doc, bool continued, int rows, double *end)
{
    const Top &top = pageTop(continued);
    QTextTable *table = top.tableStart < 0 ? nullptr : tableAt(doc, top.tableStart);
    if (!table)
        return 0; // rows outside a table: the page goes on as sub-pages
    // The layout pushes a row that would cross the page's end onto the next page
    // whole: the rows on the first page are those that start above its end.
    const QAbstractTextDocumentLayout *layout = doc.documentLayout();
    // A row counts as on the first page when the first block of its first-column cell starts above
    // the printable height.
    auto startsOnFirstPage = [&](int row) {
        const QTextBlock block =
            table->cellAt(top.headingRows + row, 0).firstCursorPosition().block();
        return layout->blockBoundingRect(block).top() < m_height;
    };
    // This is a binary search over the rows after the heading, capped by the rows the table holds.
    // It relies on layout order, so the rows starting on the first page form a prefix: if 37 of 60
    // rows start above m_height, low ends at 37.
    int low = 0, high = std::min(rows, table->rows() - top.headingRows);
    while (low < high) {
        const int middle = (low + high) / 2;
        if (startsOnFirstPage(middle))
            low = middle + 1;
        else
            high = middle;
    }
    // The page ends with the last row's bottom border: the layout would draw the
    // table's columns on to the paper's end.
    if (low > 0 && low < table->rows() - top.headingRows) {
        // The end is set only when some row fits and another follows it in the table. It is the
        // lowest cell-block bottom of the last fitting row, plus bottom padding and the table
        // border, capped at the page height; otherwise *end keeps the value it had.
        const int row = top.headingRows + low - 1;
        double bottom = 0;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            bottom = std::max(
                bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom() +
                            cell.format().toTableCellFormat().bottomPadding());
        }
        *end = std::min(m_height, bottom + table->format().border());
    }
    // The count covers only the body rows, not the heading rows.
    return low;
}

bool ReportPages::next()
{
    // The current document's sub-pages are used up first, and each one gets a page number of its
    // own.
    if (m_doc && ++m_subPage < m_subPages) {
        ++m_pageNumber;
        return true;
    }
    if (m_done)
        return false;
    // Each new document starts with m_end at the full height until a cut among rows shortens it.
    m_subPage = 0;
    ++m_pageNumber;
    m_end = m_height;
    if (!m_stream)
        m_stream = std::make_unique<ReportStream>(m_report);
    // Rolls and non-banded reports are laid out whole on the first call that gets here.
    if (m_frame.roll() || !m_stream->banded()) {
        layOutWhole();
        return true;
    }
    const bool continued = m_pageNumber > 1;
    m_bandRows.clear();
    // Continued pages try the learned band first. When bandPage returns false, it has handed its
    // rows back to m_pending for the document path below.
    if (continued && m_band && bandPage())
        return true;
    const QString top = continued ? m_stream->continuation() : m_stream->opening();
    for (;;) {
        // Rows are read until m_estimate of them are pending or the stream ends; the estimate
        // starts at 40.
        while (!m_rowsEnd && m_pending.size() < m_estimate) {
            QString row;
            if (m_stream->nextRow(row))
                m_pending.append(row);
            else
                m_rowsEnd = true;
        }
        // isNull tells whether the closing has been fetched yet, so it is read from the stream
        // once.
        if (m_rowsEnd && m_closing.isNull())
            m_closing = m_stream->closing();
        const QString end = m_rowsEnd ? m_closing : m_stream->pageClose();
        layOut(top + m_pending.join(QString()) + end);
        // If everything fits on one paper page and the stream is done, this is the last page.
        // Otherwise more rows are needed to fill it.
        if (m_doc->pageCount() == 1) {
            if (m_rowsEnd) {
                m_subPages = 1;
                m_done = true;
                return true;
            }
            m_estimate *= 2; // room for more rows
            // Each retry doubles the estimate, from 40 to 80 to 160, until the layout spills onto
            // a second page or the rows run out.
            continue;
        }
        const int rows = int(m_pending.size());
        // rowsOnFirstPage may lower m_end to the bottom border of the last row that fits.
        int fit = rowsOnFirstPage(*m_doc, continued, rows, &m_end);
        if (fit >= rows && m_rowsEnd) {
            // Every row fits; what follows them runs on as the next page.
            m_subPages = m_doc->pageCount();
            m_done = true;
            return true;
        }
        // The band is learned only from the first page, and only once.
        if (!continued && !m_bandTried)
            learnBand(fit);
        // At least one row is always taken, even when none starts above the end, so each page
        // makes progress.
        fit = std::max(fit, 1);
        if (fit == 1) {
            // A row taller than the paper: alone on its page, going on as sub-pages.
            if (rows > 1)
                layOut(top + m_pending.first() + m_stream->pageClose());
            // When other rows were pending, the document is laid out again with this row alone, so
            // its sub-pages hold only it and are painted to full height.
            m_end = m_height;
            m_subPages = m_doc->pageCount();
        } else {
            // The rows that did not fit went to the document's second page: only
            // its first is shown, and they start the next one.
            m_subPages = 1;
        }
        // The taken rows leave the queue. The next page reads up to three more rows than this one
        // held: taking 25 rows gives an estimate of 28.
        m_pending.remove(0, fit);
        m_estimate = fit + 3;
        // Once no rows are left and the closing is blank, no further page is needed. A non-blank
        // closing gets a page of its own on the next call.
        if (m_rowsEnd && m_pending.isEmpty() && m_closing.trimmed().isEmpty())
            m_done = true;
        return true;
    }
}

const ReportPages::Top &ReportPages::pageTop(bool continued)
{
    // m_tops[0] caches the opening's measurements and m_tops[1] the continuation's; each is
    // computed only once.
    Top &top = m_tops[continued ? 1 : 0];
    if (!top.known) {
        // The top alone tells where the rows' table starts, how many heading rows
        // it has and where they start; the same characters start every page of
        // this kind.
        const auto alone = m_frame.layOut(
            (continued ? m_stream->continuation() : m_stream->opening()) + m_stream->pageClose());
        // The last table in the top, laid out with pageClose, is taken as the rows' table, and
        // every row it holds there counts as a heading row.
        if (QTextTable *table = lastTable(*alone)) {
            top.tableStart = table->firstPosition();
            top.headingRows = table->rows();
            if (top.headingRows > 0)
                top.headingTop =
                    alone->documentLayout()
                        ->blockBoundingRect(table->cellAt(0, 0).firstCursorPosition().block())
                        .top();
        }
        top.known = true;
    }
    return top;
}

void ReportPages::learnBand(int fit)
{
    // The flag is set first, so a failed attempt is not repeated.
    m_bandTried = true;
    const Top &top = pageTop(false);
    QTextTable *table = top.tableStart < 0 ? nullptr : tableAt(*m_doc, top.tableStart);
    // At least two fitting rows are needed, because RowBand::learn measures the gap between the
    // first two body rows.
    if (!table || fit < 2 || m_pending.isEmpty())
        return;
    // Where the heading starts on a continued page.
    const Top &continued = pageTop(true);
    // Band pages are only ever continued pages, so their heading goes where the continuation's
    // heading starts.
    if (continued.headingRows < 1)
        return;
    if (auto band = RowBand::learn(*m_doc, *table, top.headingRows, m_pending.first(),
                                   continued.headingTop)) {
        // The band is shared so that a ReportPage taken from page() keeps it after m_band is
        // reset.
        m_band = std::make_shared<const RowBand>(std::move(*band));
        m_bandPainter = std::make_unique<RowBandPainter>(*m_band, m_frame.device());
    }
}

bool ReportPages::bandPage()
{
    // The rows that fit under the heading; the first that does not starts the next
    // page. Rows of another shape, a row taller than the page, or the last rows
    // (the sums follow them) go the document's way.
    QStringList html;
    // y starts below the heading rows, as the band painter lays them out.
    double y = m_bandPainter->firstRowTop();
    bool full = false;
    QStringList texts;
    for (;;) {
        QString row;
        if (!m_pending.isEmpty())
            row = m_pending.takeFirst();
        else if (!m_stream->nextRow(row)) {
            m_rowsEnd = true;
            break;
        }
        // A row whose markup differs from the learned shape goes back to the queue, and the band
        // is dropped for the rest of the report.
        if (!m_band->cells(row, texts)) {
            m_pending.prepend(row);
            m_band.reset();
            break;
        }
        const double height = m_bandPainter->height(texts);
        // The bottom includes half of the row's lower line; a row fits while that bottom stays
        // within m_height.
        if (m_bandPainter->bottom(y, height) > m_height) {
            m_pending.prepend(row);
            full = true;
            break;
        }
        html << row;
        m_bandRows << texts;
        y += height;
    }
    if (!full || m_bandRows.isEmpty()) {
        if (full)
            m_band.reset(); // a row taller than the page
        // The rows taken so far go back in front of the queue, in their order, so the document
        // path lays them out again.
        m_pending = html + m_pending;
        m_bandRows.clear();
        return false;
    }
    // The page's rows are kept as one separated string for page(). m_doc is dropped so that paint
    // and pageText use m_bandRows instead.
    m_html = RowBand::joinRows(html);
    m_doc.reset();
    m_subPages = 1;
    m_end = m_height;
    return true;
}

qint64 ReportPages::rowsRead() const
{
    // Returns 0 before the first call to next has created the stream.
    return m_stream ? m_stream->rowsRead() : 0;
}

QSizeF ReportPages::pageSize() const
{
    // For a roll, the height is 0 until the first call to next lays out the content.
    return {m_frame.width(), m_height};
}

QString ReportPages::pageText() const
{
    if (!m_bandRows.isEmpty())
        return m_band->pageText(m_bandRows);
    if (!m_doc)
        return {};
    QString text;
    const QAbstractTextDocumentLayout *layout = m_doc->documentLayout();
    // Lists the blocks whose top falls in the current sub-page's slice, with half a pixel of
    // tolerance; a roll lists every block. Each table cell is its own block, so each cell gives
    // one line.
    const double top = m_subPage * m_height, bottom = top + m_height;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        const QRectF r = layout->blockBoundingRect(b);
        if (m_frame.roll() || (r.top() >= top - 0.5 && r.top() < bottom))
            text += b.text() + QLatin1Char('\n');
    }
    return text;
}

void ReportPages::paint(QPainter &painter) const
{
    if (!m_bandRows.isEmpty()) {
        m_bandPainter->paint(painter, m_bandRows);
        m_frame.paintFooter(painter, m_pageNumber);
    } else if (m_doc) {
        // The clip from page() is m_end for a document of one sub-page, and the full height
        // otherwise.
        m_frame.paint(painter, *m_doc, m_subPage, page().clip, m_pageNumber);
    }
}

ReportPage ReportPages::page() const
{
    // Only a document of a single sub-page is cut at m_end. The band is passed only for band
    // pages, so a page laid out again knows which way to paint.
    return {m_html, m_subPage, m_subPages == 1 ? m_end : m_height, m_pageNumber,
            m_bandRows.isEmpty() ? nullptr : m_band};
}

// Fixed paper uses FuzzyMatch, which lets the size snap to a close standard size, while a roll's
// measured length uses ExactMatch.
void setPaper(QPagedPaintDevice &device, const PageSettings &page, double heightMm)
{
    // A roll's page is exactly as long as its content.
    device.setPageLayout(
        QPageLayout(QPageSize(QSizeF(page.widthMm, heightMm), QPageSize::Millimeter, QString(),
                              page.heightMm <= 0 ? QPageSize::ExactMatch : QPageSize::FuzzyMatch),
                    QPageLayout::Portrait,
                    QMarginsF(page.marginMm, page.marginMm, page.marginMm, page.marginMm),
                    QPageLayout::Millimeter));
}

bool writePdf(const QString &path, const std::function<bool(QPagedPaintDevice &)> &paint,
              QString *error)
{
    // Written beside the file and put in its place only when finished: a PDF
    // stopped half-way, or one that cannot be written, leaves an older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Soubor %1 nelze zapsat.").arg(path);
        return false;
    }
    bool finished = false;
    {
        // The writer lives in its own scope, so it is destroyed before the file is checked and
        // committed.
        QPdfWriter writer(&file);
        // At 300 dpi, every pixel measure of the layout is in units of 1/300 inch.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Prodej"));
        // When paint returns false, for instance after progress asked to stop, the partial file is
        // discarded and no error text is set.
        finished = paint(writer);
    }
    if (!finished) {
        file.cancelWriting();
        return false;
    }
    // An empty result counts as a failure, just like a failed commit.
    if (file.size() == 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("Soubor %1 nelze zapsat.").arg(path);
        return false;
    }
    return true;
}

QByteArray reportPdf(Report &report, QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Prodej"));
        if (!paintReport(report, writer)) {
            if (error)
                *error = report.error();
            // On failure an empty QByteArray is returned, and the report's own error text is
            // passed on.
            return {};
        }
    }
    return buffer.data();
}

bool paintReport(Report &report, QPagedPaintDevice &device, const ReportProgress &progress)
{
    const PageSettings page = report.page();
    ReportPages pages(report, device);
    // A roll is one page exactly as long as its content: laid out before the
    // paper's size is known.
    const bool laidOut = pages.roll() && pages.next();
    // Converts the roll's measured pixel height back to millimetres and adds both margins: 2362
    // pixels at 300 dpi is about 200 mm, so with 5 mm margins the paper is 210 mm long.
    const double heightMm =
        pages.roll() ? pages.pageSize().height() / device.logicalDpiY() * 25.4 + 2 * page.marginMm
                     : page.heightMm;
    // The paper is set before the QPainter starts on the device.
    setPaper(device, page, heightMm);
    QPainter painter(&device);
    // When the roll's first call to next already laid out its page, the loop starts with that page
    // instead of calling next again.
    for (bool more = laidOut || pages.next(); more; more = pages.next()) {
        // Every page after the first, sub-pages included, starts a new device page.
        if (pages.pageNumber() > 1)
            device.newPage();
        pages.paint(painter);
        // If progress returns false, painting stops and the call returns false.
        if (progress && !progress(pages.pageNumber(), pages.rowsRead()))
            return false;
    }
    return true;
}

bool exportPdf(Report &report, const QString &path, QString *error, const ReportProgress &progress)
{
    return writePdf(
        path, [&](QPagedPaintDevice &writer) { return paintReport(report, writer, progress); },
        error);
}

QImage renderImage(Report &report, int dpi)
{
    const PageSettings page = report.page();
    // Converts dots per inch to dots per metre: 300 dpi gives 11811.
    const int dpm = qRound(dpi / 0.0254);
    // The 1×1 image only carries the dpi that layout measurements use.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(dpm);
    probe.setDotsPerMeterY(dpm);
    ReportPages pages(report, probe);
    const int margin = qRound(toPixels(page.marginMm, dpi));
    const int width = qRound(toPixels(page.widthMm, dpi));
    QList<QImage> images;
    int height = 0;
    while (pages.next()) {
        // Each page image is the paper's width by the page's printable height rounded up, plus a
        // margin above and below. The footer falls into the bottom margin.
        QImage image(width, qCeil(pages.pageSize().height()) + 2 * margin, QImage::Format_RGB32);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(margin, margin);
        pages.paint(painter);
        height += image.height();
        images.append(image);
    }
    // The result is at least one pixel high, so a report with no pages still gives a valid image.
    QImage all(width, std::max(1, height), QImage::Format_RGB32);
    all.setDotsPerMeterX(dpm);
    all.setDotsPerMeterY(dpm);
    all.fill(Qt::white);
    QPainter painter(&all);
    int y = 0;
    // The page images are stacked from top to bottom, in page order.
    for (const QImage &image : std::as_const(images)) {
        painter.drawImage(0, y, image);
        y += image.height();
    }
    return all;
}

/*
 * Keeps laid-out report pages in compact form and paints them back at any device resolution.
 * PageStore::append compresses each distinct document's HTML once and records, for every page, its
 * document, sub-page, clip height, number and whether it is a row band. page() unpacks under the
 * same mutex, so one thread can append while others read. StoredPagePainter lays pages out on a
 * 300 dpi image and scales the painter to the target device, caching the last document so
 * consecutive sub-pages skip layout. paintStoredPages drives it over every page of a paged device.
 */
#include "print/page_store.h"

#include <QMutexLocker>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>

PageStore::PageStore(const PageSettings &settings) : m_settings(settings) {}

QImage PageStore::layoutDevice()
{
    QImage device(1, 1, QImage::Format_RGB32);
    // Dots per metre from dots per inch: 300 / 0.0254 rounds to 11811.
    const int dotsPerMeter = qRound(layoutDpi / 0.0254);
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    return device;
}

// Sub-pages are recognised by sharing the last page's string buffer, not by comparing text, so
// equal HTML held in separate strings is packed again.
void PageStore::append(const ReportPage &page)
{
    // Sub-pages of one document share its HTML: packed once.
    const bool sameDocument = !m_documents.isEmpty() && page.html.constData() == m_last.constData();
    // Compression runs before the lock is taken, so readers are not held up by it; level 1 favours
    // speed over size.
    QByteArray packed;
    if (!sameDocument)
        packed = qCompress(page.html.toUtf8(), 1);
    QMutexLocker lock(&m_mutex);
    if (!sameDocument) {
        m_documents.append(packed);
        m_last = page.html;
    }
    // Band pages all share one RowBand, the last non-null one appended; page() hands it back for
    // every entry marked band.
    if (page.band)
        m_band = page.band;
    m_pages.append(
        {int(m_documents.size()) - 1, page.subPage, page.clip, page.number, bool(page.band)});
}

int PageStore::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pages.size());
}

ReportPage PageStore::page(int index) const
{
    QMutexLocker lock(&m_mutex);
    const Entry &entry = m_pages.at(index);
    return {QString::fromUtf8(qUncompress(m_documents.at(entry.document))), entry.subPage,
            entry.clip, entry.number, entry.band ? m_band : nullptr};
}

StoredPagePainter::StoredPagePainter(const PageStore &store)
    : m_store(store), m_device(PageStore::layoutDevice()), m_frame(store.settings(), m_device)
{}

StoredPagePainter::~StoredPagePainter() = default;

QSizeF StoredPagePainter::paperMm(int index) const
{
    const PageSettings &settings = m_store.settings();
    if (!m_frame.roll())
        return {settings.widthMm, settings.heightMm};
    // clip is in layout dots: a clip of 1500 is 1500 / 300 × 25.4 = 127 mm, plus one margin above
    // and one below.
    const double content = m_store.page(index).clip / PageStore::layoutDpi * 25.4;
    return {settings.widthMm, content + 2 * settings.marginMm};
}

void StoredPagePainter::paint(int index, QPainter &painter, double dpi)
{
    const ReportPage page = m_store.page(index);
    if (page.band) {
        if (!m_band)
            m_band = std::make_unique<RowBandPainter>(*page.band, m_device);
        QList<QStringList> rows;
        // A band page carries its rows as HTML; each row is split out and reduced to cell texts
        // for RowBandPainter.
        for (const QString &html : RowBand::splitRows(page.html)) {
            QStringList texts;
            page.band->cells(html, texts);
            rows << texts;
        }
        painter.save();
        painter.scale(dpi / PageStore::layoutDpi, dpi / PageStore::layoutDpi);
        m_band->paint(painter, rows);
        m_frame.paintFooter(painter, page.number);
        painter.restore();
        return;
    }
    // Sub-pages of one document are laid out once.
    if (!m_doc || page.html != m_html) {
        m_doc = m_frame.layOut(page.html);
        m_html = page.html;
    }
    painter.save();
    painter.scale(dpi / PageStore::layoutDpi, dpi / PageStore::layoutDpi);
    m_frame.paint(painter, *m_doc, page.subPage, page.clip, page.number);
    painter.restore();
}

bool paintStoredPages(const PageStore &store, QPagedPaintDevice &device,
                      const ReportProgress &progress)
{
    const int pages = store.count();
    if (pages == 0)
        return true;
    StoredPagePainter painter(store);
    // Only the first page's paper height is passed to setPaper.
    setPaper(device, store.settings(), painter.paperMm(0).height());
    QPainter on(&device);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device.newPage();
        painter.paint(i, on, device.logicalDpiY());
        // progress is told how many pages are done. Returning false stops the loop with only the
        // pages painted so far on the device.
        if (progress && !progress(i + 1, 0))
            return false;
    }
    return true;
}

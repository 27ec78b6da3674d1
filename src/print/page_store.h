#pragma once

#include "print/report_pages.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSizeF>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

// A report's pages as they are laid out, kept small (each document's HTML packed)
// to be painted again: the preview, and printing or PDF from it without reading
// the rows again. One thread fills it while others read it.
class PageStore
{
public:
    explicit PageStore(const PageSettings &settings);

    // Pages are laid out at this resolution wherever they are painted, so that
    // fonts and page breaks are the same on the screen, the printer and in a PDF.
    static constexpr int layoutDpi = 300;
    // A device of that resolution to lay the pages out on.
    static QImage layoutDevice();

    const PageSettings &settings() const { return m_settings; }
    void append(const ReportPage &page);
    int count() const;
    // The page at `index`, from 0, its HTML unpacked.
    ReportPage page(int index) const;

private:
    struct Entry
    {
        int document;
        int subPage;
        double clip;
        int number;
        bool band;
    };
    const PageSettings m_settings;
    mutable QMutex m_mutex;
    QList<QByteArray> m_documents; // packed HTML
    QList<Entry> m_pages;
    QString m_last; // the HTML of the last document, shared with its sub-pages
    std::shared_ptr<const RowBand> m_band;
};

// Paints pages of a store, laying each out again; one per thread.
class StoredPagePainter
{
public:
    explicit StoredPagePainter(const PageStore &store);
    ~StoredPagePainter();

    // The paper of page `index` in millimetres: a roll is as long as its content.
    QSizeF paperMm(int index) const;
    // Paints page `index` with the printable area's top left at the painter's
    // origin, for a device of `dpi`.
    void paint(int index, QPainter &painter, double dpi);

private:
    const PageStore &m_store;
    QImage m_device;
    PageFrame m_frame;
    QString m_html; // of m_doc
    std::unique_ptr<QTextDocument> m_doc;
    std::unique_ptr<RowBandPainter> m_band;
};

// Prints the stored pages, or writes them to a PDF writer. False when `progress`
// stopped it.
bool paintStoredPages(const PageStore &store, QPagedPaintDevice &device,
                      const ReportProgress &progress = {});

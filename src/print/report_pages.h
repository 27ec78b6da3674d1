#pragma once

#include "print/report.h"
#include "print/row_band.h"

#include <QSizeF>
#include <QStringList>

#include <memory>

class QPainter;
class QPaintDevice;
class QTextDocument;

// The paper of a report on a device: the printable area of its pages, how a
// page's document is laid out on it and how one of its pages is painted.
class PageFrame
{
public:
    PageFrame(const PageSettings &settings, QPaintDevice &device);

    const PageSettings &settings() const { return m_settings; }
    QPaintDevice &device() const { return m_device; }
    double width() const { return m_width; }
    // The printable height; 0 for a roll, as long as its content.
    double height() const { return m_height; }
    bool roll() const { return m_roll; }

    std::unique_ptr<QTextDocument> layOut(const QString &html) const;
    // Paints the page `subPage` of `doc`, its first `clip` pixels, with the
    // printable area's top left at the painter's origin; fixed pages get
    // "Strana N" in the bottom margin.
    void paint(QPainter &painter, QTextDocument &doc, int subPage, double clip, int number) const;
    // "Strana N" in the bottom margin of a fixed page.
    void paintFooter(QPainter &painter, int number) const;

private:
    PageSettings m_settings;
    QPaintDevice &m_device;
    double m_width = 0;
    double m_height = 0;
    bool m_roll = false;
};

// A page as laid out: its document's HTML (shared by the sub-pages of one
// document), which page of the document it is and how much of it is painted.
// Laid out again on the same frame, it paints the same. A page of the row band
// holds its rows' HTML (RowBand::joinRows) and the band.
struct ReportPage
{
    QString html;
    int subPage = 0;
    double clip = 0;
    int number = 0;
    std::shared_ptr<const RowBand> band;
};

// Lays a prepared report out for a device one page at a time, reading its rows as
// the pages fill: what a page holds is laid out once and then let go, so that the
// memory does not grow with the rows. A page cut among the rows repeats the
// rows' table heading on the next page.
class ReportPages
{
public:
    ReportPages(Report &report, QPaintDevice &device);
    ~ReportPages();

    // Lays out the next page; false when there is none left.
    bool next();
    // The current page, from 1.
    int pageNumber() const { return m_pageNumber; }
    qint64 rowsRead() const;
    // A roll has one page, as long as its content.
    bool roll() const { return m_frame.roll(); }
    // The printable area of the current page, in device pixels.
    QSizeF pageSize() const;
    // The current page's text, line by line as laid out.
    QString pageText() const;
    // Paints the current page with the printable area's top left at the painter's
    // origin; fixed pages get "Strana N" in the bottom margin.
    void paint(QPainter &painter) const;
    // The current page, to be painted again later (see PageFrame).
    ReportPage page() const;

private:
    void layOut(const QString &html);
    // Learns the row band from the first page, cut after `fit` of its rows.
    void learnBand(int fit);
    // The next page as rows of the band; false when they go the document's way.
    bool bandPage();
    // The whole report in one document: a roll, or a template that is not cut.
    void layOutWhole();
    // The rows of `doc` (a page's top and `rows` rows) that end on its first page,
    // and in `end` where the first of the others begins.
    int rowsOnFirstPage(const QTextDocument &doc, bool continued, int rows, double *end);

    Report &m_report;
    PageFrame m_frame;
    std::unique_ptr<ReportStream> m_stream;
    double m_height = 0; // of a page; a roll's once laid out
    QString m_html;      // of m_doc
    std::unique_ptr<QTextDocument> m_doc;
    int m_subPage = 0; // a page taller than the paper goes on as sub-pages
    int m_subPages = 0;
    double m_end = 0; // what is painted of a page cut among the rows ends here
    int m_pageNumber = 0;
    bool m_done = false;
    bool m_rowsEnd = false;
    QStringList m_pending; // rows read, not yet on a page
    int m_estimate = 40;   // rows to read for the next page
    QString m_closing;
    bool m_bandTried = false;
    std::shared_ptr<const RowBand> m_band;
    std::unique_ptr<RowBandPainter> m_bandPainter;
    QList<QStringList> m_bandRows; // of the current page, when it is the band's
    // Where the rows' table starts in a page's top, its heading rows and where
    // their content starts; for the opening (0) and the continuation (1).
    struct Top
    {
        bool known = false;
        int tableStart = -1;
        int headingRows = 0;
        double headingTop = 0;
    } m_tops[2];
    const Top &pageTop(bool continued);
};

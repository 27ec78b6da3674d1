#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;
class QTextDocument;
class QTextLayout;
class QTextTable;

// A report's table painted straight from its cells, in the columns, fonts and
// lines that the first page's layout gave it. Laying each page of rows out as a
// document is most of a long report's time; a row of plain text cells needs only
// its texts measured. Only rows of the learned shape (the first row's markup,
// only the texts differ) are painted so; the others go the document's way.
//
// A page of the band is the table's heading rows as on the first page, the rows,
// and the line under the last one, in the layout device's pixels from the top of
// the printable area.
class RowBand
{
public:
    // Learns from `doc`, a laid-out page whose `table` has `headingRows` (at least
    // one) heading rows and then at least two of the report's rows, the first of
    // them from `firstRow`; on a continued page the heading's content starts at
    // `headingTop`. Nothing when the rows are not plain text cells.
    static std::optional<RowBand> learn(QTextDocument &doc, QTextTable &table, int headingRows,
                                        const QString &firstRow, double headingTop);

    // The texts of a row's cells; false when the row is not of the band's shape.
    bool cells(const QString &rowHtml, QStringList &texts) const;
    // A page's text, a cell a line: the heading and the rows.
    QString pageText(const QList<QStringList> &rows) const;
    // Rows of a page as one text, and back.
    static QString joinRows(const QStringList &rows);
    static QStringList splitRows(const QString &rows);

    // How a row's cells look: one per column.
    struct Cell
    {
        double left = 0; // of the content
        double width = 0;
        int alignment = 0;
        QString font; // QFont::toString(); each painter makes its own
        QColor color;
        QColor background; // invalid: none
    };
    struct Heading
    {
        QList<Cell> cells;
        QStringList texts;
    };

private:
    friend class RowBandPainter;
    QString m_shape;
    QList<Heading> m_heading;
    QList<Cell> m_row;
    int m_dpi = 0;
    double m_headingTop = 0;
    double m_gap = 0;               // from one row's content bottom to the next one's top
    double m_lineWidth = 0;         // of the lines between cells; 0: none
    double m_left = 0, m_right = 0; // the table's outer lines (their middle)
    double m_lineHeight = 0;        // of one line of a cell
    QColor m_columnLine, m_leftLine, m_rightLine, m_rowLine, m_topLine;
};

// Measures and paints a band's rows on a device of the layout's resolution. Its
// fonts are its own: one painter per thread.
class RowBandPainter
{
public:
    RowBandPainter(const RowBand &band, QPaintDevice &device);
    ~RowBandPainter();

    // Where the first row's content starts, under the heading.
    double firstRowTop();
    // The height of a row with these texts: from its content top to the next row's.
    double height(const QStringList &texts);
    // Where a row whose content starts at `top` ends, with the line under it.
    double bottom(double top, double height) const;
    // Paints the heading, then the rows (each row's texts), then the line under
    // the last one.
    void paint(QPainter &painter, const QList<QStringList> &rows);

private:
    struct Laid
    {
        std::vector<std::unique_ptr<QTextLayout>> cells;
        double height = 0; // of the content
    };
    Laid layOut(const QList<RowBand::Cell> &cells, const QStringList &texts);
    void paintRow(QPainter &painter, const QList<RowBand::Cell> &cells, const Laid &laid,
                  double top);

    const RowBand &m_band;
    QPaintDevice &m_device;
    QList<QFont> m_fonts; // by RowBand::Cell::font
    QStringList m_fontNames;
};

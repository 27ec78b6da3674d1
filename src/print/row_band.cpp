/*
 * Lets table rows of one fixed markup be measured and painted without laying out a text document.
 * RowBand::learn reads a laid-out page's heading rows and first two body rows: cell positions,
 * fonts, colours, alignment, row gap and border width, and line colours sampled from a rendering.
 * It keeps the first row's markup, with its texts removed, as a shape, and cells accepts later
 * rows only when they give the same shape. RowBandPainter lays each row's texts out with
 * QTextLayout in the learned cells, so fitting in height and bottom and painting in paint use the
 * same arithmetic; joinRows and splitRows pack a page's row HTML into one string.
 */
#include "print/row_band.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

namespace {

// parseRow rejects control characters other than newline, carriage return and tab, so an accepted
// row never contains this separator, and splitRows gives the rows back unchanged.
const QChar kRowSeparator(0x1E); // no plain row holds a control character

// Text as a cell shows it: white space collapsed, entities decoded.
QString cellText(QStringView html)
{
    QString text;
    text.reserve(html.size());
    // A run of white space after some text is written as one space, and only once more text
    // follows. Leading and trailing white space therefore vanish: "  a \n b  " gives "a b".
    bool space = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c.isSpace()) {
            space = !text.isEmpty();
            continue;
        }
        if (space) {
            text += QLatin1Char(' ');
            space = false;
        }
        if (c != QLatin1Char('&')) {
            text += c;
            continue;
        }
        // An ampersand with no semicolon within the next ten characters is kept as written.
        const qsizetype end = html.indexOf(QLatin1Char(';'), i);
        if (end < 0 || end - i > 10) {
            text += c;
            continue;
        }
        const QStringView name = html.mid(i + 1, end - i - 1);
        QChar decoded;
        if (name == u"amp")
            decoded = QLatin1Char('&');
        else if (name == u"lt")
            decoded = QLatin1Char('<');
        else if (name == u"gt")
            decoded = QLatin1Char('>');
        else if (name == u"quot")
            decoded = QLatin1Char('"');
        else if (name == u"apos")
            decoded = QLatin1Char('\'');
        else if (name == u"nbsp")
            decoded = QChar(0xA0);
        else if (name.startsWith(u'#')) {
            bool ok = false;
            // Numeric references are decimal, or hex after #x or #X, and only 0x20 to 0xFFFF is
            // accepted: "&#x41;" gives "A".
            const uint code = name.startsWith(u"#x") || name.startsWith(u"#X")
                                  ? name.mid(2).toUInt(&ok, 16)
                                  : name.mid(1).toUInt(&ok);
            if (!ok || code > 0xFFFF || code < 0x20)
                return {}; // not a text this band paints; the caller checks
            decoded = QChar(char16_t(code));
        } else {
            return {};
        }
        text += decoded;
        // Scanning resumes after the semicolon.
        i = end;
    }
    return text;
}

// A row "<tr ...><td ...>text</td>...</tr>": its markup without the texts, and
// the texts. False for anything else.
bool parseRow(const QString &html, QString *shape, QStringList *texts)
{
    const QStringView row = QStringView(html).trimmed();
    if (!row.startsWith(u"<tr") || !row.endsWith(u"</tr>"))
        return false;
    for (QChar c : row) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\t'))
            return false;
    }
    // The shape begins with the whole opening tr tag, attributes included.
    qsizetype at = row.indexOf(QLatin1Char('>'));
    if (at < 0)
        return false;
    shape->clear();
    texts->clear();
    *shape += row.left(at + 1);
    ++at;
    // The closing tag's position is known from the endsWith check above.
    const qsizetype close = row.size() - 5; // "</tr>"
    for (;;) {
        // White space between cells is allowed; any other text outside the cells rejects the row.
        while (at < close && row.at(at).isSpace())
            ++at;
        if (at == close)
            break;
        if (!row.mid(at).startsWith(u"<td"))
            return false;
        const qsizetype open = row.indexOf(QLatin1Char('>'), at);
        // A '<' inside the td tag, or any markup inside a cell, rejects the row.
        if (open < 0 || row.mid(at + 1, open - at - 1).contains(QLatin1Char('<')))
            return false;
        const qsizetype end = row.indexOf(u"</td>", open);
        if (end < 0)
            return false;
        const QStringView text = row.mid(open + 1, end - open - 1);
        if (text.contains(QLatin1Char('<')))
            return false;
        const QString decoded = cellText(text);
        // A null decode of non-blank text means an entity this band does not handle.
        if (decoded.isNull() && !text.trimmed().isEmpty())
            return false;
        *shape += row.mid(at, open + 1 - at);
        *shape += u"</td>";
        *texts << decoded;
        // Parsing continues after the "</td>". For example, `<tr class="r"><td
        // align="right">1&amp;2</td></tr>` gives the shape `<tr class="r"><td
        // align="right"></td></tr>` and the texts ["1&2"].
        at = end + 5;
    }
    *shape += u"</tr>";
    // A row without any cell is rejected.
    return !texts->isEmpty();
}

// The cell's one block; an invalid block when it has more.
QTextBlock onlyBlock(const QTextTableCell &cell)
{
    // A spanning cell, or a cell with more than one block, gives an invalid block, which makes
    // learn give up.
    const QTextBlock first = cell.firstCursorPosition().block();
    if (cell.rowSpan() != 1 || cell.columnSpan() != 1 || first != cell.lastCursorPosition().block())
        return {};
    return first;
}

} // namespace

std::optional<RowBand> RowBand::learn(QTextDocument &doc, QTextTable &table, int headingRows,
                                      const QString &firstRow, double headingTop)
{
    RowBand band;
    band.m_headingTop = headingTop;
    QStringList texts;
    const int columns = table.columns();
    // learn fails unless the first pending row parses into one text per column, the heading has at
    // least one row, and the table holds the heading plus two body rows, the second being needed
    // for the row gap.
    if (!parseRow(firstRow, &band.m_shape, &texts) || texts.size() != columns || headingRows < 1 ||
        table.rows() < headingRows + 2)
        return std::nullopt;
    const QTextTableFormat format = table.format();
    // Separate borders with a width are refused; only collapsed borders, which are drawn as single
    // lines, are supported.
    if (format.border() > 0 && !format.borderCollapse())
        return std::nullopt;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    // Without a paint device, 96 dpi is assumed.
    band.m_dpi = layout->paintDevice() ? layout->paintDevice()->logicalDpiY() : 96;
    // The border width is scaled from 96 dpi: a 1-pixel border at 300 dpi becomes 3.125 pixels.
    band.m_lineWidth = format.border() * band.m_dpi / 96.0;

    // Each row's cells, and where the rows' contents start and end.
    struct Row
    {
        QList<Cell> cells;
        QStringList texts;
        double top = 0, bottom = 0;
    };
    auto readRow = [&](int r) -> std::optional<Row> {
        Row row;
        // Starting the top at 1e12 lets the first cell's top replace it in the minimum.
        row.top = 1e12;
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            const QTextBlock block = onlyBlock(cell);
            if (!block.isValid() || !block.layout())
                return std::nullopt;
            const QRectF rect = layout->blockBoundingRect(block);
            // The font and colour come from the first fragment's format, or from the block's
            // format when the cell is empty.
            const QTextCharFormat chars = block.begin() != block.end()
                                              ? block.begin().fragment().charFormat()
                                              : block.charFormat();
            Cell look;
            look.left = rect.left();
            look.width = rect.width();
            look.alignment = int(block.blockFormat().alignment());
            // The font is resolved against the document default and kept as a string, so
            // RowBandPainter can rebuild it with fromString.
            look.font = chars.font().resolve(doc.defaultFont()).toString();
            look.color = chars.foreground().style() == Qt::NoBrush ? QColor(Qt::black)
                                                                   : chars.foreground().color();
            const QBrush background = cell.format().background();
            // Only solid backgrounds or none are accepted; any other brush makes learn fail.
            if (background.style() == Qt::SolidPattern)
                look.background = background.color();
            else if (background.style() != Qt::NoBrush)
                return std::nullopt;
            row.cells << look;
            row.texts << block.text();
            row.top = std::min(row.top, rect.top());
            row.bottom = std::max(row.bottom, rect.bottom());
        }
        return row;
    };
    QList<Row> rows;
    for (int r = 0; r < headingRows + 2; ++r) {
        auto row = readRow(r);
        if (!row)
            return std::nullopt;
        rows << *row;
    }
    for (int r = 0; r < headingRows; ++r)
        band.m_heading << Heading{rows.at(r).cells, rows.at(r).texts};
    const Row &first = rows.at(headingRows);
    band.m_row = first.cells;
    // The gap runs from the first body row's content bottom to the second row's content top,
    // covering the padding and border between them.
    band.m_gap = rows.at(headingRows + 1).top - first.bottom;
    // The minimum row height is the first line of the first body cell, so an empty cell still
    // takes one line.
    band.m_lineHeight =
        table.cellAt(headingRows, 0).firstCursorPosition().block().layout()->lineAt(0).height();
    // The column gap is the space between the contents of the first two cells; a single column
    // uses the row gap instead.
    const double columnGap =
        columns > 1 ? first.cells.at(1).left - (first.cells.at(0).left + first.cells.at(0).width)
                    : band.m_gap;
    // The band's outer edges lie half a column gap outside the outer cells' contents, which is
    // where the left and right lines are painted.
    band.m_left = first.cells.first().left - columnGap / 2;
    band.m_right = first.cells.last().left + first.cells.last().width + columnGap / 2;
    if (band.m_gap < 0 || columnGap < 0)
        return std::nullopt;

    // The lines' colours as the layout paints them.
    if (band.m_lineWidth > 0) {
        // The document is painted into an image at the band's dpi, reaching the second body row
        // plus a gap, and each line's colour is read from the pixel at its place. Column, left and
        // right lines are read in the middle of the first body row, the row line halfway between
        // the first two body rows, and the top line above the first heading row.
        const double bottom = rows.last().bottom + band.m_gap;
        QImage image(qCeil(band.m_right + band.m_lineWidth) + 1, qCeil(bottom) + 1,
                     QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(band.m_dpi / 0.0254));
        image.setDotsPerMeterY(qRound(band.m_dpi / 0.0254));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            doc.drawContents(&painter, QRectF(0, 0, image.width(), image.height()));
        }
        auto at = [&image](double x, double y) {
            // Coordinates are clamped, so a point on or past the image's edge still reads a pixel.
            return image.pixelColor(std::clamp(qRound(x), 0, image.width() - 1),
                                    std::clamp(qRound(y), 0, image.height() - 1));
        };
        const double middle = (first.top + first.bottom) / 2;
        const Cell &cell0 = first.cells.first();
        band.m_columnLine =
            columns > 1 ? at(cell0.left + cell0.width + columnGap / 2, middle) : QColor();
        band.m_leftLine = at(band.m_left, middle);
        band.m_rightLine = at(band.m_right, middle);
        band.m_rowLine = at(cell0.left + cell0.width / 2, first.bottom + band.m_gap / 2);
        band.m_topLine = at(cell0.left + cell0.width / 2, rows.first().top - band.m_gap / 2);
    }
    return band;
}

bool RowBand::cells(const QString &rowHtml, QStringList &texts) const
{
    QString shape;
    // The markup must match the learned shape exactly once the texts are removed.
    return parseRow(rowHtml, &shape, &texts) && shape == m_shape;
}

QString RowBand::pageText(const QList<QStringList> &rows) const
{
    QString text;
    // Heading texts come first, then each row, with one cell per line, like the block-per-line
    // text of a document page.
    for (const Heading &heading : m_heading)
        text += heading.texts.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QStringList &texts : rows)
        text += texts.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text;
}

QString RowBand::joinRows(const QStringList &rows)
{
    return rows.join(kRowSeparator);
}

QStringList RowBand::splitRows(const QString &rows)
{
    return rows.split(kRowSeparator);
}

RowBandPainter::RowBandPainter(const RowBand &band, QPaintDevice &device)
    : m_band(band), m_device(device)
{}

RowBandPainter::~RowBandPainter() = default;

RowBandPainter::Laid RowBandPainter::layOut(const QList<RowBand::Cell> &cells,
                                            const QStringList &texts)
{
    Laid laid;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const RowBand::Cell &cell = cells.at(c);
        // Fonts are cached by their string and made for the device, so text metrics match the
        // device.
        qsizetype font = m_fontNames.indexOf(cell.font);
        if (font < 0) {
            QFont made;
            made.fromString(cell.font);
            m_fonts << QFont(made, &m_device);
            m_fontNames << cell.font;
            font = m_fonts.size() - 1;
        }
        auto layout = std::make_unique<QTextLayout>(texts.value(c), m_fonts.at(font), &m_device);
        QTextOption option(Qt::Alignment(cell.alignment));
        // Text wraps at word boundaries, or anywhere when a word is wider than the cell.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        double height = 0;
        layout->beginLayout();
        // Lines are made at the cell's width and stacked; their heights add up to the cell's
        // height.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(cell.width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        // The row height is that of its tallest cell, and never less than m_band.m_lineHeight.
        laid.height = std::max(laid.height, std::max(height, m_band.m_lineHeight));
        laid.cells.push_back(std::move(layout));
    }
    return laid;
}

double RowBandPainter::firstRowTop()
{
    // The heading rows are laid out again on each call.
    double top = m_band.m_headingTop;
    for (const RowBand::Heading &heading : m_band.m_heading)
        top += layOut(heading.cells, heading.texts).height + m_band.m_gap;
    return top;
}

double RowBandPainter::height(const QStringList &texts)
{
    // The row's laid-out height plus the gap to the next row's content.
    return layOut(m_band.m_row, texts).height + m_band.m_gap;
}

double RowBandPainter::bottom(double top, double height) const
{
    // Content end plus half the gap is the centre of the row's lower line, and half the line width
    // more gives its bottom edge. With a top of 100, a height of 50 including a gap of 10, and a
    // 3-pixel line, the result is 146.5.
    return top + height - m_band.m_gap / 2 + m_band.m_lineWidth / 2;
}

void RowBandPainter::paintRow(QPainter &painter, const QList<RowBand::Cell> &cells,
                              const Laid &laid, double top)
{
    const RowBand &b = m_band;
    const double half = b.m_gap / 2;
    // Each row's area reaches half a gap beyond its content on both sides, out to the centres of
    // the lines.
    const double above = top - half, below = top + laid.height + half;
    // Inner boundaries lie midway between the contents of neighbouring cells.
    auto boundary = [&](qsizetype c) {
        if (c == 0)
            return b.m_left;
        if (c == cells.size())
            return b.m_right;
        return (cells.at(c - 1).left + cells.at(c - 1).width + cells.at(c).left) / 2;
    };
    // Backgrounds are painted first, then the texts, and the lines last, over both.
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (cells.at(c).background.isValid())
            painter.fillRect(
                QRectF(boundary(c), above, boundary(c + 1) - boundary(c), below - above),
                cells.at(c).background);
    }
    for (qsizetype c = 0; c < cells.size(); ++c) {
        // QTextLayout::draw uses the painter's pen as the text colour.
        painter.setPen(cells.at(c).color);
        laid.cells.at(c)->draw(&painter, QPointF(cells.at(c).left, top));
    }
    if (b.m_lineWidth <= 0)
        return;
    const double w = b.m_lineWidth;
    for (qsizetype c = 0; c <= cells.size(); ++c) {
        const QColor &color = c == 0              ? b.m_leftLine
                              : c == cells.size() ? b.m_rightLine
                                                  : b.m_columnLine;
        painter.fillRect(QRectF(boundary(c) - w / 2, above, w, below - above), color);
    }
    // Only the row's lower line is painted here. The line above a row is the previous row's lower
    // line, and the first one is painted by paint.
    painter.fillRect(QRectF(b.m_left - w / 2, below - w / 2, b.m_right - b.m_left + w, w),
                     b.m_rowLine);
}

void RowBandPainter::paint(QPainter &painter, const QList<QStringList> &rows)
{
    const RowBand &b = m_band;
    painter.save();
    double top = b.m_headingTop;
    // The top line lies half a gap above the first heading row's content.
    if (b.m_lineWidth > 0)
        painter.fillRect(QRectF(b.m_left - b.m_lineWidth / 2, top - b.m_gap / 2 - b.m_lineWidth / 2,
                                b.m_right - b.m_left + b.m_lineWidth, b.m_lineWidth),
                         b.m_topLine);
    for (const RowBand::Heading &heading : b.m_heading) {
        const Laid laid = layOut(heading.cells, heading.texts);
        paintRow(painter, heading.cells, laid, top);
        top += laid.height + b.m_gap;
    }
    // Rows advance by the same amounts as firstRowTop and height, so they land where bandPage
    // measured them.
    for (const QStringList &texts : rows) {
        const Laid laid = layOut(b.m_row, texts);
        paintRow(painter, b.m_row, laid, top);
        top += laid.height + b.m_gap;
    }
    painter.restore();
}

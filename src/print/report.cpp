/*
 * Turns a Mustache template, the rows of a ReportRows source and named variables into HTML, either
 * as one document or in pieces for page-by-page layout. Each row becomes a mustache::data object
 * through rowData, which calls putValue for every column and also nests columns under their
 * lower-cased table name, while Totals sums the numeric columns as rows pass. Report::html reads
 * every row into a list and renders once. ReportStream cuts the template around its single rows
 * section with cutBands and renders the opening, each row and the closing separately while reading
 * the source forward. Report::source rewinds the source on every call after the first, which is
 * how ReportStream gets its second pass when sums appear before the rows.
 */
#include "print/report.h"

#include "text/user_error.h"

#include "text/text_utils.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>

#include <optional>
#include <stdexcept>

#include <kainjow/mustache.hpp>

namespace mustache = kainjow::mustache;

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// Checks the column's declared type first and then falls back on the value's own type, so a column
// whose field type is not numeric still counts when it holds an Int, LongLong or Double value.
bool isNumeric(const QSqlField &field, const QVariant &value)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        break;
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The names a piece of a template asks for: "c" of {{c}}, "has_c" of
// {{#has_c}}, "t.c_kc" of {{t.c_kc}}.
struct Wanted
{
    QSet<QString> keys;   // at the row's level
    QSet<QString> tables; // "t" of {{t.c}}
    QSet<QString> tableKeys;

    static Wanted in(const QString &piece)
    {
        // Captures the name after an optional section, inverted, closing or unescaped sigil, so
        // {{#has_c}}, {{^c}}, {{/c}}, {{&c}} and {{{c}}} all yield their name; names are
        // lower-cased to match rowData's lower-cased column names.
        static const QRegularExpression tag(QStringLiteral("\\{\\{\\s*[#^/&{]?\\s*([^}\\s]+)"));
        Wanted w;
        for (auto it = tag.globalMatch(piece); it.hasNext();) {
            const QString name = it.next().captured(1).toLower();
            // A dotted name splits at its first dot: "t.c_kc" adds "t" to tables and "c_kc" to
            // tableKeys, so c_kc is then wanted in every wanted table, not only in t.
            const qsizetype dot = name.indexOf(QLatin1Char('.'));
            if (dot < 0) {
                w.keys.insert(name);
            } else {
                w.tables.insert(name.left(dot));
                w.tableKeys.insert(name.mid(dot + 1));
            }
        }
        return w;
    }
};

// The keys one value gives a template, into `object`; only those in `wanted`
// when given (a row of a long report is rendered with what its section shows).
void putValue(mustache::data &object, const QString &name, const QVariant &value, bool numeric,
              bool isDate = false, const QSet<QString> *wanted = nullptr)
{
    // A null `wanted` sets every key.
    auto want = [wanted](const QString &key) { return !wanted || wanted->contains(key); };
    const QString has = QStringLiteral("has_") + name;
    // Dates are handled first, so a QDate column gets only the date text and has_ key, never the
    // _datum and _cas keys of the date-time branch; a null date falls through to the null branch.
    if (isDate && !value.isNull()) {
        if (want(name))
            object.set(s(name), s(value.toDate().toString(QStringLiteral("d. M. yyyy"))));
        if (want(has))
            object.set(s(has), true);
        return;
    }
    // Booleans set only the name and no has_ key, so {{#c}} tests the value itself.
    if (value.metaType().id() == QMetaType::Bool) {
        if (want(name))
            object.set(s(name), value.toBool());
        return;
    }
    // NULL gives an empty string and has_c false, whatever the column's type.
    if (value.isNull()) {
        if (want(name))
            object.set(s(name), std::string());
        if (want(has))
            object.set(s(has), false);
        return;
    }
    // One double gives three texts: plain, _kc and _cele through the text helpers; has_c is false
    // at zero, so an amount of 0 hides a {{#has_c}} section.
    if (numeric) {
        const double number = value.toDouble();
        if (want(name))
            object.set(s(name), s(text::formatNumber(number)));
        if (const QString kc = name + QStringLiteral("_kc"); want(kc))
            object.set(s(kc), s(text::formatAmount(number)));
        if (const QString cele = name + QStringLiteral("_cele"); want(cele))
            object.set(s(cele), s(text::formatWholeAmount(number)));
        if (want(has))
            object.set(s(has), number != 0);
        return;
    }
    // A date-time gives the full stamp plus separate _datum and _cas keys, e.g. "d. M. yyyy H:mm"
    // split into its date and its time.
    if (value.metaType().id() == QMetaType::QDateTime ||
        value.metaType().id() == QMetaType::QDate) {
        const QDateTime t = value.toDateTime();
        if (want(name))
            object.set(s(name), s(t.toString(QStringLiteral("d. M. yyyy H:mm"))));
        if (const QString date = name + QStringLiteral("_datum"); want(date))
            object.set(s(date), s(t.toString(QStringLiteral("d. M. yyyy"))));
        if (const QString time = name + QStringLiteral("_cas"); want(time))
            object.set(s(time), s(t.toString(QStringLiteral("H:mm"))));
        if (want(has))
            object.set(s(has), true);
        return;
    }
    // Anything else is shown as its string form; has_c is false for an empty string.
    const QString text = value.toString();
    if (want(name))
        object.set(s(name), s(text));
    if (want(has))
        object.set(s(has), !text.isEmpty());
}

// A row's keys; only those `wanted` when given.
mustache::data rowData(const QSqlRecord &record, const Wanted *wanted = nullptr)
{
    // The row level holds the first column of each name; byTable gathers every column again under
    // its table, so a name repeated by a join is still reachable as {{table.c}}.
    mustache::data row;
    QMap<QString, mustache::data> byTable;
    QSet<QString> seen;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        const QString name = field.name().toLower();
        const bool numeric = isNumeric(field, field.value());
        const bool isDate = field.metaType().id() == QMetaType::QDate;
        // With duplicate names the first column wins at row level; later ones appear only under
        // their table.
        if (!seen.contains(name)) {
            seen.insert(name);
            putValue(row, name, field.value(), numeric, isDate, wanted ? &wanted->keys : nullptr);
        }
        const QString table = field.tableName().toLower();
        // A record without table names, such as rows built with appendField, gets no table objects
        // at all.
        if (!table.isEmpty() && (!wanted || wanted->tables.contains(table)))
            putValue(byTable[table], name, field.value(), numeric, isDate,
                     wanted ? &wanted->tableKeys : nullptr);
    }
    // Table objects are set after all columns, as one key per table name.
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it)
        row.set(s(it.key()), it.value());
    return row;
}

// Column sums and the row count, accumulated as the rows pass; the numeric
// columns are those of the first row.
class Totals
{
public:
    void add(const QSqlRecord &row)
    {
        if (m_count++ == 0) {
            for (int i = 0; i < row.count(); ++i) {
                if (isNumeric(row.field(i), row.value(i)))
                    m_columns.append({i, row.fieldName(i).toLower(), 0.0});
            }
        }
        for (Column &c : m_columns)
            c.total += row.value(c.index).toDouble();
    }
    qint64 count() const { return m_count; }
    void putInto(mustache::data &root) const
    {
        mustache::data sum;
        for (const Column &c : m_columns)
            putValue(sum, c.name, c.total, true);
        root.set("sum", sum);
        root.set("count", std::to_string(m_count));
    }

private:
    struct Column
    {
        int index;
        QString name;
        double total;
    };
    QList<Column> m_columns;
    qint64 m_count = 0;
};

// Rows held in memory; rewinding always succeeds.
class ListRows : public ReportRows
{
public:
    explicit ListRows(QList<QSqlRecord> rows) : m_rows(std::move(rows)) {}
    bool next(QSqlRecord &row) override
    {
        if (m_next >= m_rows.size())
            return false;
        row = m_rows.at(m_next++);
        return true;
    }
    bool rewind() override
    {
        m_next = 0;
        return true;
    }
    const QList<QSqlRecord> &all() const { return m_rows; }

private:
    QList<QSqlRecord> m_rows;
    qsizetype m_next = 0;
};

// Reads a query forward; rewinding re-executes its last statement and reports false when that
// execution fails.
class QueryRows : public ReportRows
{
public:
    explicit QueryRows(QSqlQuery &&query) : m_query(std::move(query)) {}
    bool next(QSqlRecord &row) override
    {
        if (!m_query.next())
            return false;
        row = m_query.record();
        return true;
    }
    // Runs the query again.
    bool rewind() override { return m_query.exec(m_query.lastQuery()); }

private:
    QSqlQuery m_query;
};

// The variables as top-level keys of a template's data.
mustache::data rootData(const QMap<QString, QVariant> &variables)
{
    mustache::data data;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        // Only Double, Int and LongLong variables get the number keys; variables of other types
        // are shown as text or by the other branches of putValue.
        const bool numeric = it.value().metaType().id() == QMetaType::Double ||
                             it.value().metaType().id() == QMetaType::Int ||
                             it.value().metaType().id() == QMetaType::LongLong;
        putValue(data, it.key(), it.value(), numeric);
    }
    return data;
}

// A template's pieces around its one rows section (see ReportStream).
struct Bands
{
    bool cut = false;
    QString opening;          // up to {{#rows}}
    QString rows;             // {{#rows}}...{{/rows}}
    QString closing;          // after {{/rows}}
    QString continuation;     // the styles and the rows' open table with its heading
    QString pageClose;        // closes that table
    bool totalsFirst = false; // the opening shows sums or the count
};

// Leaves cut false unless there is exactly one {{#rows}} with exactly one {{/rows}} after it; both
// tags are matched literally, so a tag written with spaces inside is not found.
Bands cutBands(const QString &text)
{
    Bands b;
    const QLatin1String open("{{#rows}}"), close("{{/rows}}");
    const qsizetype at = text.indexOf(open);
    const qsizetype closeAt = text.indexOf(close);
    if (at < 0 || closeAt < at || text.indexOf(open, at + 1) >= 0 ||
        text.indexOf(close, closeAt + 1) >= 0)
        return b;
    b.opening = text.left(at);
    // The rows piece keeps both tags, so it renders against a rows list of one element.
    b.rows = text.mid(at, closeAt + close.size() - at);
    b.closing = text.mid(closeAt + close.size());
    // The styles are everything up to and including the <body ...> tag, or empty when there is no
    // body tag.
    qsizetype styleEnd = 0;
    if (const qsizetype body = b.opening.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
        body >= 0)
        styleEnd = b.opening.indexOf(QLatin1Char('>'), body) + 1;
    const QString styles = b.opening.left(styleEnd);
    // The continuation repeats the last <table opened after the body and not closed before the
    // rows (its heading included), so a new page reopens the rows' table that pageClose closed at
    // the cut.
    const qsizetype table = b.opening.lastIndexOf(QLatin1String("<table"), -1, Qt::CaseInsensitive);
    if (table >= styleEnd &&
        !b.opening.mid(table).contains(QLatin1String("</table"), Qt::CaseInsensitive)) {
        b.continuation = styles + b.opening.mid(table);
        b.pageClose = QStringLiteral("</table>");
    } else {
        b.continuation = styles;
    }
    // totalsFirst makes ReportStream read the source twice, so it is set only when the opening or
    // the continuation uses sum. or count.
    static const QRegularExpression totals(QStringLiteral("\\{\\{[#^]?\\s*(sum\\.|count\\b)"));
    b.totalsFirst = totals.match(b.opening).hasMatch() || totals.match(b.continuation).hasMatch();
    // Each piece must stand alone: a section open across the cut keeps the template whole.
    for (const QString *piece : {&b.opening, &b.rows, &b.closing, &b.continuation}) {
        // Any piece that does not parse alone returns before cut is set, so the report is laid out
        // whole from Report::html.
        if (!mustache::mustache(s(*piece)).is_valid())
            return b;
    }
    b.cut = true;
    return b;
}

QString metaText(const QString &templateText, const char *name)
{
    // Matches only a name attribute before a content attribute, both in double quotes, e.g. <meta
    // name="copies" content="2">; a missing tag gives an empty string.
    const QRegularExpression re(
        QStringLiteral("<meta\\s+name=\"%1\"\\s+content=\"([^\"]*)\"").arg(QLatin1String(name)),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(templateText).captured(1).trimmed();
}

double metaNumber(const QString &templateText, const char *name, double fallback,
                  bool *automatic = nullptr)
{
    const QString content = metaText(templateText, name);
    if (automatic)
        *automatic = content.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
    bool ok = false;
    // A decimal comma is accepted, so "7,5" reads as 7.5; empty, unparsable or negative content
    // gives the fallback, and "auto" also sets *automatic.
    const double value = QString(content).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && value >= 0 ? value : fallback;
}

} // namespace

PageSettings PageSettings::fromTemplate(const QString &templateText)
{
    PageSettings p;
    p.widthMm = metaNumber(templateText, "page-width", p.widthMm);
    bool roll = false;
    p.heightMm = metaNumber(templateText, "page-height", p.heightMm, &roll);
    // A page height of "auto" means a roll: height 0, as long as the content.
    if (roll)
        p.heightMm = 0;
    p.marginMm = metaNumber(templateText, "margin", p.marginMm);
    p.printer = metaText(templateText, "printer");
    // Copies below 1, including a fraction such as 0.5 that truncates to 0, become 1.
    p.copies = std::max(1, static_cast<int>(metaNumber(templateText, "copies", 1)));
    return p;
}

Report::Report() = default;
Report::~Report() = default;
Report::Report(Report &&) noexcept = default;
Report &Report::operator=(Report &&) noexcept = default;

bool Report::loadFromFile(const QString &path)
{
    // The file name is kept even when opening fails; the template is then cleared so isEmpty()
    // holds.
    m_fileName = path;
    m_prepared = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_template.clear();
        return false;
    }
    m_template = QString::fromUtf8(file.readAll());
    return true;
}

void Report::setTemplateText(const QString &text)
{
    m_template = text;
    m_prepared = false;
}

void Report::setData(QSqlQuery &&query)
{
    setRows(std::make_unique<QueryRows>(std::move(query)));
}

void Report::setData(const QList<QSqlRecord> &rows)
{
    setRows(std::make_unique<ListRows>(rows));
}

// A new source has not been read yet, so the next source() call does not rewind it.
void Report::setRows(std::unique_ptr<ReportRows> rows)
{
    m_source = std::move(rows);
    m_sourceUsed = false;
    m_prepared = false;
}

// With no data bound an empty list stands in; every call after the first rewinds, and a source
// that cannot rewind throws UserError.
ReportRows &Report::source()
{
    if (!m_source)
        m_source = std::make_unique<ListRows>(QList<QSqlRecord>{});
    if (m_sourceUsed && !m_source->rewind())
        throw UserError(QStringLiteral("Řádky sestavy nelze přečíst znovu."));
    m_sourceUsed = true;
    return *m_source;
}

const QList<QSqlRecord> &Report::rows()
{
    // A source that is not a ListRows is read out once and replaced by a ListRows of its records,
    // so later calls and source() read from memory; the replacement goes through setRows, which
    // also clears m_prepared.
    auto *list = dynamic_cast<ListRows *>(m_source.get());
    if (!list) {
        QList<QSqlRecord> all;
        ReportRows &from = source();
        for (QSqlRecord row; from.next(row);)
            all.append(row);
        setData(all);
        list = static_cast<ListRows *>(m_source.get());
    }
    return list->all();
}

void Report::setVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(name, value);
    m_prepared = false;
}

// Every member returns to its default, dropping the source, the variables and the error.
void Report::clear()
{
    *this = Report{};
}

// Only parses the template; no row is read.
bool Report::prepare()
{
    m_prepared = false;
    m_error.clear();
    if (!isEmpty()) {
        const mustache::mustache tmpl(s(m_template));
        if (!tmpl.is_valid()) {
            m_error = QString::fromStdString(tmpl.error_message());
            return false;
        }
    }
    m_prepared = true;
    return true;
}

// Reads every row through rows() and builds the rows list and the totals in one pass; an error
// found while rendering sets m_error and gives empty HTML.
QString Report::html()
{
    if (isEmpty())
        return {};
    mustache::mustache tmpl(s(m_template));
    mustache::data data = rootData(m_variables);
    mustache::data list{mustache::data::type::list};
    Totals totals;
    const QList<QSqlRecord> &all = rows();
    for (const QSqlRecord &r : all) {
        list.push_back(rowData(r));
        totals.add(r);
    }
    data.set("rows", list);
    // With no rows, first is an empty data object.
    data.set("first", all.isEmpty() ? mustache::data{} : rowData(all.first()));
    totals.putInto(data);
    const std::string html = tmpl.render(data);
    if (!tmpl.is_valid()) {
        m_error = QString::fromStdString(tmpl.error_message());
        return {};
    }
    return QString::fromStdString(html);
}

// pending holds the first row, read in the constructor to fill `first`, so nextRow gives it out
// before the source moves on; totals counts each row once, when it is taken from the source.
struct ReportStream::Private
{
    Bands bands;
    ReportRows *rows = nullptr;
    std::optional<mustache::mustache> rowSection, closing;
    Wanted rowKeys; // what the rows' section shows
    mustache::data root;
    QString opening, continuation; // fixed once the first row is read
    Totals totals;
    std::optional<QSqlRecord> pending; // read to fill `first`, not yet given out
    bool finished = false;

    QString render(mustache::mustache &tmpl, const mustache::data &data)
    {
        return QString::fromStdString(tmpl.render(data));
    }

    bool read(QSqlRecord &row)
    {
        if (pending) {
            row = *pending;
            pending.reset();
            return true;
        }
        // finished latches, so the source's next() is not called again after it has reported its
        // end.
        if (finished || !rows->next(row)) {
            finished = true;
            return false;
        }
        totals.add(row);
        return true;
    }
};

// The order matters: a totals pass takes the first source() call, so the second call rewinds; the
// first row is read before the opening is rendered because the opening may show {{first.c}}.
ReportStream::ReportStream(Report &report) : d(std::make_unique<Private>())
{
    d->bands = cutBands(report.templateText());
    if (!d->bands.cut)
        return;
    d->root = rootData(report.variables());
    d->rowSection.emplace(s(d->bands.rows));
    d->rowKeys = Wanted::in(d->bands.rows);
    d->closing.emplace(s(d->bands.closing));
    if (d->bands.totalsFirst) {
        // The sums before the rows: one pass to count them, then the rows again.
        ReportRows &first = report.source();
        for (QSqlRecord row; first.next(row);)
            d->totals.add(row);
        d->totals.putInto(d->root);
        // The first pass's totals are dropped so the second pass counts anew; root keeps the sums
        // of the first pass, and closing() sets them again from the second.
        d->totals = Totals{};
    }
    d->rows = &report.source();
    QSqlRecord first;
    d->root.set("first", d->read(first) ? rowData(first) : mustache::data{});
    // Only a real row is kept as pending; with no rows, finished is already true.
    if (!d->finished)
        d->pending = first;
    // The opening and continuation are rendered once here, so they stay the same for every page.
    mustache::mustache opening(s(d->bands.opening)), continuation(s(d->bands.continuation));
    d->opening = d->render(opening, d->root);
    d->continuation = d->render(continuation, d->root);
}

ReportStream::~ReportStream() = default;

bool ReportStream::banded() const
{
    return d->bands.cut;
}

QString ReportStream::opening() const
{
    return d->opening;
}

QString ReportStream::continuation() const
{
    return d->continuation;
}

QString ReportStream::pageClose() const
{
    return d->bands.pageClose;
}

// Renders the rows section against root with rows set to a one-element list, so each call yields
// the section's body once; the row's data is limited to the keys the section uses.
bool ReportStream::nextRow(QString &html)
{
    QSqlRecord row;
    if (!d->read(row))
        return false;
    mustache::data oneRow{mustache::data::type::list};
    oneRow.push_back(rowData(row, &d->rowKeys));
    d->root.set("rows", oneRow);
    html = d->render(*d->rowSection, d->root);
    return true;
}

QString ReportStream::closing()
{
    // The rows left over count in the sums; their HTML is not needed.
    for (QSqlRecord rest; d->read(rest);) {
    }
    // A copy of root gets the final sums and count, so root itself keeps what the constructor put
    // in.
    mustache::data root = d->root;
    d->totals.putInto(root);
    return d->render(*d->closing, root);
}

// Counts rows taken from the source in this pass, the pending first row included.
qint64 ReportStream::rowsRead() const
{
    return d->totals.count();
}

void setVatRateVariables(Report &report, const VatRates &rates)
{
    // The three rates become variables, so rootData puts them at the top level.
    report.setVariable(QStringLiteral("sazba_z1"), rates.z1);
    report.setVariable(QStringLiteral("sazba_z5"), rates.z5);
    report.setVariable(QStringLiteral("sazba_z23"), rates.z23);
}

void appendField(QSqlRecord &row, const QString &name, const QVariant &value)
{
    // The field takes the value's type, so isNumeric and putValue treat it as they would the
    // value; it has no table name, so it never appears under {{table.c}}.
    QSqlField field(name, value.metaType());
    field.setValue(value);
    row.append(field);
}

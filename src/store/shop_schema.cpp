/*
 * Reads the schema text built into the program into ShopSchema by matching it line by line, which
 * only works because each column, key and closing parenthesis of a CREATE TABLE stands on its own
 * line. parse keeps a pointer to the table being read from its CREATE TABLE line to its closing
 * line; procedures are collected wherever they appear. expected parses the built-in resource once
 * and hands out the same object ever after; the schema check compares the shop's database with it.
 */
#include "store/shop_schema.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The type and its numbers come from the start of the definition. e.g. "DECIMAL(12,4) NOT NULL
// DEFAULT 0" gives decimal, 12, 4, notNull; "BIGINT NOT NULL" gives length and scale 0. NOT NULL
// is looked for anywhere in the definition.
ShopColumn parseColumn(const QString &name, const QString &definition)
{
    ShopColumn c;
    c.name = name;
    c.definition = definition;
    static const QRegularExpression typeRe(
        QStringLiteral(R"(^([A-Za-z]+)(?:\((\d+)(?:,(\d+))?\))?)"));
    const QRegularExpressionMatch m = typeRe.match(definition);
    c.type = m.captured(1).toLower();
    c.length = m.captured(2).toInt();
    c.scale = m.captured(3).toInt();
    c.notNull = definition.contains(QLatin1String("NOT NULL"), Qt::CaseInsensitive);
    return c;
}

// e.g. "a, b" gives {"a", "b"}.
QStringList keyColumns(const QString &list)
{
    QStringList columns = list.split(QLatin1Char(','));
    for (QString &c : columns)
        c = c.trimmed();
    return columns;
}

} // namespace

const ShopColumn *ShopTable::column(const QString &wanted) const
{
    for (const ShopColumn &c : columns) {
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const ShopTable *ShopSchema::table(const QString &wanted) const
{
    for (const ShopTable &t : tables) {
        if (t.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

ShopSchema ShopSchema::parse(const QString &sql)
{
    // Only the exact form "CREATE TABLE name (" at the end of its line starts a table.
    static const QRegularExpression createRe(QStringLiteral(R"(^CREATE TABLE (\w+) \($)"));
    static const QRegularExpression procedureRe(QStringLiteral(R"(^CREATE PROCEDURE (\w+)\()"));
    static const QRegularExpression primaryRe(QStringLiteral(R"(^PRIMARY KEY \(([^)]*)\))"));
    static const QRegularExpression keyRe(QStringLiteral(R"(^(?:UNIQUE )?KEY (\w+) \(([^)]*)\))"));
    static const QRegularExpression columnRe(QStringLiteral(R"(^(\w+) (.*?),?$)"));
    ShopSchema schema;
    ShopTable *current = nullptr;
    for (const QString &raw : sql.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        if (const auto m = procedureRe.match(line); m.hasMatch()) {
            schema.procedures << m.captured(1);
            continue;
        }
        if (const auto m = createRe.match(line); m.hasMatch()) {
            schema.tables.append(ShopTable{m.captured(1), {}, {}});
            // Taken after the append. It is replaced at the next CREATE TABLE, the only place that
            // appends again.
            current = &schema.tables.last();
            continue;
        }
        // Lines of other statements outside a table are skipped.
        if (!current)
            continue;
        // Keys are tried before columns because columnRe would also take "PRIMARY KEY (...)" or
        // "KEY k (...)" as a column named PRIMARY or KEY.
        if (line.startsWith(QLatin1Char(')'))) {
            current = nullptr;
        } else if (const auto m = primaryRe.match(line); m.hasMatch()) {
            current->indexes.append({QStringLiteral("PRIMARY"), keyColumns(m.captured(1))});
        } else if (const auto m = keyRe.match(line); m.hasMatch()) {
            current->indexes.append({m.captured(1), keyColumns(m.captured(2))});
        } else if (const auto m = columnRe.match(line); m.hasMatch()) {
            current->columns.append(parseColumn(m.captured(1), m.captured(2)));
        }
    }
    return schema;
}

const ShopSchema &ShopSchema::expected()
{
    // A function-local static: the file is parsed once, on the first call, and the result is kept
    // for the rest of the program.
    static const ShopSchema schema = [] {
        QFile file(QStringLiteral(":/db/schema.sql"));
        file.open(QIODevice::ReadOnly);
        return parse(QString::fromUtf8(file.readAll()));
    }();
    return schema;
}

/*
 * Compares the shop's database with the schema built into the program and turns each difference
 * into a SchemaFinding with a severity and the statement that mends it. checkShopSchema reads the
 * facts of every expected table from information_schema in three queries: engines, columns and
 * index columns. A Checker then walks each expected table, checking for a missing table, a
 * non-transactional engine, missing or narrow columns, shop-own NOT NULL columns without a
 * default, and missing indexes. Afterwards it checks that columns receiving copied values are as
 * wide as their sources, and that the expected procedures exist. schemaStopMessage and
 * schemaLogText turn the findings into text.
 */
#include "store/schema_check.h"

#include "store/db_session.h"
#include "store/shop_schema.h"
#include "store/sql_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// Tables a sale reads or writes: without them, or without their columns, it fails.
const QStringList kSaleTables{QStringLiteral("uctenky"),   QStringLiteral("seznam"),
                              QStringLiteral("seznamean"), QStringLiteral("strediska"),
                              QStringLiteral("zakarty"),   QStringLiteral("dlterm"),
                              QStringLiteral("cislovani"), QStringLiteral("udalosti"),
                              QStringLiteral("uzaverky"),  QStringLiteral("bony")};
// Columns only our schema or a template has: no statement of the till reads or
// writes them, so a shop without them is told, not stopped (a template prints an
// absent column empty).
const QStringList kOptionalColumns{
    QStringLiteral("seznamean.id"),    QStringLiteral("strediska.nazev"),
    QStringLiteral("strediska.ulice"), QStringLiteral("strediska.mesto"),
    QStringLiteral("strediska.psc"),   QStringLiteral("strediska.telefon"),
    QStringLiteral("strediska.dic"),   QStringLiteral("prirad.id"),
    QStringLiteral("dlrad.id"),        QStringLiteral("uctenkynakl.id")};
// The till's own tables that take product codes, names and order names from the
// receipt lines.
const QStringList kOwnCopies{QStringLiteral("udalosti"), QStringLiteral("bony")};
// Columns that the till copies from the receipt lines (`uctenky`) into each table of kOwnCopies;
// checkShopSchema compares their widths pairwise.
const QStringList kCopiedFromLine{QStringLiteral("jkpov"), QStringLiteral("nazev"),
                                  QStringLiteral("stul")};
// Tables the till adds rows to (a receipt's lines go through a work table made
// from `uctenky`): a column of the shop's own there must fill itself.
const QStringList kInsertedTables{QStringLiteral("uctenky"), QStringLiteral("cislovani"),
                                  QStringLiteral("udalosti"), QStringLiteral("uzaverky"),
                                  QStringLiteral("bony")};
// Tables a commit writes: a failed commit must leave them as they were.
const QStringList kCommittedTables{QStringLiteral("uctenky"),  QStringLiteral("seznam"),
                                   QStringLiteral("dlterm"),   QStringLiteral("cislovani"),
                                   QStringLiteral("udalosti"), QStringLiteral("uzaverky"),
                                   QStringLiteral("bony")};
// Tables of features a shop switches on: written by commits once the feature is on.
const QStringList kRegistrationTables{QStringLiteral("eet_trzby"), QStringLiteral("eet_pokladny")};
const QStringList kQrTables{QStringLiteral("qr_platby"), QStringLiteral("qr_objednavky")};
const QStringList kStaffTables{QStringLiteral("obsluha"), QStringLiteral("obsluha_role"),
                               QStringLiteral("uctenky_obsluha"),
                               QStringLiteral("objednavky_obsluha")};
// The trail's person columns: written only with staff sign-in on.
const QStringList kStaffColumns{QStringLiteral("udalosti.obsluha"),
                                QStringLiteral("udalosti.schvalil")};
// Receipt and delivery-note numbers: year, branch and running number, ten digits.
const QStringList kNumberColumns{QStringLiteral("cisuctenky"), QStringLiteral("vydejka")};
// Receipt line columns that take the product's values from `seznam` as they are.
const QStringList kCopiedFromProduct{
    QStringLiteral("stredisko"), QStringLiteral("jkpov"), QStringLiteral("nazev"),
    QStringLiteral("zkratka"),   QStringLiteral("popis"), QStringLiteral("popis2"),
    QStringLiteral("povaha"),    QStringLiteral("mj"),    QStringLiteral("ean")};

// One column as information_schema reports it for the shop's database; numeric facts the server
// gives as NULL arrive as 0.
struct ShopColumnFacts
{
    QString dataType;   // "int", "bigint", "varchar" ...
    QString columnType; // "int(11)", "varchar(40)" ...
    // From character_maximum_length: 0 for every non-text column, so width comparisons only make
    // sense between text columns.
    qint64 length = 0;  // characters
    int precision = 0;
    int scale = 0;
    bool nullable = false;
    // Empty both when the server records no default and when it gives NULL there (IFNULL in the
    // query), which checkShopsOwnColumns reads as "no default".
    QString defaultValue;        // as the server gives it: "0", "'A'", "NULL", or empty
    // Set when the lower-cased `extra` mentions auto_increment or generated.
    bool filledByServer = false; // auto-increment or generated
};

// What the server says of one expected table; an entry can also be created by the column or index
// query alone, and then keeps an empty engine.
struct TableFacts
{
    // True until the tables query says otherwise, so an entry seen only by the later queries is
    // not reported as non-transactional but, through its empty engine, as missing.
    bool transactional = true;
    QString engine;
    // Lookups must use lower-case names too, as checkColumn does with toLower.
    QHash<QString, ShopColumnFacts> columns;  // by lower-case name
    // Index names keep the server's case; each list follows seq_in_index, e.g. KEY k (a, b) gives
    // {"a", "b"}.
    QHash<QString, QStringList> indexColumns; // index name -> columns, in order
};

// Builds the body of an SQL IN (...) list: each name quoted by sql::quote, joined by commas.
QString inList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << sql::quote(n);
    return quoted.join(QLatin1Char(','));
}

// Three queries, each limited to the current database and matched case-insensitively, so a table
// created as `Uctenky` is still found under `uctenky`.
QHash<QString, TableFacts> readTables(DbSession &session, const QStringList &names)
{
    QHash<QString, TableFacts> tables;
    const QString list = inList(names);
    QSqlQuery t = session.query(
        QStringLiteral("SELECT LOWER(t.table_name), t.engine, IFNULL(e.transactions, 'NO') FROM "
                       "information_schema.tables t LEFT JOIN information_schema.engines e ON "
                       "e.engine = t.engine WHERE t.table_schema = DATABASE() AND "
                       "LOWER(t.table_name) IN (%1)")
            .arg(list));
    // The LEFT JOIN with IFNULL(..., 'NO') makes an engine absent from information_schema.engines
    // count as non-transactional; a row whose engine is NULL leaves `engine` empty.
    while (t.next()) {
        TableFacts &f = tables[t.value(0).toString()];
        f.engine = t.value(1).toString();
        f.transactional = t.value(2).toString() == QLatin1String("YES");
    }
    QSqlQuery c = session.query(
        QStringLiteral("SELECT LOWER(table_name), LOWER(column_name), data_type, column_type, "
                       "IFNULL(character_maximum_length, 0), IFNULL(numeric_precision, 0), "
                       "IFNULL(numeric_scale, 0), is_nullable, IFNULL(column_default, ''), "
                       "LOWER(extra) FROM "
                       "information_schema.columns WHERE table_schema = DATABASE() AND "
                       "LOWER(table_name) IN (%1)")
            .arg(list));
    while (c.next()) {
        ShopColumnFacts col;
        // Lower-cased so that holdsTenDigits, isText and the number list in checkShopsOwnColumns
        // can compare with lower-case literals.
        col.dataType = c.value(2).toString().toLower();
        col.columnType = c.value(3).toString();
        col.length = c.value(4).toLongLong();
        col.precision = c.value(5).toInt();
        col.scale = c.value(6).toInt();
        col.nullable = c.value(7).toString() == QLatin1String("YES");
        col.defaultValue = c.value(8).toString();
        const QString extra = c.value(9).toString();
        // `extra` is already lower-cased by the query, so plain contains() finds "auto_increment"
        // as well as the "... generated" forms of computed columns.
        col.filledByServer = extra.contains(QLatin1String("auto_increment")) ||
                             extra.contains(QLatin1String("generated"));
        tables[c.value(0).toString()].columns.insert(c.value(1).toString(), col);
    }
    QSqlQuery i = session.query(
        QStringLiteral("SELECT LOWER(table_name), index_name, LOWER(column_name) FROM "
                       "information_schema.statistics WHERE table_schema = DATABASE() AND "
                       "LOWER(table_name) IN (%1) ORDER BY table_name, index_name, seq_in_index")
            .arg(list));
    // Rows arrive sorted by table, index and position, so appending builds each index's columns in
    // key order.
    while (i.next())
        tables[i.value(0).toString()].indexColumns[i.value(1).toString()] << i.value(2).toString();
    return tables;
}

// A column's definition for MODIFY with another type, keeping its NULL and default.
QString modifyColumn(const QString &table, const QString &column, const QString &type,
                     const ShopColumnFacts &now)
{
    // Keeps the column's current NULL/NOT NULL; MODIFY needs it restated or the column would take
    // the server's default for that.
    QString definition =
        type + (now.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    QString defaultValue = now.defaultValue;
    // A text column's default ('') is no number's: 0, or NULL where it may be.
    static const QRegularExpression number(QStringLiteral("^'?-?[0-9.]+'?$"));
    // Only for a non-text target type: a default such as '' or 'A' would be rejected by a numeric
    // column. E.g. type BIGINT, NOT NULL, default '': the regex needs a digit, so the default
    // becomes 0 and the result is "ALTER TABLE uctenky MODIFY cisuctenky BIGINT NOT NULL DEFAULT
    // 0;". A default of '5' matches the regex and is kept.
    if (!type.contains(QLatin1String("CHAR"), Qt::CaseInsensitive) && !defaultValue.isEmpty() &&
        defaultValue != QLatin1String("NULL") && !number.match(defaultValue).hasMatch())
        defaultValue = now.nullable ? QStringLiteral("NULL") : QStringLiteral("0");
    // With no default on record, no DEFAULT clause is written.
    if (!defaultValue.isEmpty())
        definition += QStringLiteral(" DEFAULT ") + defaultValue;
    return QStringLiteral("ALTER TABLE %1 MODIFY %2 %3;").arg(table, column, definition);
}

// Ten integer digits must fit: BIGINT always fits, and a DECIMAL fits when precision minus scale
// is at least 10. DECIMAL(12,2) passes (10); DECIMAL(10,2) fails (8). INT fails, as 2677700001 is
// above its signed limit 2147483647.
bool holdsTenDigits(const ShopColumnFacts &c)
{
    if (c.dataType == QLatin1String("bigint"))
        return true;
    return c.dataType == QLatin1String("decimal") && c.precision - c.scale >= 10;
}

// Covers char, varchar and every *text type.
bool isText(const ShopColumnFacts &c)
{
    return c.dataType.contains(QLatin1String("char")) || c.dataType.contains(QLatin1String("text"));
}

// Collects findings in the order its check methods are called. It holds only a reference to the
// table facts, so these must outlive the Checker, as the local hash in checkShopSchema does.
class Checker
{
public:
    Checker(const QHash<QString, TableFacts> &tables, const SchemaCheckOptions &options)
        : m_tables(tables), m_options(options)
    {}

    void add(SchemaFinding::Severity severity, const QString &table, const QString &column,
             const QString &problem, const QString &fix)
    {
        m_findings.append({severity, table, column, problem, fix});
    }

    // The table's severity is decided once and passed on to its column checks. Tables of
    // kSaleTables are Blocking. A feature table is Blocking only while its option is on: eet_trzby
    // is Blocking with eet on, Slow with it off.
    void checkTable(const ShopTable &expected)
    {
        const QString name = expected.name;
        const bool registration = (m_options.eet && kRegistrationTables.contains(name)) ||
                                  (m_options.qr && kQrTables.contains(name)) ||
                                  (m_options.staff && kStaffTables.contains(name));
        const bool forSale = kSaleTables.contains(name) || registration;
        const auto severity = forSale ? SchemaFinding::Blocking : SchemaFinding::Slow;
        const auto it = m_tables.constFind(name);
        // A missing table (or one with no engine) gives one finding and nothing else, since there
        // are no columns or indexes to compare.
        if (it == m_tables.constEnd() || it->engine.isEmpty()) {
            add(severity, name, {},
                forSale ? QStringLiteral("tabulka chybí")
                : kRegistrationTables.contains(name)
                    ? QStringLiteral("tabulka chybí (potřebuje ji evidence tržeb EET)")
                : kQrTables.contains(name)
                    ? QStringLiteral("tabulka chybí (potřebuje ji platba QR kódem)")
                : kStaffTables.contains(name)
                    ? QStringLiteral("tabulka chybí (potřebuje ji přihlašování obsluhy)")
                    : QStringLiteral("tabulka chybí (sestavy a přepočet stavu ji čtou)"),
                QStringLiteral("vytvořit podle db/schema.sql"));
            return;
        }
        const TableFacts &facts = *it;
        // Weighed on its own: seznamean is a sale table but not committed, so MyISAM there is only
        // Slow. The column checks still follow.
        if (!facts.transactional) {
            const bool committed = kCommittedTables.contains(name) || registration;
            add(committed ? SchemaFinding::Blocking : SchemaFinding::Slow, name, {},
                committed ? QStringLiteral("úložiště %1 neumí transakce: nepovedený zápis "
                                           "účtenky by v ní nechal polovinu změn")
                                .arg(facts.engine)
                          : QStringLiteral("úložiště %1 neumí transakce").arg(facts.engine),
                QStringLiteral("ALTER TABLE %1 ENGINE=InnoDB;").arg(name));
        }
        for (const ShopColumn &column : expected.columns)
            checkColumn(name, column, facts, severity);
        // Shop-own columns matter only where the till inserts rows, or in a switched-on feature
        // table.
        if (kInsertedTables.contains(name) || registration)
            checkShopsOwnColumns(expected, facts, severity);
        for (const ShopIndex &index : expected.indexes)
            checkIndex(name, index, facts);
    }

    // A column of the shop's own that the till never writes: every row the till adds
    // fails when the server cannot fill it. Which value fits is the shop's (its own
    // software reads it), so the fix is named, not chosen.
    void checkShopsOwnColumns(const ShopTable &expected, const TableFacts &facts,
                              SchemaFinding::Severity severity)
    {
        // The expected names are lower-cased to match the keys of `facts.columns`.
        QSet<QString> ours;
        for (const ShopColumn &column : expected.columns)
            ours.insert(column.name.toLower());
        // Sorted because QHash order is arbitrary; findings then come in a stable order.
        QStringList names = facts.columns.keys();
        names.sort();
        for (const QString &name : names) {
            const ShopColumnFacts &c = facts.columns[name];
            // A column needs nothing if our schema knows it, or if the server can fill it itself
            // through NULL, a default, auto-increment or generation.
            if (ours.contains(name) || c.nullable || !c.defaultValue.isEmpty() || c.filledByServer)
                continue;
            // The proposed default is 0 for these numeric types and '' for any other type.
            const bool number = QStringList{QStringLiteral("int"),       QStringLiteral("bigint"),
                                            QStringLiteral("smallint"),  QStringLiteral("tinyint"),
                                            QStringLiteral("mediumint"), QStringLiteral("decimal"),
                                            QStringLiteral("double"),    QStringLiteral("float")}
                                    .contains(c.dataType);
            add(severity, expected.name, name,
                QStringLiteral("sloupec obchodu je NOT NULL bez výchozí hodnoty a pokladna ho "
                               "nevyplňuje: každý zápis by selhal (výchozí hodnotu ať schválí "
                               "obchod, čte ji jeho software)"),
                QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3;")
                    .arg(expected.name, name, number ? QStringLiteral("0") : QStringLiteral("''")));
        }
    }

    void checkColumn(const QString &table, const ShopColumn &expected, const TableFacts &facts,
                     SchemaFinding::Severity severity)
    {
        // The expected name is lower-cased because the shop's columns are keyed in lower case.
        const auto found = facts.columns.constFind(expected.name.toLower());
        if (found == facts.columns.constEnd()) {
            const QString column = table + QLatin1Char('.') + expected.name;
            // The keys of kOptionalColumns and kStaffColumns are "table.column". Staff columns
            // count as optional only while staff sign-in is off.
            const bool optional = kOptionalColumns.contains(column) ||
                                  (!m_options.staff && kStaffColumns.contains(column));
            // An auto-increment column must be the first of a key.
            const QString key =
                expected.definition.contains(QLatin1String("AUTO_INCREMENT"), Qt::CaseInsensitive)
                    ? QStringLiteral(", ADD KEY %1_%2 (%2)").arg(table, expected.name)
                    : QString();
            add(optional ? SchemaFinding::Slow : severity, table, expected.name,
                optional ? QStringLiteral("sloupec chybí (pokladna ho nepotřebuje, šablona ho "
                                          "vytiskne prázdný)")
                         : QStringLiteral("sloupec chybí"),
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3%4;")
                    .arg(table, expected.name, expected.definition, key));
            return;
        }
        const ShopColumnFacts &c = *found;
        // Only cisuctenky and vydejka of uctenky, and always Blocking whatever the table's
        // severity, since a receipt number that does not fit breaks the sale.
        if (table == QLatin1String("uctenky") && kNumberColumns.contains(expected.name) &&
            !holdsTenDigits(c)) {
            add(SchemaFinding::Blocking, table, expected.name,
                QStringLiteral("typ %1 nepojme desetimístná čísla účtenek (např. 2677700001)")
                    .arg(c.columnType),
                modifyColumn(table, expected.name, QStringLiteral("BIGINT"), c));
        }
        // Slow, since a NULL only needs handling. The fix first sets existing NULLs to '' (for a
        // type containing "char", which parse lower-cases) or 0, so the MODIFY to NOT NULL does
        // not fail on old rows.
        if (expected.notNull && c.nullable) {
            add(SchemaFinding::Slow, table, expected.name,
                QStringLiteral("sloupec připouští NULL, pokladna počítá s hodnotou"),
                QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL; ALTER TABLE %1 MODIFY "
                               "%2 %4;")
                    .arg(table, expected.name,
                         expected.type.contains(QLatin1String("char")) ? QStringLiteral("''")
                                                                       : QStringLiteral("0"),
                         expected.definition));
        }
        // e.g. expected DECIMAL(12,4) and shop DECIMAL(12,2): reported as rounding to 2 places.
        // The fix takes the definition's first word, "DECIMAL(12,4)", and keeps the shop's NULL
        // and default.
        if (expected.type == QLatin1String("decimal") && c.dataType == QLatin1String("decimal") &&
            c.scale < expected.scale) {
            add(SchemaFinding::Slow, table, expected.name,
                QStringLiteral("typ %1 zaokrouhlí hodnoty na %2 desetinná místa")
                    .arg(c.columnType, QString::number(c.scale)),
                modifyColumn(table, expected.name,
                             expected.definition.section(QLatin1Char(' '), 0, 0), c));
        }
    }

    // Any existing index whose leading columns equal the expected ones, in order, serves: expected
    // (a) is covered by (a, b) but not by (b, a).
    void checkIndex(const QString &table, const ShopIndex &expected, const TableFacts &facts)
    {
        for (const QStringList &columns : facts.indexColumns) {
            if (columns.size() >= expected.columns.size() &&
                columns.mid(0, expected.columns.size()) == expected.columns)
                return;
        }
        // Only columns that exist can be indexed; a missing column is reported already.
        for (const QString &column : expected.columns) {
            if (!facts.columns.contains(column))
                return;
        }
        // The fix adds an ordinary index, not a primary key, so PRIMARY is replaced by a name of
        // its own, e.g. uctenky_klic.
        const QString name = expected.name == QLatin1String("PRIMARY")
                                 ? table + QStringLiteral("_klic")
                                 : expected.name;
        // For an index finding, the column field holds the index's columns joined by commas.
        add(SchemaFinding::Slow, table, expected.columns.join(QLatin1Char(',')),
            QStringLiteral("chybí index, vyhledávání a číslování účtenek prochází celou tabulku"),
            QStringLiteral("ALTER TABLE %1 ADD INDEX %2 (%3);")
                .arg(table, name, expected.columns.join(QStringLiteral(", "))));
    }

    // Values the till copies from one column into another must fit there.
    void checkWidth(const QString &table, const QString &column, qint64 needed, const QString &why)
    {
        // Nothing is reported when the target is missing or not text. A `needed` of 0 from width()
        // always passes.
        const ShopColumnFacts *c = textColumn(table, column);
        if (!c || c->length >= needed)
            return;
        add(SchemaFinding::Blocking, table, column,
            QStringLiteral("typ %1 je užší než %2").arg(c->columnType, why),
            modifyColumn(table, column, QStringLiteral("VARCHAR(%1)").arg(needed), *c));
    }

    // 0 when the source column is missing or not text, which makes the matching checkWidth call
    // report nothing.
    qint64 width(const QString &table, const QString &column) const
    {
        const ShopColumnFacts *c = textColumn(table, column);
        return c ? c->length : 0;
    }

    // A text column of the shop's table, or nullptr.
    const ShopColumnFacts *textColumn(const QString &table, const QString &column) const
    {
        const auto t = m_tables.constFind(table);
        if (t == m_tables.constEnd())
            return nullptr;
        const auto c = t->columns.constFind(column);
        return c == t->columns.constEnd() || !isText(*c) ? nullptr : &*c;
    }

    QList<SchemaFinding> findings() const { return m_findings; }

private:
    const QHash<QString, TableFacts> &m_tables;
    // Copied, unlike the table facts, which are held by reference.
    const SchemaCheckOptions m_options;
    QList<SchemaFinding> m_findings;
};

} // namespace

// The expected schema's table names drive the reads, so no table outside it is ever examined.
// Findings come in a fixed order: per table, then column widths, then procedures.
QList<SchemaFinding> checkShopSchema(DbSession &session, const SchemaCheckOptions &options)
{
    const ShopSchema &expected = ShopSchema::expected();
    QStringList names;
    for (const ShopTable &t : expected.tables)
        names << t.name;
    const QHash<QString, TableFacts> tables = readTables(session, names);
    Checker check(tables, options);
    for (const ShopTable &t : expected.tables)
        check.checkTable(t);
    // Product values go into the receipt line as they are. e.g. seznam.nazev VARCHAR(60) with
    // uctenky.nazev VARCHAR(40) is Blocking, with a MODIFY to VARCHAR(60).
    for (const QString &column : kCopiedFromProduct) {
        check.checkWidth(QStringLiteral("uctenky"), column,
                         check.width(QStringLiteral("seznam"), column),
                         QStringLiteral("seznam.%1, odkud se hodnota přepisuje").arg(column));
    }
    check.checkWidth(QStringLiteral("uctenky"), QStringLiteral("cislokarty"),
                     check.width(QStringLiteral("zakarty"), QStringLiteral("cislokarty")),
                     QStringLiteral("zakarty.cislokarty"));
    // A fixed need of 10 characters, not taken from another column.
    check.checkWidth(QStringLiteral("uctenky"), QStringLiteral("stul"), 10,
                     QStringLiteral("10 znaků jména objednávky u stolu"));
    // The receipt-line widths are read from the shop's current uctenky, not from any fix proposed
    // above. If uctenky.nazev is itself too narrow, udalosti and bony are only measured against it
    // as it is now.
    for (const QString &table : kOwnCopies) {
        for (const QString &column : kCopiedFromLine) {
            check.checkWidth(table, column, check.width(QStringLiteral("uctenky"), column),
                             QStringLiteral("uctenky.%1, odkud se hodnota přepisuje").arg(column));
        }
    }

    QList<SchemaFinding> findings = check.findings();
    // Names are lower-cased on both sides, so a procedure's case in the shop does not matter.
    QSet<QString> procedures;
    QSqlQuery p = session.query(
        QStringLiteral("SELECT LOWER(routine_name) FROM information_schema.routines WHERE "
                       "routine_schema = DATABASE() AND routine_type = 'PROCEDURE'"));
    while (p.next())
        procedures.insert(p.value(0).toString());
    for (const QString &procedure : expected.procedures) {
        if (procedures.contains(procedure.toLower()))
            continue;
        // The staff's procedures (PIN, badge) matter only where staff are
        // administered; elsewhere the till's user may not even see them.
        const bool staffProcedure =
            procedure.startsWith(QLatin1String("obsluha_nastav_"), Qt::CaseInsensitive);
        // Staff procedures are skipped unless staff sign-in and staff administration are both on,
        // and when reported they are Blocking.
        if (staffProcedure && !(options.staff && options.staffAdmin))
            continue;
        const QString why =
            procedure.compare(QLatin1String("obsluha_nastav_pin"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("nastavení PINu obsluhy")
            : staffProcedure ? QStringLiteral("karty obsluhy")
                             : QStringLiteral("přepočet stavu v seznamu zboží");
        // Other procedures are Blocking only when the product list recounts stock. The table field
        // carries "name()" so the text shows a procedure.
        findings.append(
            {staffProcedure || options.stockRecount ? SchemaFinding::Blocking : SchemaFinding::Slow,
             procedure + QStringLiteral("()"),
             {},
             QStringLiteral("procedura chybí (%1)").arg(why),
             QStringLiteral("vytvořit podle db/schema.sql")});
    }
    return findings;
}

namespace {

// e.g. table uctenky, column stul gives "uctenky.stul: <problem>" and an indented "Oprava: <fix>"
// on a second line.
QString findingText(const SchemaFinding &f)
{
    const QString where = f.column.isEmpty() ? f.table : f.table + QLatin1Char('.') + f.column;
    return QStringLiteral("%1: %2\n  Oprava: %3").arg(where, f.problem, f.fix);
}

} // namespace

// Only Blocking findings are listed, separated by blank lines; an empty result tells the caller
// that start may go on.
QString schemaStopMessage(const QList<SchemaFinding> &findings)
{
    QStringList blocking;
    for (const SchemaFinding &f : findings) {
        if (f.severity == SchemaFinding::Blocking)
            blocking << findingText(f);
    }
    if (blocking.isEmpty())
        return {};
    return QStringLiteral("Databáze obchodu není pro pokladnu připravena: prodej by selhal nebo "
                          "by se ztratila data.\n\n%1\n\nPokladna sdílené tabulky sama nemění. "
                          "Opravu provede technik, nejlépe skriptem upgrade-db.sh, který "
                          "nejprve zálohuje data. Všechny nálezy jsou v souboru databaze.log.")
        .arg(blocking.join(QStringLiteral("\n\n")));
}

// Every finding, Blocking or Slow, prefixed with its severity's word.
QString schemaLogText(const QList<SchemaFinding> &findings)
{
    QStringList lines;
    for (const SchemaFinding &f : findings) {
        lines << (f.severity == SchemaFinding::Blocking ? QStringLiteral("CHYBA ")
                                                        : QStringLiteral("POMALÉ ")) +
                     findingText(f);
    }
    return lines.join(QLatin1Char('\n'));
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The shop's shared tables as the till expects them, read from the schema the
// project ships (db/schema.sql, built into the program): what the schema check
// compares a shop's database with.
struct ShopColumn
{
    QString name;
    QString definition; // as written after the name: "BIGINT NOT NULL DEFAULT 0"
    QString type;       // lower case, without attributes: "bigint", "varchar", "decimal"
    int length = 0;     // characters of a text column, digits of a decimal
    int scale = 0;      // decimals of a decimal column
    bool notNull = false;
};

struct ShopIndex
{
    QString name; // "PRIMARY" for the primary key
    QStringList columns;
};

struct ShopTable
{
    QString name;
    QList<ShopColumn> columns;
    QList<ShopIndex> indexes;
    const ShopColumn *column(const QString &name) const;
};

struct ShopSchema
{
    QList<ShopTable> tables;
    QStringList procedures;
    const ShopTable *table(const QString &name) const;

    // Reads the CREATE TABLE and CREATE PROCEDURE statements of schema text in the
    // form db/schema.sql is written (one column or key per line).
    static ShopSchema parse(const QString &sql);
    // The schema built into the program.
    static const ShopSchema &expected();
};

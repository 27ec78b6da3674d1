/*
 * Proxy over a QSqlQueryModel that formats and sorts the product list. Columns are recognised by
 * their field names in the source's record; money and quantity columns are right-aligned and
 * formatted for display. Sorting compares values as text with a Czech collator in numeric,
 * case-insensitive mode, and ties keep the source's row order.
 */
#include "reports/product_list_model.h"

#include "text/text_utils.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {

bool isMoney(const QString &field)
{
    return field == QLatin1String("pcsd") || field == QLatin1String("pnc") ||
           field == QLatin1String("pc") || field == QLatin1String("nc");
}

bool isQuantity(const QString &field)
{
    return field == QLatin1String("stav") || field == QLatin1String("zustatek");
}

} // namespace

ProductListModel::ProductListModel(QObject *parent)
    : QSortFilterProxyModel(parent), m_collator(QLocale(QLocale::Czech, QLocale::CzechRepublic))
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// A source that is not a QSqlQueryModel gives no field names, so no column is formatted and data
// passes the source's values through unchanged.
QString ProductListModel::fieldName(int column) const
{
    const auto *query = qobject_cast<const QSqlQueryModel *>(sourceModel());
    return query ? query->record().fieldName(column) : QString();
}

// An unknown field, or a source that is not a query model, leaves the current order as it is.
void ProductListModel::sortByField(const QString &field)
{
    const auto *query = qobject_cast<const QSqlQueryModel *>(sourceModel());
    const int column = query ? query->record().indexOf(field) : -1;
    if (column >= 0)
        sort(column, Qt::AscendingOrder);
}

QVariant ProductListModel::data(const QModelIndex &index, int role) const
{
    const QString field = fieldName(index.column());
    const bool money = isMoney(field), quantity = isQuantity(field);
    // Alignment is answered without asking the source, for every row of a money or quantity
    // column.
    if (role == Qt::TextAlignmentRole && (money || quantity))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    const QVariant value = QSortFilterProxyModel::data(index, role);
    // Only the display role is reformatted. Other roles and NULL values pass through, so a missing
    // price shows empty rather than as 0.
    if (role != Qt::DisplayRole || value.isNull() || !(money || quantity))
        return value;
    return money ? text::formatAmount(value.toDouble()) : text::formatNumber(value.toDouble());
}

bool ProductListModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Every column, prices included, is compared as display text; the collator's numeric mode is
    // what puts "10" after "9".
    const QVariant a = sourceModel()->data(left), b = sourceModel()->data(right);
    const int order = m_collator.compare(a.toString(), b.toString());
    if (order != 0)
        return order < 0;
    return left.row() < right.row(); // the query's order among equal names
}

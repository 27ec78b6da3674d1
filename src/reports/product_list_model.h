#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

// The product list as the cashier reads it: names in Czech order with numbers
// by value ("Rohlík 2" before "Rohlík 10"), prices as money ("49,75", not the
// column's four decimals), quantities without trailing zeros, numbers on the
// right. Over the query's model of `seznam`.
class ProductListModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ProductListModel(QObject *parent = nullptr);

    // Sorts by the named column of the source (its record's field).
    void sortByField(const QString &field);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString fieldName(int column) const;

    QCollator m_collator;
};

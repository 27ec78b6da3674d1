/*
 * Table models over SQL queries for the sale screen. ReceiptLinesModel shows the work receipt's
 * lines and TodayReceiptsModel shows today's receipts. Each overrides only display text,
 * alignment, font and headers, while QSqlQueryModel keeps the data.
 */
#include "sale/receipt_models.h"

#include "text/text_utils.h"

#include <QFont>

QVariant ReceiptLinesModel::data(const QModelIndex &index, int role) const
{
    // The display value is fetched whatever role is asked, but it is used only in the DisplayRole
    // branch.
    const QVariant raw = QSqlQueryModel::data(index, Qt::DisplayRole);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Pcsd:
        case Cenar:
            // Price and line total are shown as amounts and the quantity as a number; every other
            // column is shown raw.
            return text::formatAmount(raw.toDouble());
        case Mnoz:
            return text::formatNumber(raw.toDouble());
        default:
            return raw;
        }
    case Qt::TextAlignmentRole:
        if (index.column() == Pcsd || index.column() == Cenar)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == Mnoz)
            return QVariant(Qt::AlignCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QSqlQueryModel::data(index, role);
    }
}

QVariant ReceiptLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    // Seven titles, the first one empty; a section outside 0 to 6 returns an invalid QVariant
    // instead of reading past the array.
    static const char *titles[] = {"", "KÓD", "NÁZEV", "CENA", "MNOŽSTVÍ", "MJ", "CELKEM"};
    return section >= 0 && section < 7 ? QString::fromUtf8(titles[section]) : QVariant();
}

int ReceiptLinesModel::id2At(int row) const
{
    // Reads through the base class, so the formatting in data() cannot change the id2 value.
    return QSqlQueryModel::data(index(row, Id2)).toInt();
}

QVariant TodayReceiptsModel::data(const QModelIndex &index, int role) const
{
    if (index.column() == Soucetu) {
        if (role == Qt::DisplayRole)
            return text::formatWholeAmount(QSqlQueryModel::data(index).toDouble());
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // The total is shown bold when the same row's payment type column holds "K".
        if (role == Qt::FontRole &&
            QSqlQueryModel::data(this->index(index.row(), Typplatby)).toString() ==
                QLatin1String("K")) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
    }
    return QSqlQueryModel::data(index, role);
}

QVariant TodayReceiptsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case Cislo:
            return QStringLiteral("ÚČTENKA");
        case Cas:
            return QStringLiteral("ČAS");
        case Soucetu:
            return QStringLiteral("SUMA");
        default:
            break;
        }
    }
    // Sections without a title of their own fall back to the base class headers.
    return QSqlQueryModel::headerData(section, orientation, role);
}

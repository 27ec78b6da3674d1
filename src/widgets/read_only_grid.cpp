/*
 * Builds a table view over the model that selects one whole row at a time, starts editing on no
 * trigger and hides the row-number header.
 */
#include "widgets/read_only_grid.h"

#include <QHeaderView>

QTableView *readOnlyGrid(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    return view;
}

/*
 * Drives a TableMove from a dialog. run() prepares the scratch tables and lists the source order's
 * lines; a double click chooses a line and fills in its full quantity. PŘESUN then moves that
 * quantity into the scratch table of moved parts, reloads both grids and shows the running total,
 * and HOTOVO commits everything through done(). PŘESUN and Ctrl+Enter are enabled only while a
 * line is chosen, and HOTOVO and F5 only after a first successful move. Each database step runs
 * through runGuarded(), whose false result keeps the dialog in its state from before.
 */
#include "tables/ui/move_dialog.h"

#include "sale/item_entry.h"
#include "store/db_session.h"
#include "text/text_utils.h"
#include "widgets/error_box.h"
#include "widgets/legend_button.h"
#include "widgets/read_only_grid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Quantities and money as the cashier reads them.
class MoveLinesModel : public QSqlQueryModel
{
public:
    using QSqlQueryModel::QSqlQueryModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Field names are lowercased, so the column names' case in the SQL does not matter.
        const QString field = record().fieldName(index.column()).toLower();
        const bool number = field == QLatin1String("mnoz") || field == QLatin1String("pcsd") ||
                            field == QLatin1String("cenar");
        if (role == Qt::TextAlignmentRole && number)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // Only the display text of `mnoz`, `pcsd` and `cenar` is reformatted; other roles and
        // columns come from the query unchanged.
        if (role != Qt::DisplayRole || !number)
            return QSqlQueryModel::data(index, role);
        const double value = QSqlQueryModel::data(index, role).toDouble();
        // `mnoz` is shown as a plain number, while the unit price and line total are shown as
        // money.
        return field == QLatin1String("mnoz") ? text::formatNumber(value)
                                              : text::formatAmount(value);
    }
};

QTableView *grid(QSqlQueryModel *model, const QString &name, QWidget *parent)
{
    QTableView *view = readOnlyGrid(model, name, parent);
    // Small enough that "Množství" fits its narrow column.
    QFont header = view->font();
    header.setBold(true);
    // Headers are 17 px bold while the cells are 27 px, on rows 36 px high.
    header.setPixelSize(17);
    QFont f = view->font();
    f.setPixelSize(27);
    view->setFont(f);
    view->horizontalHeader()->setFont(header);
    view->verticalHeader()->setDefaultSectionSize(36);
    return view;
}

// Shows only ZKRATKA, MNOZ, MJ, PCSD, CENAR, in this order, with their titles.
void showColumns(QTableView *view, QSqlQueryModel *model)
{
    struct Shown
    {
        const char *field;
        const char *title;
        int width;
    };
    static const Shown shown[] = {{"zkratka", "ZKRATKA", 330},
                                  {"mnoz", "Množství", 100},
                                  {"mj", "MJ", 45},
                                  {"pcsd", "Cena", 120},
                                  {"cenar", "Celkem", 140}};
    // Every column is hidden first, so any column the query adds beyond the five listed stays out
    // of sight.
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnHidden(c, true);
    int visual = 0;
    for (const Shown &s : shown) {
        const int c = model->record().indexOf(QLatin1String(s.field));
        // A field the query lacks is skipped without taking a position, so if `mj` were missing,
        // `pcsd` would take the third place.
        if (c < 0)
            continue;
        model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(s.title));
        view->setColumnHidden(c, false);
        view->setColumnWidth(c, s.width);
        // Moves the column from wherever it currently shows to the next free position, giving the
        // list's order whatever the query's column order.
        view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(c), visual++);
    }
}

} // namespace

MoveDialog::MoveDialog(DbSession &session, const QString &cisloPC, const QString &source,
                       const QString &target, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session), m_move(session, cisloPC, source, target),
      m_sourceModel(new MoveLinesModel(this)), m_movedModel(new MoveLinesModel(this)),
      m_quantity(new QLineEdit(this)),
      m_presun(new LegendButton(QStringLiteral("PŘESUN"), QStringLiteral("^Enter"), this)),
      m_hotovo(new LegendButton(QStringLiteral("HOTOVO"), QStringLiteral("F5"), this)),
      m_total(new QLabel(this)),
      m_ctrlEnter(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this)),
      m_f5(new QShortcut(QKeySequence(Qt::Key_F5), this)), m_cisloPC(cisloPC)
{
    setWindowTitle(QStringLiteral("Přesun části účtenky"));
    setFixedSize(1018, 679);
    m_source = grid(m_sourceModel, QStringLiteral("zdroj"), this);
    m_moved = grid(m_movedModel, QStringLiteral("presunuto"), this);
    m_source->setFixedHeight(300);
    m_quantity->setObjectName(QStringLiteral("mnozstvi"));
    m_quantity->setMaxLength(20);
    QFont big = font();
    big.setPixelSize(28);
    m_quantity->setFont(big);
    // Shows which way the move goes, for example "5 -> sk2".
    auto *direction = new QLabel(source + QStringLiteral(" -> ") + target, this);
    direction->setObjectName(QStringLiteral("smer"));
    QFont label = font();
    label.setPixelSize(24);
    direction->setFont(label);
    direction->setAlignment(Qt::AlignCenter);
    QFont total = font();
    total.setPixelSize(48);
    total.setBold(true);
    m_total->setObjectName(QStringLiteral("soucet"));
    m_total->setFont(total);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *back = new LegendButton(QStringLiteral("ZPĚT"), QStringLiteral("Esc"), this);
    for (LegendButton *b : {m_presun, m_hotovo, back}) {
        b->setMinimumHeight(64);
        b->setFont(label);
    }
    m_presun->setObjectName(QStringLiteral("presun"));
    m_hotovo->setObjectName(QStringLiteral("hotovo"));

    auto *left = new QVBoxLayout;
    left->addWidget(m_source);
    left->addWidget(m_moved, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Množství"), this));
    right->addWidget(m_quantity);
    right->addWidget(m_presun);
    right->addWidget(direction);
    right->addWidget(m_hotovo);
    right->addWidget(m_total);
    right->addStretch();
    right->addWidget(back);
    auto *panel = new QWidget(this);
    panel->setFixedWidth(230);
    panel->setLayout(right);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(left, 1);
    layout->addWidget(panel);

    connect(m_source, &QTableView::doubleClicked, this, &MoveDialog::chooseLine);
    connect(m_moved, &QTableView::doubleClicked, this, &MoveDialog::chooseLine);
    connect(m_presun, &QPushButton::clicked, this, &MoveDialog::Presun);
    connect(m_ctrlEnter, &QShortcut::activated, this, &MoveDialog::Presun);
    connect(m_hotovo, &QPushButton::clicked, this, &MoveDialog::Hotovo);
    connect(m_f5, &QShortcut::activated, this, &MoveDialog::Hotovo);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Nothing is chosen and nothing has been moved yet, so both actions and their shortcuts start
    // disabled.
    m_presun->setEnabled(false);
    m_ctrlEnter->setEnabled(false);
    m_hotovo->setEnabled(false);
    m_f5->setEnabled(false);
}

bool MoveDialog::run()
{
    // If the scratch tables or the first listing fail, the dialog is never shown and run() reports
    // false.
    if (!runGuarded(this, [this] {
            m_move.open();
            refresh();
        }))
        return false;
    // The moved total stays blank until the first successful move.
    m_total->clear();
    return exec() == QDialog::Accepted;
}

void MoveDialog::refresh()
{
    m_session.fillModel(*m_sourceModel, m_move.sourceLinesQuery());
    showColumns(m_source, m_sourceModel);
    // When the grid has rows but no current cell, the first row's ZKRATKA cell becomes current, so
    // chooseLine() has a line to take.
    if (m_sourceModel->rowCount() > 0 && !m_source->currentIndex().isValid())
        m_source->setCurrentIndex(
            m_sourceModel->index(0, m_sourceModel->record().indexOf(QStringLiteral("zkratka"))));
}

void MoveDialog::chooseLine()
{
    const QModelIndex current = m_source->currentIndex();
    // Refuses once done() has been tried, because the scratch tables are then prepared for the
    // orders and must not take further moves.
    if (!current.isValid() || !m_move.canMoveLines())
        return;
    const QSqlRecord line = m_sourceModel->record(current.row());
    m_chosenId2 = line.value(QStringLiteral("id2")).toInt();
    // The quantity starts at the whole line's quantity and is selected, so Ctrl+Enter moves all of
    // it and typing replaces it.
    m_quantity->setText(text::formatNumber(line.value(QStringLiteral("mnoz")).toDouble()));
    m_quantity->setFocus();
    m_quantity->selectAll();
    m_presun->setEnabled(true);
    m_ctrlEnter->setEnabled(true);
}

void MoveDialog::Presun()
{
    // Without a chosen line, the button and the shortcut do nothing.
    if (m_chosenId2 < 0)
        return;
    // Both are disabled before parsing, so one choice leads to at most one move. After an invalid
    // number the line stays chosen, but PŘESUN stays off until it is chosen again.
    m_ctrlEnter->setEnabled(false);
    m_presun->setEnabled(false);
    const std::optional<double> quantity = parseQuantity(m_quantity->text());
    if (!quantity) {
        showError(this, QStringLiteral("„%1“ není platné číslo.").arg(m_quantity->text()));
        activateWindow();
        m_quantity->setFocus();
        return;
    }
    // The choice is cleared before the move, so a failed move also needs a fresh double click.
    const int id2 = m_chosenId2;
    m_chosenId2 = -1;
    if (!runGuarded(this, [&] {
            m_move.moveLine(id2, *quantity);
            refresh();
            // The lower grid reads the scratch table of moved parts directly, ordered by `id`.
            m_session.fillModel(*m_movedModel, QStringLiteral("select * from tmp") + m_cisloPC +
                                                   QStringLiteral("uctx order by id"));
            showColumns(m_moved, m_movedModel);
            m_movedTotal = m_move.movedTotal();
        }))
        return;
    // Only a move that fully succeeded updates the total, clears the quantity and enables HOTOVO.
    m_total->setText(text::formatWholeAmount(m_movedTotal));
    m_quantity->clear();
    m_f5->setEnabled(true);
    m_hotovo->setEnabled(true);
}

void MoveDialog::Hotovo()
{
    if (runGuarded(this, [this] { m_move.done(); })) {
        accept();
        return;
    }
    // The orders are as before: HOTOVO again, or ZPĚT.
    m_chosenId2 = -1;
    m_presun->setEnabled(false);
    m_ctrlEnter->setEnabled(false);
}

double MoveDialog::sourceTotalAfterMove()
{
    // Meaningful only after a successful done().
    return m_move.sourceTotalAfterMove();
}

/*
 * Lists the branch's terminal notes in an upper grid and the lines of the selected note in a lower
 * one. Both grids use NotesModel, a query model that hides every column not in its list and gives
 * the listed ones a title, a width, an order and money or quantity formatting. Each showing runs
 * the refresh statement and then loads the notes, and moving to another note row reloads the lines
 * for that row's customer. Create and back only accept or reject, leaving the caller to read
 * currentCustomer(). Delete asks first, then deletes the current customer's note and reloads both
 * grids.
 */
#include "reports/ui/terminal_notes_window.h"

#include "reports/terminal_notes.h"
#include "store/db_session.h"
#include "text/text_utils.h"
#include "widgets/error_box.h"
#include "widgets/fonts.h"
#include "widgets/read_only_grid.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

namespace {

// field is matched against the query's field names without regard to case, width is in pixels, and
// Text shows the value unchanged.
struct Column
{
    const char *field;
    const char *title;
    int width;
    enum Format { Text, Money, Quantity } format = Text;
};

// A query model showing the listed columns only, with their titles and formats.
class NotesModel : public QSqlQueryModel
{
public:
    NotesModel(QList<Column> columns, QObject *parent)
        : QSqlQueryModel(parent), m_columns(std::move(columns))
    {}

    // Hides every column first and then shows only the listed ones, moving each to the next visual
    // position, so the grid follows the list's order, not the query's. A listed field the query
    // does not return is skipped and takes no position. It runs after every fill.
    void layOut(QTableView *view) const
    {
        for (int c = 0; c < columnCount(); ++c)
            view->setColumnHidden(c, true);
        int visual = 0;
        for (const Column &col : m_columns) {
            const int c = record().indexOf(QLatin1String(col.field));
            if (c < 0)
                continue;
            view->setColumnHidden(c, false);
            view->setColumnWidth(c, col.width);
            view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(c),
                                                  visual++);
        }
    }

    // Unlisted and Text columns pass through untouched. Money and Quantity columns are
    // right-aligned and their display text is formatted, while every other role still returns the
    // raw value.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Column *col = columnAt(index.column());
        if (!col || col->format == Column::Text)
            return QSqlQueryModel::data(index, role);
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return QSqlQueryModel::data(index, role);
        // Reads the raw value as a double, so an empty field shows as 0.
        const double value = QSqlQueryModel::data(index).toDouble();
        return col->format == Column::Money ? text::formatAmount(value) : text::formatNumber(value);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            if (const Column *col = columnAt(section))
                return QString::fromUtf8(col->title);
        return QSqlQueryModel::headerData(section, orientation, role);
    }

private:
    // Finds the Column whose field names this section, by a linear search of the list. Returns
    // null for columns outside the list. The pointer is into m_columns and stays valid while the
    // model lives.
    const Column *columnAt(int section) const
    {
        const QString name = record().fieldName(section);
        for (const Column &col : m_columns)
            if (name.compare(QLatin1String(col.field), Qt::CaseInsensitive) == 0)
                return &col;
        return nullptr;
    }

    QList<Column> m_columns;
};

// Rows are 12 pixels taller than the font: the notes at 22 px get 34-pixel rows, the lines at 15
// px get 27-pixel rows.
QTableView *grid(QAbstractItemModel *model, const QString &name, int fontPx, QWidget *parent)
{
    QTableView *view = readOnlyGrid(model, name, parent);
    QFont f = view->font();
    f.setPixelSize(fontPx);
    view->setFont(f);
    view->verticalHeader()->setDefaultSectionSize(fontPx + 12);
    return view;
}

// With autoDefault off, a focused button does not become the dialog's default, so Enter does not
// press it.
QPushButton *bigButton(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setFont(scaledFont(b->font(), 1.5, true));
    b->setMinimumSize(200, 90);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TerminalNotesWindow::TerminalNotesWindow(DbSession &session, const QString &stredisko,
                                         QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session), m_stredisko(stredisko),
      m_notesModel(new NotesModel({{"datum", "datum", 160},
                                   {"cas", "čas", 90},
                                   {"odberatel", "odběratel", 160},
                                   {"suma", "bez DPH", 200, Column::Money},
                                   {"sumasd", "celkem", 200, Column::Money}},
                                  this)),
      m_linesModel(new NotesModel({{"CAS", "čas", 60},
                                   {"JKPOV", "JKPOV", 120},
                                   {"NAZEV", "     název", 250},
                                   {"MNOZ", "množství", 80, Column::Quantity},
                                   {"MJ", "MJ", 30},
                                   {"PC", "PC", 90, Column::Money},
                                   {"DPH", "DPH", 25},
                                   {"PCSD", "PCSD", 80, Column::Money}},
                                  this)),
      m_notes(grid(m_notesModel, QStringLiteral("notes"), 22, this)),
      m_lines(grid(m_linesModel, QStringLiteral("noteLines"), 15, this))
{
    setWindowTitle(QStringLiteral("Seznam pro vytvoření účtenky"));
    resize(1100, 700);
    auto *create = bigButton(QStringLiteral("VYTVOŘIT\nÚČTENKU"), this);
    create->setObjectName(QStringLiteral("vytvorit"));
    auto *remove = bigButton(QStringLiteral("SMAZAT\nZÁZNAM"), this);
    remove->setObjectName(QStringLiteral("smazat"));
    auto *back = bigButton(QStringLiteral("ZPĚT"), this);
    back->setObjectName(QStringLiteral("zpet"));
    // Create only closes the dialog with accept; the caller then reads the chosen customer from
    // currentCustomer().
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    connect(remove, &QPushButton::clicked, this, &TerminalNotesWindow::deleteNote);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_notes, 0, 0);
    // The lines grid spans rows 1 to 3 beside the buttons. Rows 0 and 2 take the stretch, so
    // delete stays under create and back sits at the bottom.
    layout->addWidget(m_lines, 1, 0, 3, 1);
    layout->addWidget(create, 0, 1, Qt::AlignTop);
    layout->addWidget(remove, 1, 1, Qt::AlignTop);
    layout->addWidget(back, 3, 1, Qt::AlignBottom);
    layout->setRowStretch(0, 1);
    layout->setRowStretch(2, 1);
}

void TerminalNotesWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The refresh statement runs before the notes query on every showing, so reopening the window
    // lists the notes as they are now.
    runGuarded(this, [this] {
        m_session.exec(terminal::refreshStatement());
        openNotes();
    });
}

void TerminalNotesWindow::openNotes()
{
    m_session.fillModel(*m_notesModel, terminal::notesQuery(m_stredisko));
    static_cast<NotesModel *>(m_notesModel)->layOut(m_notes);
    connect(
        m_notes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] { runGuarded(this, [this] { showLines(); }); }, Qt::UniqueConnection);
    // The first note becomes current in its odberatel column, so currentCustomer() has a row. With
    // no notes nothing becomes current.
    if (m_notesModel->rowCount() > 0)
        m_notes->setCurrentIndex(
            m_notesModel->index(0, m_notesModel->record().indexOf(QStringLiteral("odberatel"))));
    // Called directly as well, so the lines follow even when the current row does not change, and
    // are cleared when there are no notes.
    showLines();
}

void TerminalNotesWindow::showLines()
{
    if (m_notesModel->rowCount() == 0) {
        m_linesModel->clear(); // no note, no lines
        return;
    }
    m_session.fillModel(*m_linesModel, terminal::linesQuery(m_stredisko, currentCustomer()));
    static_cast<NotesModel *>(m_linesModel)->layOut(m_lines);
}

// Reads the customer from the current row's record, whichever column the cursor is in.
QString TerminalNotesWindow::currentCustomer() const
{
    const QModelIndex current = m_notes->currentIndex();
    if (!current.isValid())
        return QString();
    return m_notesModel->record(current.row()).value(QStringLiteral("odberatel")).toString();
}

// Does nothing with no notes. Only the Smazat button goes on: Ne, or closing the box, leaves
// clickedButton() different from yes. The customer is read before the delete, and openNotes then
// reloads and puts the cursor on the first note.
void TerminalNotesWindow::deleteNote()
{
    if (m_notesModel->rowCount() == 0)
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Terminál"),
                    QStringLiteral("Opravdu smazat záznam?"), QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(QStringLiteral("Smazat"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Ne"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    const QString customer = currentCustomer();
    runGuarded(this, [&] {
        m_session.exec(terminal::deleteStatement(m_stredisko, customer));
        openNotes();
    });
}

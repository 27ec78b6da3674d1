/*
 * A product picker over the branch's active products. attach() builds the query once, loads every
 * row into a QSqlQueryModel and sets a ProductListModel in front of it to sort by name.
 * applyColumns() hides every column, then shows and orders the fields it knows. showList() runs
 * the dialog modally and returns m_tag, which Prevzit() sets to 1, and currentJkpov() then reads
 * the chosen code. The window's shortcuts are switched on in showEvent() and off after exec() and
 * while the search dialog runs, so Enter and F3 act only on the window in front.
 */
#include "reports/ui/product_list_window.h"

#include "reports/product_list_model.h"
#include "reports/ui/item_history_window.h"
#include "reports/ui/product_search_dialog.h"
#include "store/db_session.h"
#include "store/sql_text.h"
#include "widgets/error_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// An hourglass for the time of a scope.
struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // The destructor restores the cursor however the scope is left, including by an exception.
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The view shows m_shown, which wraps m_model. No rows exist until attach(), and clicking a header
// opens the search on that column.
ProductListWindow::ProductListWindow(QWidget *parent)
    : QDialog(parent), m_model(new QSqlQueryModel(this)), m_shown(new ProductListModel(this)),
      m_list(new QTableView(this)), m_showNc(new QCheckBox(QStringLiteral("zobrazit NC"), this))
{
    setWindowTitle(QStringLiteral("Zboží"));
    resize(640, 620);
    m_list->setObjectName(QStringLiteral("seznam"));
    m_shown->setSourceModel(m_model);
    m_list->setModel(m_shown);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTabKeyNavigation(false);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_showNc->setObjectName(QStringLiteral("zobrazitNC"));

    auto *take = new QPushButton(QStringLiteral("Převzít"), this);
    take->setObjectName(QStringLiteral("prevzit"));
    auto *back = new QPushButton(QStringLiteral("Zpět"), this);
    auto *history = new QPushButton(QStringLiteral("Historie"), this);
    history->setObjectName(QStringLiteral("historie"));
    auto *recompute = new QPushButton(QStringLiteral("Přepočítat\r\n stav"), this);
    recompute->setObjectName(QStringLiteral("prepocitat"));
    // With auto-default off, focusing a button never makes it the dialog's default for Enter.
    for (QPushButton *b : {take, back, history, recompute}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(48);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(take);
    buttons->addWidget(back);
    buttons->addWidget(m_showNc);
    buttons->addStretch();
    buttons->addWidget(history);
    buttons->addWidget(recompute);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(take, &QPushButton::clicked, this, &ProductListWindow::Prevzit);
    connect(m_list, &QTableView::doubleClicked, this, &ProductListWindow::Prevzit);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(history, &QPushButton::clicked, this, &ProductListWindow::openHistory);
    connect(recompute, &QPushButton::clicked, this, &ProductListWindow::recomputeStock);
    // Ticking or unticking "zobrazit NC" runs applyColumns() again, which shows or hides the pnc
    // column.
    connect(m_showNc, &QCheckBox::toggled, this, &ProductListWindow::applyColumns);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ProductListWindow::search);

    // Enter takes over, F3 searches the names; Esc is the dialog's own "Zpět".
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *key = new QShortcut(keys, this);
        connect(key, &QShortcut::activated, this, &ProductListWindow::Prevzit);
        // Collected so setKeysEnabled() can switch every shortcut on or off at once.
        m_keys << key;
    }
    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    // When the model has no nazev field, column() gives -1 and the search dialog falls back to its
    // first offered column.
    connect(f3, &QShortcut::activated, this, [this] { search(column("nazev")); });
    m_keys << f3;
}

void ProductListWindow::attach(DbSession &session, const QString &stredisko,
                               const LaunchSwitches &switches, const QString &templateFolder)
{
    m_session = &session;
    m_switches = switches;
    m_templateFolder = templateFolder;
    // The branch goes through sql::quote before joining the text. The query is kept in m_query so
    // recomputeStock() can run it again.
    m_query = QStringList{QStringLiteral("select * from seznam"),
                          QStringLiteral(" where STREDISKO=") + sql::quote(stredisko),
                          QStringLiteral(" and AKTIVNI=\"A\""), QStringLiteral(" order by nazev;")}
                  .join(QLatin1Char('\n'));
    session.fillModel(*m_model, m_query);
    // Every row is fetched before sorting, so the proxy's order and the search dialog's value
    // cache cover the whole list.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    m_shown->sortByField(QStringLiteral("nazev"));
    applyColumns();
    // The cursor starts on the first row's name cell. An empty list leaves no current index, and
    // currentJkpov() then returns an empty string.
    if (m_shown->rowCount() > 0)
        m_list->setCurrentIndex(m_shown->index(0, column("nazev")));
}

int ProductListWindow::column(const char *name) const
{
    // Looks a field up by name in the source model's record. It returns -1 when the field is
    // missing: applyColumns() skips such fields, other callers pass the -1 on.
    return m_model->record().indexOf(QLatin1String(name));
}

void ProductListWindow::applyColumns()
{
    struct Shown
    {
        const char *field;
        const char *caption;
        int width;
        Qt::Alignment align;
    };
    static const Shown shown[] = {
        {"jkpov", "JKP", 90, Qt::AlignLeft},       {"nazev", "Název", 250, Qt::AlignLeft},
        {"mj", "MJ", 25, Qt::AlignCenter},         {"pcsd", "Prodejní cena", 70, Qt::AlignRight},
        {"pnc", "Nákup.cena", 65, Qt::AlignRight}, {"stav", "Stav", 65, Qt::AlignRight},
    };
    QHeaderView *header = m_list->horizontalHeader();
    // Every column is hidden first, so fields not in the table above stay hidden. Fields the query
    // lacks are skipped and take no position.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_list->setColumnHidden(c, true);
    int visual = 0;
    for (const Shown &s : shown) {
        const int c = column(s.field);
        if (c < 0)
            continue;
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(s.caption));
        // Purchase price stays hidden unless "zobrazit NC" is ticked.
        const bool hiddenNc = qstrcmp(s.field, "pnc") == 0 && !m_showNc->isChecked();
        m_list->setColumnHidden(c, hiddenNc);
        // Never narrower than its caption.
        const int captionWidth =
            header->fontMetrics().horizontalAdvance(QString::fromUtf8(s.caption)) + 16;
        // E.g. "Prodejní cena" asks for 70; if its caption measures 80 pixels, 80 + 16 = 96 wins.
        m_list->setColumnWidth(c, std::max(s.width, captionWidth));
        // Each found field moves to the next visual slot, so JKP, Název, MJ and the prices read
        // left to right whatever order the query returns.
        header->moveSection(header->visualIndex(c), visual++);
    }
    // The name takes what the window has left: no empty band on the right.
    if (const int name = column("nazev"); name >= 0)
        header->setSectionResizeMode(name, QHeaderView::Stretch);
}

void ProductListWindow::setKeysEnabled(bool on)
{
    for (QShortcut *key : std::as_const(m_keys))
        key->setEnabled(on);
}

int ProductListWindow::showList(const QString &cisloPC, int tag)
{
    // exec() blocks until the dialog closes. The tag comes back as given unless Prevzit() ran and
    // set it to 1.
    m_cisloPC = cisloPC;
    m_tag = tag;
    exec();
    // The keys are switched off while the window is hidden and switched on again by the next
    // showEvent().
    setKeysEnabled(false);
    return m_tag;
}

void ProductListWindow::showEvent(QShowEvent *event)
{
    // Runs on every showing: the window sits at the primary screen's left edge, 100 pixels down,
    // the columns are applied again and the list gets focus.
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().left(), screen->geometry().top() + 100);
    setKeysEnabled(true);
    applyColumns();
    m_list->setFocus();
    // showList() stores the tag before exec(), so this check sees the caller's tag.
    if (m_tag == -1)
        recomputeStock();
}

QString ProductListWindow::currentJkpov() const
{
    const QModelIndex current = m_list->currentIndex();
    // Read through m_shown, so the code belongs to the row the cashier sees in sorted order.
    return current.isValid() ? m_shown->index(current.row(), column("jkpov")).data().toString()
                             : QString();
}

void ProductListWindow::Prevzit()
{
    // Called by the button, by a double-click and by Enter alike.
    m_tag = 1;
    accept();
}

void ProductListWindow::recomputeStock()
{
    // Does nothing before attach() has given a session.
    if (!m_session)
        return;
    BusyCursor busy;
    // Only the row number is kept and set again if still in range, so after the reload the cursor
    // may land on a different product.
    const int row = m_list->currentIndex().row();
    runGuarded(this, [&] {
        // The database procedure seznam_stav runs first, then the kept query runs again and
        // fetches every row.
        m_session->exec(QStringLiteral("call seznam_stav()"));
        m_session->fillModel(*m_model, m_query);
        while (m_model->canFetchMore())
            m_model->fetchMore();
    });
    // Runs even when the guarded reload failed.
    applyColumns();
    if (row >= 0 && row < m_shown->rowCount())
        m_list->setCurrentIndex(m_shown->index(row, column("nazev")));
}

void ProductListWindow::openHistory()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || !m_session)
        return;
    const auto value = [&](const char *name) {
        // Reads EditRole, not the display text m_shown gives the cashier.
        return m_shown->index(current.row(), column(name)).data(Qt::EditRole).toString();
    };
    ItemHistoryWindow history(*m_session, m_cisloPC, value("jkpov"), value("nazev"),
                              value("stredisko"), m_switches, m_templateFolder, this);
    // The history window lives on the stack and is shown only when load() succeeds.
    if (history.load())
        history.exec();
}

void ProductListWindow::search(int searchColumn)
{
    // Off so Enter and F3 go to the search dialog rather than this window.
    setKeysEnabled(false);
    {
        // The inner scope destroys the dialog before the keys come back on and focus returns to
        // the list.
        ProductSearchDialog dialog(m_list, searchColumn, this);
        dialog.exec();
    }
    setKeysEnabled(true);
    activateWindow();
    m_list->setFocus();
}

// The counter-sale screen's layout: lists, code field, quantity prompt, total,
// command buttons and their keys, column widths.

#include "sale/ui/counter_sale_window.h"

#include "sale/receipt_models.h"
#include "store/ui/replication_line_label.h"
#include "widgets/exit_line_edit.h"
#include "widgets/fonts.h"
#include "widgets/legend_button.h"
#include "widgets/read_only_grid.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Builds a section heading from the parent's font scaled by 1.4, in dark blue; the label is
// parented, so Qt deletes it with the window.
QLabel *spacedTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setFont(scaledFont(title->font(), 1.4, true));
    title->setStyleSheet(QStringLiteral("color: #00308f"));
    return title;
}

// Builds the small dark-red key legend that sits in a section's top-right corner; the hint becomes
// the tooltip, so an empty hint (as for F2) gives no tooltip.
QLabel *legend(const QString &text, const QString &hint, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #800000"));
    label->setToolTip(hint);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

// Wraps readOnlyGrid for both receipt lists; with Tab navigation off, Tab leaves the grid for the
// next widget instead of walking its cells.
QTableView *listView(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    QTableView *view = readOnlyGrid(model, name, parent);
    view->setTabKeyNavigation(false);
    view->horizontalHeader()->setHighlightSections(false);
    // Row height is the view's font height plus 10 px of padding.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 10);
    view->setAlternatingRowColors(true);
    view->setFont(scaledFont(view->font(), 1.2, false));
    return view;
}

} // namespace

// Creates every widget of the screen once, from the constructor and before createHotKeys; the
// member pointers kept here are what showReadyState, HotKey, adjustColumns and eventFilter later
// work on, so each must be set before those run. Which buttons exist depends on tableService() at
// this moment.
void CounterSaleWindow::buildLayout()
{
    // A banner while the till has no database.
    m_offline = new QWidget(this);
    // The banner's retry button reruns FormShow, the whole start, so a till that lost its database
    // can connect without restarting the program.
    auto *offlineLayout = new QHBoxLayout(m_offline);
    m_offlineText = new QLabel(QStringLiteral("Pokladna není připojena k databázi."), m_offline);
    m_offlineText->setObjectName(QStringLiteral("offlineText"));
    m_offlineText->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    auto *retry = new QPushButton(QStringLiteral("Připojit znovu"), m_offline);
    retry->setAutoDefault(false);
    connect(retry, &QPushButton::clicked, this, &CounterSaleWindow::FormShow);
    offlineLayout->addWidget(m_offlineText, 1);
    offlineLayout->addWidget(retry);

    // Left: today's receipts. Right: the receipt being built.
    m_today = listView(m_todayModel, QStringLiteral("todayReceipts"), this);
    m_lines = listView(m_linesModel, QStringLiteral("receiptLines"), this);
    // Only at the counter does a double-click delete a line, taking the same path as F8.
    if (!tableService()) {
        connect(m_lines, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
            // The clicked row is made current first, so the deletion acts on that row and not on
            // whatever was selected before.
            m_lines->setCurrentIndex(index);
            smazRadkuF8();
        });
    }

    auto *left = new QGridLayout;
    left->addWidget(spacedTitle(QStringLiteral("Ú Č T E N K Y"), this), 0, 0);
    const QString refundHint = QStringLiteral("^F5 - vytvoří storno účtenku, pak ^F6 - vratka");
    // The ^F4 legend appears only at the counter, matching createHotKeys, where the correction key
    // is bound only outside table service.
    left->addWidget(tableService()
                        ? legend(QStringLiteral("^F5"), refundHint, this)
                        : legend(QStringLiteral("^F4\n^F5"),
                                 QStringLiteral("^F4 - nabídne účtenku pro opravu\n") + refundHint,
                                 this),
                    0, 1);
    // The list spans both grid columns, under the title and the legend.
    left->addWidget(m_today, 1, 0, 1, 2);
    auto *right = new QGridLayout;
    right->addWidget(spacedTitle(QStringLiteral("Ú Č T E N K A"), this), 0, 0);
    right->addWidget(
        legend(QStringLiteral("F8, ^F8"),
               QStringLiteral("F8   - smaže vybranou řádku\n^F8 - smaže všechny řádky "), this),
        0, 1);
    right->addWidget(m_lines, 1, 0, 1, 2);
    // Stretch 3 to 7: today's receipts get 30 % of the width, the open receipt 70 %.
    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 3);
    lists->addLayout(right, 7);

    // The lower panel.
    const QFont big = scaledFont(font(), 2.0, true);
    const QFont buttonFont = scaledFont(font(), 1.3, true);
    m_code = new ExitLineEdit(this);
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setMaxLength(20);
    m_code->setFont(big);
    m_code->setMinimumWidth(260);
    // Queued: the entry runs once the focus has moved on, and may then move it itself.
    connect(m_code, &ExitLineEdit::exited, this, &CounterSaleWindow::Edit1Exit,
            Qt::QueuedConnection);
    auto *codeBox = new QGridLayout;
    codeBox->addWidget(m_code, 0, 0);
    // The F2 legend shares the field's grid cell and is aligned top-right, so it sits over the
    // field's corner instead of taking space beside it.
    codeBox->addWidget(legend(QStringLiteral("F2"), QString(), this), 0, 0,
                       Qt::AlignRight | Qt::AlignTop);

    m_keypad = new QPushButton(QStringLiteral("Klv"), this);
    m_keypad->setObjectName(QStringLiteral("klv"));
    connect(m_keypad, &QPushButton::clicked, this, &CounterSaleWindow::KlvClick);
    m_pay = new LegendButton(QStringLiteral("PLATBA"), QStringLiteral("F5"), this);
    m_pay->setObjectName(QStringLiteral("platba"));
    connect(m_pay, &QPushButton::clicked, this, &CounterSaleWindow::Button5Click);
    // F4 changes the price at the counter and the table in table service, where
    // the price change has a button of its own without a key.
    auto *button4 =
        tableService() ? new LegendButton(QStringLiteral("STOLY"), QStringLiteral("F4"), this)
                       : new LegendButton(QStringLiteral("ZMĚNA CENY"), QStringLiteral("F4"), this);
    button4->setObjectName(tableService() ? QStringLiteral("stoly") : QStringLiteral("zmenaCeny"));
    connect(button4, &QPushButton::clicked, this, &CounterSaleWindow::Button4Click);
    // Stays null at the counter; every later use (the layout and m_commands) first checks for
    // table service or for null.
    LegendButton *priceChange = nullptr;
    if (tableService()) {
        priceChange = new LegendButton(QStringLiteral("ZMĚNA\nCENY"), QString(), this);
        priceChange->setObjectName(QStringLiteral("zmenaCeny"));
        connect(priceChange, &QPushButton::clicked, this, &CounterSaleWindow::changeLinePrice);
    }
    auto *refund = new LegendButton(QStringLiteral("VRATKA"), QStringLiteral("^F6"), this);
    refund->setObjectName(QStringLiteral("vratka"));
    connect(refund, &QPushButton::clicked, this, &CounterSaleWindow::Button66Click);
    auto *productList = new LegendButton(QStringLiteral("SEZNAM"), QStringLiteral("F3"), this);
    productList->setObjectName(QStringLiteral("seznam"));
    connect(productList, &QPushButton::clicked, this, &CounterSaleWindow::Button3Click);
    auto *terminal = new LegendButton(
        tableService() ? QStringLiteral("PŘESUN") : QStringLiteral("TERMINÁL"), QString(), this);
    terminal->setObjectName(tableService() ? QStringLiteral("presun") : QStringLiteral("terminal"));
    connect(terminal, &QPushButton::clicked, this, &CounterSaleWindow::Button11Click);
    m_print = new LegendButton(QStringLiteral("TISK"), QStringLiteral("F9"), this);
    m_print->setObjectName(QStringLiteral("tisk"));
    connect(m_print, &QPushButton::clicked, this, &CounterSaleWindow::Button9Click);
    auto *takings = new LegendButton(QStringLiteral("TRŽBY"), QStringLiteral("F10"), this);
    takings->setObjectName(QStringLiteral("trzby"));
    connect(takings, &QPushButton::clicked, this, &CounterSaleWindow::Button10Click);
    // The daily close: at the counter only, where the drawer is counted; the
    // order tickets at the tables only.
    LegendButton *dayClose = nullptr;
    LegendButton *tickets = nullptr;
    LegendButton *bill = nullptr;
    if (tableService()) {
        tickets = new LegendButton(QStringLiteral("BON"), QStringLiteral("F7"), this);
        tickets->setObjectName(QStringLiteral("bon"));
        connect(tickets, &QPushButton::clicked, this, &CounterSaleWindow::sendTicketsClick);
        bill = new LegendButton(QStringLiteral("ÚČET"), QStringLiteral("F12"), this);
        bill->setObjectName(QStringLiteral("ucet"));
        connect(bill, &QPushButton::clicked, this, &CounterSaleWindow::billClick);
    } else {
        dayClose = new LegendButton(QStringLiteral("UZÁVĚRKA"), QStringLiteral("F11"), this);
        dayClose->setObjectName(QStringLiteral("uzaverka"));
        connect(dayClose, &QPushButton::clicked, this, &CounterSaleWindow::dayCloseClick);
    }
    // These commands arrive with the commands, printing, reports and terminal work.
    m_commands = {m_pay, m_print, button4, refund, m_keypad, productList, takings};
    // m_commands is the set that showReadyState enables and disables together, so each button that
    // must follow the database state has to be added here.
    if (dayClose)
        m_commands << dayClose;
    if (tickets)
        m_commands << tickets << bill;
    // In table service the terminal button is the move button and follows the ready state like the
    // rest; at the counter it is kept apart in m_terminal so showReadyState can also require a
    // terminal in the configuration.
    if (tableService())
        m_commands << terminal << priceChange;
    else
        m_terminal = terminal; // on only when the shop uses terminals
    // Styles m_commands plus the terminal button, named explicitly because at the counter it is
    // not in the list. The cast holds because each entry was created as a QPushButton or
    // LegendButton.
    for (QWidget *command : std::as_const(m_commands) + QList<QWidget *>{terminal}) {
        auto *b = static_cast<QPushButton *>(command);
        b->setFont(buttonFont);
        b->setMinimumHeight(56);
        b->setAutoDefault(false);
    }
    // The keypad button is capped at 70 px, so the stretch factors share the rest of the upper
    // row.
    m_keypad->setMaximumWidth(70);

    m_promptName = new QLabel(this);
    m_promptName->setObjectName(QStringLiteral("promptName"));
    m_promptName->setFont(scaledFont(font(), 1.3, true));
    m_promptPrice = new QLabel(this);
    m_promptPrice->setObjectName(QStringLiteral("promptPrice"));
    m_promptPrice->setFont(scaledFont(font(), 1.3, true));
    m_promptStock = new QLabel(this);
    m_promptStock->setObjectName(QStringLiteral("promptStock"));
    m_promptStock->setFont(scaledFont(font(), 1.3, false));
    m_quantityCaption = new QLabel(QStringLiteral("Množství"), this);
    m_quantityCaption->setFont(scaledFont(font(), 1.3, true));
    m_quantity = new ExitLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    m_quantity->setMaxLength(20);
    m_quantity->setFont(big);
    m_quantity->setMaximumWidth(200);
    connect(m_quantity, &ExitLineEdit::exited, this, &CounterSaleWindow::Edit2Exit,
            Qt::QueuedConnection);
    m_unit = new QLabel(this);
    m_unit->setObjectName(QStringLiteral("unitLabel"));
    m_unit->setFont(scaledFont(font(), 1.3, true));
    // With the size retained, the prompt row keeps its height while these are hidden, so the panel
    // and the lists above it do not jump each time the prompt appears or disappears.
    for (QWidget *w :
         {static_cast<QWidget *>(m_promptName), static_cast<QWidget *>(m_promptPrice),
          static_cast<QWidget *>(m_promptStock), static_cast<QWidget *>(m_quantityCaption),
          static_cast<QWidget *>(m_quantity), static_cast<QWidget *>(m_unit)}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
    }

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    m_total->setFont(scaledFont(font(), 3.2, true));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The window filters the total's events; eventFilter turns a double-click on it into the day's
    // takings, at the counter only.
    m_total->installEventFilter(this);
    m_total->setToolTip(QStringLiteral("Dvojklik: tržba dne a pokladna"));
    m_total->setStyleSheet(
        QStringLiteral("color: #00308f; background: #fffbe6; border: 1px solid #c8b560;"
                       "padding: 2px 12px"));

    auto *upper = new QHBoxLayout;
    upper->addLayout(codeBox, 3);
    upper->addWidget(m_keypad);
    // Shown with staff sign-in: who works at the till; pressed, another person signs in.
    m_personButton = new LegendButton(QStringLiteral("OBSLUHA"), QStringLiteral("^F2"), this);
    m_personButton->setObjectName(QStringLiteral("obsluha"));
    m_personButton->setFont(scaledFont(font(), 1.1, true));
    m_personButton->setMinimumHeight(56);
    m_personButton->setAutoDefault(false);
    // Hidden until startStaffSignIn shows it, which happens only when staff sign-in is configured.
    m_personButton->hide();
    connect(m_personButton, &QPushButton::clicked, this, &CounterSaleWindow::changePerson);
    upper->addWidget(m_personButton, 1);
    if (tableService()) {
        // The order being worked on, in big letters beside the code field.
        m_tableLabel = new QLabel(this);
        m_tableLabel->setObjectName(QStringLiteral("LabelStul"));
        // A fixed 48 px size rather than a scale of the window font, so the order name stays large
        // whatever the base font is.
        QFont tableFont = font();
        tableFont.setPixelSize(48);
        tableFont.setBold(true);
        m_tableLabel->setFont(tableFont);
        m_tableLabel->setStyleSheet(QStringLiteral("color: #006400"));
        m_tableLabel->setMinimumWidth(200);
        m_tableLabel->setAlignment(Qt::AlignCenter);
        upper->addWidget(m_tableLabel, 2);
    }
    // In table service the order label gets stretch 2 like the three command buttons, next to the
    // code field's 3.
    upper->addWidget(m_pay, 2);
    upper->addWidget(button4, 2);
    upper->addWidget(refund, 2);
    auto *prompt = new QHBoxLayout;
    prompt->addWidget(m_promptName, 4);
    prompt->addWidget(m_promptPrice, 2);
    prompt->addWidget(m_promptStock, 2);
    prompt->addWidget(m_quantityCaption);
    prompt->addWidget(m_quantity, 1);
    prompt->addWidget(m_unit);
    auto *lower = new QHBoxLayout;
    lower->addWidget(m_total, 4);
    lower->addWidget(productList, 2);
    lower->addWidget(terminal, 2);
    // Optional buttons go in only when they were created, so the counter and table-service rows
    // differ just by these.
    if (priceChange)
        lower->addWidget(priceChange, 2);
    lower->addWidget(m_print, 1);
    lower->addWidget(takings, 1);
    if (dayClose)
        lower->addWidget(dayClose, 1);
    if (tickets) {
        lower->addWidget(tickets, 1);
        lower->addWidget(bill, 1);
    }

    auto *panel = new QFrame(this);
    m_lowerPanel = panel;
    panel->setFrameShape(QFrame::StyledPanel);
    auto *panelLayout = new QVBoxLayout(panel);
    // The states of what leaves the till: registrations, and a branch's line.
    m_eetStatus = new EetStatusButton(panel);
    // The status button opens its records only through this guard: open() runs when ask grants the
    // takings-reports permission and not at all when it is refused.
    m_eetStatus->setRecordsGuard([this](const std::function<void()> &open) {
        // Kept while the records are open.
        if (const staff::Gate::Permit permit = ask(staff::Action::TakingsReports))
            open();
    });
    m_centreLine = new ReplicationLineLabel(panel);
    auto *states = new QHBoxLayout;
    states->addWidget(m_eetStatus, 1);
    states->addWidget(m_centreLine, 1);
    panelLayout->addLayout(states);
    panelLayout->addLayout(upper);
    panelLayout->addLayout(prompt);
    panelLayout->addLayout(lower);

    // Banner on top, then the lists with stretch 1 taking all spare height, then the lower panel
    // at its natural height.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_offline);
    layout->addLayout(lists, 1);
    layout->addWidget(panel);

    // Tab order is code field, then quantity, then keypad.
    setTabOrder(m_code, m_quantity);
    setTabOrder(m_quantity, m_keypad);
    // The quantity prompt starts hidden, its space kept by the retained size policy set above.
    hidePrompt();
}

// Every shortcut is application-wide, so it fires from any window of the program, and starts
// disabled; FormShow switches them on with HotKey(true) only once the start has succeeded.
void CounterSaleWindow::createHotKeys()
{
    auto key = [this](const QKeySequence &sequence, auto slot) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, slot);
        return shortcut;
    };
    m_hotKeys = {
        key(QKeySequence(Qt::Key_F2), &CounterSaleWindow::focusCodeField),
        key(QKeySequence(Qt::Key_F3), &CounterSaleWindow::Button3Click),
        key(QKeySequence(Qt::Key_F10), &CounterSaleWindow::Button10Click),
        key(QKeySequence(Qt::Key_F4), &CounterSaleWindow::Button4Click),
        key(QKeySequence(Qt::Key_F5), &CounterSaleWindow::Button5Click),
        key(QKeySequence(Qt::Key_F8), &CounterSaleWindow::deleteLineKey),
        key(QKeySequence(Qt::Key_F9), &CounterSaleWindow::Button9Click),
        key(QKeySequence(Qt::CTRL | Qt::Key_F5), &CounterSaleWindow::copyKey),
        key(QKeySequence(Qt::CTRL | Qt::Key_F6), &CounterSaleWindow::Button66Click),
        key(QKeySequence(Qt::CTRL | Qt::Key_F8), &CounterSaleWindow::deleteAllLines),
        key(QKeySequence(Qt::CTRL | Qt::Key_F9), &CounterSaleWindow::openDrawerWithoutSale),
    };
    // Table service adds the ticket and bill keys and returns early, so the counter-only keys are
    // never created there and m_belowStockKey stays null.
    if (tableService()) {
        m_hotKeys << key(QKeySequence(Qt::Key_F7), &CounterSaleWindow::sendTicketsClick)
                  << key(QKeySequence(Qt::Key_F12), &CounterSaleWindow::billClick);
        return;
    }
    // The counter's own keys: correction and the one-shot sale below stock.
    m_hotKeys << key(QKeySequence(Qt::CTRL | Qt::Key_F4), &CounterSaleWindow::correctionKey)
              << key(QKeySequence(Qt::Key_F11), &CounterSaleWindow::dayCloseClick);
    // Kept out of m_hotKeys because HotKey enables it only when the configuration sets
    // nepovolitDoMinusu.
    m_belowStockKey =
        key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10), &CounterSaleWindow::allowBelowStock);
}

// The name column's width follows the viewport width, so each resize recomputes the columns.
void CounterSaleWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adjustColumns();
}

// Id2 is always hidden; with no columns yet (the model cleared or not loaded) there is nothing to
// size. The name column takes the width left after the fixed ones, never below 120 px: at the
// counter with the code shown and a 1000 px viewport it gets 1000 − 460 = 540 px, and at 500 px
// the floor gives 120.
void CounterSaleWindow::adjustColumns()
{
    m_lines->hideColumn(ReceiptLinesModel::Id2);
    if (m_linesModel->columnCount() == 0)
        return;
    const int width = m_lines->viewport()->width();
    // In table service the code column is always hidden and the fixed columns are narrower, so the
    // name gets width − 375: 625 px at 1000.
    if (tableService()) {
        m_lines->hideColumn(ReceiptLinesModel::Jkpov);
        m_lines->setColumnWidth(ReceiptLinesModel::Nazev, std::max(120, width - 375));
        m_lines->setColumnWidth(ReceiptLinesModel::Pcsd, 110);
        m_lines->setColumnWidth(ReceiptLinesModel::Mnoz, 75);
        m_lines->setColumnWidth(ReceiptLinesModel::Mj, 40);
        m_lines->horizontalHeader()->setStretchLastSection(true);
        return;
    }
    // The setting is read from the ini file on every call, so a change takes effect at the next
    // resize or ready-state refresh.
    const bool showCode = Config::load(m_iniPath).zobrazitJKPOV;
    m_lines->setColumnHidden(ReceiptLinesModel::Jkpov, !showCode);
    m_lines->setColumnWidth(ReceiptLinesModel::Jkpov, 85);
    m_lines->setColumnWidth(ReceiptLinesModel::Nazev,
                            std::max(120, width - (showCode ? 460 : 375)));
    m_lines->setColumnWidth(ReceiptLinesModel::Pcsd, 105);
    m_lines->setColumnWidth(ReceiptLinesModel::Mnoz, 105);
    m_lines->setColumnWidth(ReceiptLinesModel::Mj, 45);
    m_lines->horizontalHeader()->setStretchLastSection(true);
}

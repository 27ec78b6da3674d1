/*
 * Runs the day close: refresh reads the close figures and the takings of the close's receipts,
 * filling a three-column grid and a chart. The cashier types the counted cash or gives counts per
 * denomination; showDifference compares that with the expected cash. "Tisk X" prints an interim
 * from re-read figures and saves nothing; "Uzávěrka Z" checks the count, an optional permit and a
 * confirmation, then ::closeDay saves and prints. m_figures is shared by all these steps. The
 * constructor doesn't call refresh, so the grid stays empty and the expected cash at its default
 * until a caller does.
 */
#include "reports/ui/day_close_dialog.h"

#include "print/cups_print.h"
#include "print/report.h"
#include "print/ui/report_output.h"
#include "reports/takings_chart.h"
#include "reports/ui/audit_window.h"
#include "reports/ui/takings_chart_view.h"
#include "text/text_utils.h"
#include "widgets/error_box.h"
#include "widgets/read_only_grid.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// Also used by AuditWindow to reprint. With the designer switch the template opens in the designer
// and counts as done; otherwise an empty error string from printReportJob means printed.
bool printClose(const CloseFigures &figures, const QString &templateFolder,
                const LaunchSwitches &switches, QWidget *parent)
{
    Report report;
    setCloseReport(report, figures, templateFolder);
    if (switches.designer) {
        designReport(report, parent);
        return true;
    }
    QString error;
    // A failed prepare keeps the report's own error, and the print job isn't tried.
    if (!report.prepare())
        error = report.error();
    else if ((error = printReportJob(report)).isEmpty())
        return true;
    // A positive number means a saved close, which can be reprinted from the overview; otherwise
    // it was an interim X.
    showError(parent, figures.number > 0
                          ? QStringLiteral("Uzávěrka č. %1 je uložena, ale nevytiskla se: %2\n"
                                           "Vytisknout ji lze znovu v přehledu.")
                                .arg(figures.number)
                                .arg(error)
                          : QStringLiteral("Průběžná tržba se nevytiskla: %1").arg(error));
    return false;
}

DayCloseDialog::DayCloseDialog(DbSession &session, const Config &config, const QString &cisloPC,
                               const QString &stredisko, const QString &templateFolder,
                               const LaunchSwitches &switches, QWidget *parent)
    : QDialog(parent), m_session(session), m_config(config), m_cisloPC(cisloPC),
      m_stredisko(stredisko), m_templateFolder(templateFolder), m_switches(switches),
      m_lines(new QStandardItemModel(0, 3, this)), m_counted(new QLineEdit(this)),
      m_left(new QLineEdit(this)), m_difference(new QLabel(this)),
      m_chart(new TakingsChartView(this))
{
    setWindowTitle(QStringLiteral("Uzávěrka dne"));
    m_lines->setHorizontalHeaderLabels(
        {QStringLiteral("Položka"), QStringLiteral("Počet"), QStringLiteral("Částka")});
    QTableView *grid = readOnlyGrid(m_lines, QStringLiteral("udaje"), this);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setMinimumWidth(420);

    auto *cash = new QGroupBox(QStringLiteral("Hotovost v pokladně"), this);
    auto *cashLayout = new QVBoxLayout(cash);
    auto *countedForm = new QFormLayout;
    m_counted->setObjectName(QStringLiteral("spocitano"));
    QFont big = m_counted->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_counted->setFont(big);
    countedForm->addRow(QStringLiteral("Spočítáno Kč"), m_counted);
    m_left->setObjectName(QStringLiteral("zustava"));
    m_left->setToolTip(QStringLiteral("Hotovost, která zůstane v pokladně na další den; "
                                      "s ní počítá příští uzávěrka"));
    countedForm->addRow(QStringLiteral("Zůstává v pokladně Kč"), m_left);
    cashLayout->addLayout(countedForm);
    connect(m_counted, &QLineEdit::textChanged, this, &DayCloseDialog::showDifference);
    auto *piecesBox = new QGroupBox(QStringLiteral("nebo podle platidel (kusy)"), cash);
    auto *pieces = new QGridLayout(piecesBox);
    const QList<int> values = denominationValues();
    // Six denominations per column pair: i = 7 goes to row 1, label in column 2 and spin box in
    // column 3.
    for (int i = 0; i < values.size(); ++i) {
        auto *spin = new QSpinBox(piecesBox);
        spin->setObjectName(QStringLiteral("ks%1").arg(values.at(i)));
        spin->setRange(0, 99999);
        // Keyed by face value, which closeDay and piecesChanged read back.
        m_pieces.insert(values.at(i), spin);
        const int row = i % 6, column = (i / 6) * 2;
        pieces->addWidget(new QLabel(QStringLiteral("%1 Kč").arg(values.at(i)), piecesBox), row,
                          column, Qt::AlignRight);
        pieces->addWidget(spin, row, column + 1);
        connect(spin, &QSpinBox::valueChanged, this, &DayCloseDialog::piecesChanged);
    }
    cashLayout->addWidget(piecesBox);
    m_difference->setObjectName(QStringLiteral("rozdil"));
    m_difference->setFont(big);
    cashLayout->addWidget(m_difference);
    cashLayout->addStretch();

    auto *printX = new QPushButton(QStringLiteral("Tisk X"), this);
    printX->setObjectName(QStringLiteral("tiskX"));
    printX->setToolTip(QStringLiteral("Průběžná tržba: vytiskne se, nic se neuloží"));
    auto *closeZ = new QPushButton(QStringLiteral("Uzávěrka Z"), this);
    closeZ->setObjectName(QStringLiteral("uzaverkaZ"));
    closeZ->setToolTip(QStringLiteral("Uzavře den: uloží a vytiskne uzávěrku"));
    auto *trail = new QPushButton(QStringLiteral("Přehled"), this);
    trail->setObjectName(QStringLiteral("prehled"));
    auto *back = new QPushButton(QStringLiteral("Zpět"), this);
    for (QPushButton *b : {printX, closeZ, trail, back}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(40);
    }
    connect(printX, &QPushButton::clicked, this, &DayCloseDialog::printInterim);
    connect(closeZ, &QPushButton::clicked, this, &DayCloseDialog::closeClicked);
    connect(trail, &QPushButton::clicked, this, &DayCloseDialog::showTrail);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    // Beside the lines: the cash, and the close's takings at a glance.
    auto *right = new QVBoxLayout;
    right->addWidget(cash);
    right->addWidget(m_chart, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(grid, 3);
    top->addLayout(right, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(printX);
    buttons->addWidget(closeZ);
    buttons->addWidget(trail);
    buttons->addStretch();
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    // From the keyboard: the counted cash, what stays, then the close itself.
    m_counted->setFocus();
    // Tab from the field for the cash left goes straight to "Uzávěrka Z".
    setTabOrder(m_left, closeZ);
    resize(1100, 760);
}

bool DayCloseDialog::refresh()
{
    if (!runGuarded(this, [&] {
            m_figures = readCloseFigures(m_session, m_config, m_cisloPC, m_stredisko);
        }))
        return false;
    TakingsChart chart;
    // With no receipts the chart isn't read and an empty one is shown.
    if (m_figures.receipts > 0 && !runGuarded(this, [&] {
            chart = readTakingsChart(m_session, m_stredisko, m_figures.firstReceipt,
                                     m_figures.lastReceipt);
        }))
        return false;
    m_chart->setTakings(chart);
    // The rows are rebuilt from scratch on every refresh.
    m_lines->removeRows(0, m_lines->rowCount());
    for (const QSqlRecord &r : closeLines(m_figures)) {
        QList<QStandardItem *> row;
        const QString heading = r.value(QStringLiteral("nadpis")).toString();
        if (!heading.isEmpty()) {
            auto *item = new QStandardItem(heading);
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            // Two empty cells keep a heading row as wide as the data rows.
            row << item << new QStandardItem << new QStandardItem;
        } else {
            const QVariant amount = r.value(QStringLiteral("castka"));
            // Only a double is formatted; any other type leaves the cell blank.
            auto *amountItem = new QStandardItem(amount.typeId() == QMetaType::Double
                                                     ? text::formatAmount(amount.toDouble())
                                                     : QString());
            amountItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            auto *countItem = new QStandardItem(r.value(QStringLiteral("pocet")).toString());
            countItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row << new QStandardItem(r.value(QStringLiteral("popis")).toString()) << countItem
                << amountItem;
        }
        m_lines->appendRow(row);
    }
    // By default the drawer keeps what the previous close left in it.
    if (m_left->text().isEmpty())
        m_left->setText(text::formatAmount(m_figures.openingCash));
    showDifference();
    return true;
}

std::optional<double> DayCloseDialog::counted() const
{
    return amountIn(m_counted);
}

// Spaces are removed and a comma read as the decimal point: "1 234,50" gives 1234.5. Unparsable or
// negative text gives no value.
std::optional<double> DayCloseDialog::amountIn(const QLineEdit *field)
{
    bool ok = false;
    const double value = QString(field->text().trimmed())
                             .remove(QLatin1Char(' '))
                             .replace(QLatin1Char(','), QLatin1Char('.'))
                             .toDouble(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

void DayCloseDialog::piecesChanged()
{
    QMap<int, int> pieces;
    for (auto it = m_pieces.cbegin(); it != m_pieces.cend(); ++it)
        if (it.value()->value() > 0)
            pieces.insert(it.key(), it.value()->value());
    // Counted by pieces, the sum is the count; without pieces the cashier types it.
    m_counted->setReadOnly(!pieces.isEmpty());
    if (!pieces.isEmpty())
        m_counted->setText(QString::number(denominationsTotal(pieces), 'f', 0));
}

// The difference is counted minus expected: 5000 counted against 5200 expected shows -200. Without
// a valid count only the expected cash is shown.
void DayCloseDialog::showDifference()
{
    const std::optional<double> cash = counted();
    m_difference->setText(
        cash ? QStringLiteral("Očekáváno %1, rozdíl %2")
                   .arg(text::formatAmount(m_figures.cashExpected()),
                        text::formatAmount(*cash - m_figures.cashExpected()))
             : QStringLiteral("Očekáváno %1").arg(text::formatAmount(m_figures.cashExpected())));
}

void DayCloseDialog::printInterim()
{
    // Reads the figures again first, so the interim covers the receipts up to now; nothing is
    // saved.
    if (refresh())
        printClose(m_figures, m_templateFolder, m_switches, this);
}

void DayCloseDialog::closeClicked()
{
    if (!counted()) {
        showError(this, QStringLiteral("Zadejte spočítanou hotovost."));
        m_counted->setFocus();
        return;
    }
    // m_mayClose is optional; when unset no permit is asked for.
    const staff::Gate::Permit permit = m_mayClose ? m_mayClose() : staff::Gate::Permit{};
    if (m_mayClose && !permit)
        return;
    QMessageBox ask(
        QMessageBox::Question, QStringLiteral("Prodej"),
        QStringLiteral("Uzavřít den střediska %1? Uzávěrku nelze vrátit.").arg(m_stredisko),
        QMessageBox::NoButton, this);
    QPushButton *yes = ask.addButton(QStringLiteral("Uzavřít"), QMessageBox::AcceptRole);
    ask.addButton(QStringLiteral("Zpět"), QMessageBox::RejectRole);
    ask.exec();
    // Only the "Uzavřít" button closes the day; closing the box any other way leaves it open.
    if (ask.clickedButton() == yes)
        closeDay();
}

bool DayCloseDialog::closeDay()
{
    // Checks the count again, so closeDay doesn't depend on closeClicked having run.
    const std::optional<double> cash = counted();
    if (!cash) {
        showError(this, QStringLiteral("Zadejte spočítanou hotovost."));
        return false;
    }
    const std::optional<double> left = amountIn(m_left);
    // The cash left can't exceed the count: 3500 left out of 3000 counted is refused.
    if (!left || *left > *cash) {
        showError(this, QStringLiteral("Zadejte, kolik ze spočítané hotovosti zůstává v "
                                       "pokladně (nejvýše spočítanou částku)."));
        m_left->setFocus();
        return false;
    }
    // Empty when the cash was typed rather than counted by pieces.
    QMap<int, int> pieces;
    for (auto it = m_pieces.cbegin(); it != m_pieces.cend(); ++it)
        if (it.value()->value() > 0)
            pieces.insert(it.key(), it.value()->value());
    // The leading :: calls the free function that saves the close; its figures replace m_figures
    // and are what gets printed.
    if (!runGuarded(this, [&] {
            m_figures =
                ::closeDay(m_session, m_config, m_cisloPC, m_stredisko, *cash, *left, pieces);
        }))
        return false;
    // The dialog is accepted even if printing fails, since the close is already saved and
    // printClose reports the failure itself.
    if (!m_switches.noPrint)
        printClose(m_figures, m_templateFolder, m_switches, this);
    accept();
    return true;
}

void DayCloseDialog::showTrail()
{
    const staff::Gate::Permit permit = m_mayShowTrail ? m_mayShowTrail() : staff::Gate::Permit{};
    if (m_mayShowTrail && !permit)
        return;
    // Staff sign-in from the configuration decides whether the overview offers the person filter.
    AuditWindow trail(m_session, m_stredisko, m_templateFolder, m_switches, m_config.staffSignIn,
                      this);
    trail.exec();
}

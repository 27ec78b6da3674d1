// Figures of the till's window on a loaded database: start-up to ready, opening
// the product list, a search keystroke in it, changing the person at the till
// (staff sign-in), and the peak memory of the process.
// Runs on any Qt platform; scripts/bench.sh runs it offscreen. Asserts nothing.
//
//   prodej-bench-screen --port 3327 --label large [--repeat 5]

#include "bench_table.h"
#include "print/ui/report_preview.h"
#include "reports/sales_reports.h"
#include "reports/ui/product_list_window.h"
#include "reports/ui/product_search_dialog.h"
#include "reports/ui/sales_report_window.h"
#include "sale/ui/counter_sale_window.h"
#include "sale/ui/payment_dialog.h"
#include "staff/staff_admin.h"
#include "staff/staff_directory.h"
#include "staff/ui/sign_in_dialog.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "store/db_session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::msSince;
using bench::row;
using bench::Settings;

// The program's window with what main() gives it, on a prodej.ini of its own.
struct Till
{
    Station station;
    PaymentDialog platit;
    ProductListWindow nabcen;
    std::unique_ptr<CounterSaleWindow> screen;

    // Milliseconds from creating the window until the cashier can scan.
    double start(const QString &ini)
    {
        QElapsedTimer t;
        t.start();
        screen =
            std::make_unique<CounterSaleWindow>(ini, station, platit, nabcen, LaunchSwitches{});
        screen->show();
        while (!(screen->isReady() && screen->hotKeysOn()) && t.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return msSince(t);
    }

    ~Till()
    {
        if (screen)
            screen->close(); // drops the work receipt, as the program ends
    }
};

QString writeIni(const QTemporaryDir &dir, const Settings &s, const QString &more = {})
{
    const QString path = dir.filePath(QStringLiteral("prodej.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("[LogON]\nIP=127.0.0.1\nSQLport=%1\nUser=kasa\nPassword=kasa\n"
                           "CisloPC=S1\nStredisko=777\ntestovatVerzi=N\nPanel=0\n%2")
                .arg(s.port)
                .arg(more)
                .toUtf8());
    return path;
}

// Answers the sign-in window as a person does: a name from the list, the PIN and
// Enter; the clock starts at the Enter.
void answerSignIn(QTimer &poll, QElapsedTimer &fromEnter, const QString &name, const QString &pin)
{
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &fromEnter, name, pin] {
        auto *dialog = qobject_cast<SignInDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        auto *names = dialog->findChild<QListWidget *>(QStringLiteral("staffNames"));
        names->setCurrentItem(names->findItems(name, Qt::MatchStartsWith).value(0));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("pin"));
        field->setText(pin);
        fromEnter.start();
        QTest::keyClick(field, Qt::Key_Return);
    });
    poll.start(2);
}

// Changing the person at the till: from the Enter after the PIN (Argon2id's
// interactive limits) until the sale screen takes the next scan; and an approval.
void staffChange(const Settings &s)
{
    const QTemporaryDir dir; // its own prodej.ini: the other figures run without staff
    DbSession db;
    db.open({QStringLiteral("127.0.0.1"), s.port, QStringLiteral("kasa"), QStringLiteral("kasa")});
    staff::ensureDefaultRoles(db);
    const QList<staff::StaffMember> staffNow = staff::allStaff(db);
    const auto has = [&](const QString &name) {
        return std::any_of(staffNow.begin(), staffNow.end(),
                           [&](const staff::StaffMember &m) { return m.name == name; });
    };
    const audit::Source till{QStringLiteral("S1"), QStringLiteral("777")};
    if (!has(QStringLiteral("Bench Vedoucí")) && staff::needsFirstAdministrator(db)) {
        audit::Source admin = till;
        admin.obsluha = staff::savePerson(
            db, till, {0, QStringLiteral("Bench Vedoucí"), QStringLiteral("Vedoucí")},
            QStringLiteral("2468"));
        staff::savePerson(db, admin,
                          {0, QStringLiteral("Bench Pokladní"), QStringLiteral("Pokladní")},
                          QStringLiteral("1357"));
    }
    if (!has(QStringLiteral("Bench Vedoucí")) && staff::needsFirstAdministrator(db)) {
        std::fprintf(stderr, "prodej-bench-screen: no bench staff\n");
        return;
    }
    const QString ini = writeIni(dir, s, QStringLiteral("[Obsluha]\nZapnuto=A\nNecinnost=0\n"));
    QTimer poll;
    QElapsedTimer fromEnter;
    answerSignIn(poll, fromEnter, QStringLiteral("Bench Vedoucí"), QStringLiteral("2468"));
    Till t;
    t.start(ini);
    std::vector<double> change;
    for (int i = 0; i < s.repeat; ++i) {
        const bool cashier = i % 2 == 0;
        answerSignIn(poll, fromEnter,
                     cashier ? QStringLiteral("Bench Pokladní") : QStringLiteral("Bench Vedoucí"),
                     cashier ? QStringLiteral("1357") : QStringLiteral("2468"));
        t.screen->changePerson();
        while (!t.screen->hotKeysOn())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        change.push_back(msSince(fromEnter));
    }
    row(s, QStringLiteral("changing person: PIN Enter to ready screen"), change);

    // An action beyond the cashier's role (deleting all lines, Ctrl+F8), approved by
    // the manager: from the manager's Enter until the lines are gone and the screen
    // takes the next scan. The PIN's check, the approval's record, the action.
    const QString code =
        db.scalar(QStringLiteral("SELECT jkpov FROM seznam WHERE stredisko = '777' AND aktivni "
                                 "= 'A' ORDER BY jkpov LIMIT 1"))
            .toString();
    answerSignIn(poll, fromEnter, QStringLiteral("Bench Pokladní"), QStringLiteral("1357"));
    t.screen->changePerson();
    auto *codeField = t.screen->findChild<QLineEdit *>(QStringLiteral("codeField"));
    std::vector<double> approved;
    for (int i = 0; i < s.repeat && !code.isEmpty(); ++i) {
        t.screen->sale().enterCode(QStringLiteral("1°°") + code);
        // The key goes to the active window, as the keyboard's does.
        t.screen->activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (!t.screen->isActiveWindow() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        answerSignIn(poll, fromEnter, QStringLiteral("Bench Vedoucí"), QStringLiteral("2468"));
        QTest::keyClick(codeField, Qt::Key_F8, Qt::ControlModifier);
        while ((t.screen->sale().total() != 0 || !t.screen->hotKeysOn()) &&
               waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.screen->sale().total() != 0) {
            std::fprintf(stderr, "prodej-bench-screen: the approved deletion did not happen\n");
            break;
        }
        approved.push_back(msSince(fromEnter));
    }
    row(s, QStringLiteral("approval: approver's PIN Enter to action done"), approved);
}

void run(const Settings &s, const QString &ini)
{
    std::vector<double> startUp;
    for (int i = 0; i < s.repeat; ++i) {
        Till till;
        startUp.push_back(till.start(ini));
    }
    row(s, QStringLiteral("start-up to ready (list of the branch loaded)"), startUp);

    Till till;
    till.start(ini);
    ProductListWindow &list = till.nabcen;
    std::vector<double> open;
    for (int i = 0; i < s.repeat; ++i) {
        QElapsedTimer t;
        // The first pass of the dialog's own event loop: shown, laid out, painted.
        QTimer::singleShot(0, &list, [&] {
            list.grab(); // painted once
            open.push_back(msSince(t));
            list.reject();
        });
        t.start();
        list.showList(QStringLiteral("S1"), 0);
    }
    auto *grid = list.findChild<QTableView *>(QStringLiteral("seznam"));
    row(s, QStringLiteral("opening the product list"), open,
        QStringLiteral("%1 products").arg(grid->model()->rowCount()));

    // Typing a name into "Hledat" over the names column: the first letter matches
    // most of the list, the following ones narrow it.
    const int names = grid->currentIndex().column(); // the list starts on the names
    std::vector<double> first, next;
    QElapsedTimer opening;
    opening.start();
    ProductSearchDialog search(grid, names, &list);
    const double openSearch = msSince(opening);
    auto *text = search.findChild<QLineEdit *>(QStringLiteral("coHledat"));
    auto *values = search.findChild<QListWidget *>(QStringLiteral("hodnoty"));
    search.show();
    int matches = 0;
    for (int i = 0; i < s.repeat; ++i) {
        text->clear();
        const QString word = QStringLiteral("kniha");
        for (int c = 0; c < word.size(); ++c) {
            QElapsedTimer t;
            t.start();
            QTest::keyClicks(text, word.mid(c, 1));
            QApplication::processEvents();
            (c == 0 ? first : next).push_back(msSince(t));
        }
        matches = values->count();
    }
    row(s, QStringLiteral("product search: opening (all names listed)"), {openSearch});
    row(s, QStringLiteral("product search: first letter typed"), first);
    row(s, QStringLiteral("product search: each further letter"), next,
        QStringLiteral("\"kniha\": %1 names").arg(matches));

    std::printf("%-8s %-52s %10.1f MB\n", qPrintable(s.label),
                "peak memory, product list and search open", bench::peakMegabytes());
}

// The takings report window as the owner uses it: a year of branch 777, "Tisk",
// until the first page stands in the preview, until every page is laid out, and
// the laid-out pages saved as PDF from the preview.
void reportPreview(const Settings &s, Till &till, int kind)
{
    SalesReportWindow reports(till.screen->session(), QStringLiteral("S1"), QStringLiteral("777"),
                              LaunchSwitches{}, QDir(QStringLiteral("fr3")).absolutePath(),
                              till.screen.get());
    reports.findChild<QDateEdit *>(QStringLiteral("odData"))
        ->setDate(QDate::currentDate().addYears(-1));
    reports.findChildren<QRadioButton *>().at(kind)->setChecked(true);
    QTemporaryDir dir;
    QElapsedTimer t, saving;
    double firstPage = 0, allPages = 0, pdf = 0;
    int pages = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        if (firstPage == 0 && preview->currentPage() == 1)
            firstPage = msSince(t);
        if (!preview->complete())
            return;
        poll.stop();
        allPages = msSince(t);
        pages = preview->pageCount();
        saving.start();
        QObject::connect(preview, &ReportPreview::outputDone, preview, [&, preview] {
            pdf = msSince(saving);
            preview->reject();
        });
        preview->savePdf(dir.filePath(QStringLiteral("report.pdf")));
    });
    poll.start(5);
    t.start();
    reports.Button1Click();
    const QString name =
        QStringLiteral("report %1 \"%2\", 777 a year: ").arg(kind).arg(salesReportKinds().at(kind));
    row(s, name + QStringLiteral("Tisk to the first page"), {firstPage});
    row(s, name + QStringLiteral("Tisk to all pages laid out"), {allPages},
        QStringLiteral("%1 pages").arg(pages));
    row(s, name + QStringLiteral("pages saved as PDF"), {pdf});
    std::printf("%-8s %-52s %10.1f MB\n", qPrintable(s.label), "peak memory, reports previewed",
                bench::peakMegabytes());
    std::fflush(stdout);
}

// The chart beside the takings window: from the first date set a year back to
// the year's chart standing (its "by day" tab there), each time in a new window.
void takingsChart(const Settings &s, Till &till)
{
    std::vector<double> ms;
    for (int i = 0; i < s.repeat; ++i) {
        SalesReportWindow reports(till.screen->session(), QStringLiteral("S1"),
                                  QStringLiteral("777"), LaunchSwitches{},
                                  QDir(QStringLiteral("fr3")).absolutePath(), till.screen.get());
        reports.show();
        auto *tabs = reports.findChild<QTabWidget *>(QStringLiteral("grafTrzeb"));
        const auto drawn = [tabs] {
            for (int t = 0; t < tabs->count(); ++t)
                if (tabs->tabText(t) == QStringLiteral("Podle dnů"))
                    return true;
            return false;
        };
        QTest::qWait(500); // today's chart first
        QElapsedTimer t;
        t.start();
        reports.findChild<QDateEdit *>(QStringLiteral("odData"))
            ->setDate(QDate::currentDate().addYears(-1));
        if (!QTest::qWaitFor(drawn, 120000)) {
            std::fprintf(stderr, "the chart was not drawn in 120 s (%d tabs)\n",
                         int(tabs->count()));
            break;
        }
        ms.push_back(msSince(t));
    }
    row(s, QStringLiteral("takings chart, 777 a year: date set to the chart"), ms,
        QStringLiteral("incl. the 300 ms wait for typing to stop"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("reports"),
                      QStringLiteral("Takings report kinds to preview, e.g. 0,7,3."),
                      QStringLiteral("list")});
    const Settings s = bench::parseSettings(parser, app, 5, 1);
    QTemporaryDir dir;
    const QString ini = writeIni(dir, s);
    if (ini.isEmpty()) {
        std::fprintf(stderr, "prodej-bench-screen: cannot write %s\n", qPrintable(dir.path()));
        return 1;
    }
    run(s, ini);
    staffChange(s);
    if (!parser.value(QStringLiteral("reports")).isEmpty()) {
        Till till;
        till.start(ini);
        takingsChart(s, till);
        for (const QString &kind : parser.value(QStringLiteral("reports")).split(QLatin1Char(',')))
            reportPreview(s, till, kind.toInt());
    }
    return 0;
}

#include "reports/ui/product_list_window.h"
#include "sale/ui/counter_sale_window.h"
#include "sale/ui/payment_dialog.h"
#include "startup/config.h"
#include "startup/single_instance.h"
#include "startup/station.h"
#include "tables/ui/table_sale_window.h"
#include "text/text_utils.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <memory>

namespace {

void bringForward(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("prodej"));
    // Dates, calendars and number fields of Qt's own widgets in Czech, whatever
    // the machine's regional settings (amounts follow one rule of their own).
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));

    const LaunchSwitches switches = LaunchSwitches::parse(QApplication::arguments().mid(1));
    const QString iniPath = text::executableFolder() + configFileName();

    // The mode comes from the working folder's prodej.ini, everything else from
    // the file beside the program.
    Station station;
    // The payment dialog and the product list live for the run.
    PaymentDialog platit;
    ProductListWindow nabcen;
    std::unique_ptr<QWidget> mainWindow;
    if (readTableServiceMode(QDir::currentPath()))
        mainWindow = std::make_unique<TableSaleWindow>(iniPath, station, platit, nabcen, switches);
    else
        mainWindow =
            std::make_unique<CounterSaleWindow>(iniPath, station, platit, nabcen, switches);

    // Before any database work: a second copy only brings the first one forward.
    SingleInstance instance(SingleInstance::keyForExecutable(QApplication::applicationFilePath()));
    if (!instance.claim())
        return 0;
    QObject::connect(&instance, &SingleInstance::activationRequested, mainWindow.get(),
                     [&mainWindow] { bringForward(mainWindow.get()); });
    station.reload(Config::load(iniPath));
    station.ico.clear();

    mainWindow->show();
    return QApplication::exec();
}

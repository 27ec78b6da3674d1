// Sends the waiting registrations of payments, as a till's sender does, from the
// command line: for a technician ("send what waits, now"), and for a machine that
// keeps sending while no till runs.
//
//   prodej-eet [--jednou] [--drzeni S] [--prvni-pauza MS] [PRODEJ.INI]
//
// Reads [LogON] (the database) and [EET] of the file (default: prodej.ini beside
// the program). --jednou ends once nothing is due (a temporary failure included);
// otherwise it keeps sending until stopped. Exit 2: the settings cannot be used.
#include "fiscal/eet_sender.h"
#include "fiscal/eet_signer.h"
#include "startup/config.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption once(QStringLiteral("jednou"),
                                  QStringLiteral("skončit, až nic nečeká na odeslání"));
    const QCommandLineOption lease(QStringLiteral("drzeni"),
                                   QStringLiteral("jak dlouho drží odesílaný záznam (s)"),
                                   QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption pause(QStringLiteral("prvni-pauza"),
                                   QStringLiteral("první pauza po dočasné chybě (ms)"),
                                   QStringLiteral("ms"), QStringLiteral("5000"));
    parser.addOptions({once, lease, pause});
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("prodej.ini"), QStringLiteral("nastavení"));
    parser.process(app);
    const QString ini =
        parser.positionalArguments().value(0, text::executableFolder() + configFileName());

    const Config config = Config::load(ini);
    if (!config.eet.enabled) {
        std::fprintf(stderr, "prodej-eet: v %s není evidence tržeb zapnuta ([EET] Zapnuto=A).\n",
                     qPrintable(ini));
        return 2;
    }
    if (!config.eet.problems.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(config.eet.problems.join(QLatin1Char('\n'))));
        return 2;
    }
    if (const QString refusal = config.eet.sendingBlockedReason(); !refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        return 2;
    }
    std::shared_ptr<const EetSigner> signer;
    try {
        signer = EetSigner::load(config.eet.certificate, config.eet.password);
    } catch (const UserError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    EetSenderOptions options;
    options.leaseSeconds = parser.value(lease).toInt();
    options.firstPauseMs = parser.value(pause).toInt();
    EetSender sender(config.eet, signer, config.connection(), options);
    if (parser.isSet(once))
        QObject::connect(&sender, &EetSender::idle, &app, &QCoreApplication::quit);
    sender.start();
    return QCoreApplication::exec();
}

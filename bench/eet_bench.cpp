// Figures of the registration of payments against the stand-in service: a commit
// with registration on against off, commit to POK on the receipt, the sender's
// payments per second, the peak memory. Prints one table; asserts nothing.
//
//   prodej-bench-eet --port 3327 --label small --service eet_service --certs DIR
//
// The stand-in checks every message as the tests' one does except the signature
// (the tests verify it with the xmlsec1 command, two processes per message, which
// would be the figure instead of the till).

#include "../tests/support/eet_answer.h"
#include "bench_table.h"

#include "fiscal/eet_answer.h"
#include "fiscal/eet_outbox.h"
#include "fiscal/eet_sender.h"
#include "fiscal/eet_signer.h"
#include "sale/counter_sale.h"
#include "startup/station.h"
#include "store/sql_text.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using bench::configFor;
using bench::row;
using bench::Settings;

QStringList eans(DbSession &db, int n)
{
    QStringList out;
    QSqlQuery q = db.query(QStringLiteral("select ean from seznam where stredisko='777' and "
                                          "ean<>'' and aktivni='A' order by jkpov limit ") +
                           QString::number(n));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

EetSettings registration(const QString &certs, int port)
{
    EetSettings e;
    e.enabled = true;
    e.eic = QStringLiteral("CZ00000019");
    e.idJednotky = QStringLiteral("777");
    e.certificate = certs + QStringLiteral("/taxpayer.p12");
    e.password = QStringLiteral("Heslo123");
    e.url = QUrl(QStringLiteral("https://localhost:%1/eet/services/EETServiceSOAP/v4").arg(port));
    e.caFile = certs + QStringLiteral("/ca.pem");
    e.answerAuthority = certs + QStringLiteral("/fsca.pem"); // answers verified, as in a shop
    return e;
}

// A till of branch 777 paying 10-line receipts.
struct Till
{
    Station station;
    DbSession db;
    CounterSale sale{station, db};
    QStringList codes;

    Till(const Settings &s, const QString &pc, const EetSettings &eet, bool sender)
    {
        Config c = configFor(s, pc, QStringLiteral("777"));
        c.eet = eet;
        c.eet.idPokl = pc;
        sale.setRegistrationSender(sender ? std::optional<EetSenderOptions>(EetSenderOptions{})
                                          : std::nullopt);
        sale.start(c);
        codes = eans(db, 10);
    }
    ~Till() { sale.close(); }
    // Milliseconds of the commit (and, with `waitForPok`, until its POK is read);
    // negative when the POK did not come.
    double pay(bool waitForPok)
    {
        for (const QString &code : codes)
            sale.enterCode(QStringLiteral("1°°") + code);
        sale.receipt().paid = 100000;
        QElapsedTimer t;
        t.start();
        const qint64 number = sale.UlozUcte();
        if (waitForPok && sale.registrationForPrint(number, true).pok.isEmpty())
            return -1;
        return bench::msSince(t);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("service"), QStringLiteral("The stand-in service."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("certs"), QStringLiteral("Certificates (eet_certs.sh)."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("payments"), QStringLiteral("Payments for the throughput."),
                      QStringLiteral("n"), QStringLiteral("1000")});
    const Settings s = bench::parseSettings(parser, app, 51, 5);
    const QString certs = parser.value(QStringLiteral("certs"));

    QTemporaryDir dir;
    QProcess service;
    service.start(parser.value(QStringLiteral("service")),
                  {QStringLiteral("--cert"), certs + QStringLiteral("/server.pem"),
                   QStringLiteral("--key"), certs + QStringLiteral("/server.key"),
                   QStringLiteral("--ca"), certs + QStringLiteral("/ca.pem"),
                   QStringLiteral("--log"), dir.filePath(QStringLiteral("log")),
                   QStringLiteral("--mode-file"), dir.filePath(QStringLiteral("mode")),
                   QStringLiteral("--no-signature-check"), QStringLiteral("--sign-key"),
                   certs + QStringLiteral("/fs.key"), QStringLiteral("--sign-cert"),
                   certs + QStringLiteral("/fs.pem")});
    if (!service.waitForReadyRead(10000)) {
        std::fprintf(stderr, "prodej-bench-eet: the service did not start\n");
        return 1;
    }
    const int port = service.readLine().trimmed().mid(5).toInt();
    const EetSettings eet = registration(certs, port);

    {
        // Turn about, so that the server's and the machine's drift meets both alike.
        Till plain(s, QStringLiteral("B0"), EetSettings{}, false);
        Till registering(s, QStringLiteral("B1"), eet, false);
        std::vector<double> off, on;
        for (int r = 0; r < s.repeat; ++r) {
            off.push_back(plain.pay(false));
            on.push_back(registering.pay(false));
        }
        row(s, QStringLiteral("commit of a 10-line receipt, registration off"), off);
        row(s, QStringLiteral("commit of a 10-line receipt, registration on"), on,
            QStringLiteral("%1 % of off")
                .arg(100.0 * bench::median(on) / bench::median(off), 0, 'f', 0));
    }
    {
        Till till(s, QStringLiteral("B2"), eet, true);
        std::vector<double> ms;
        int missing = 0;
        for (int r = 0; r < s.repeat; ++r) {
            const double t = till.pay(true);
            missing += t < 0;
            if (t >= 0)
                ms.push_back(t);
        }
        row(s, QStringLiteral("commit to POK read for the receipt"), ms,
            QStringLiteral("%1 without POK").arg(missing));
    }

    {
        // What the till spends on each confirmation: read once, its signature checked.
        const QByteArray answer =
            signedAnswer("<eet:Hlavicka uuid_zpravy=\"u\" dat_prij=\"2027-03-04T18:25:21+01:00\"/>"
                         "<eet:Potvrzeni pok=\"987a6be5-6af5-44f3-b4fc-987654321000-02\"/>",
                         certs + QStringLiteral("/fs.key"), certs + QStringLiteral("/fs.pem"));
        std::vector<double> ms;
        for (int r = 0; r < s.repeat; ++r) {
            QElapsedTimer t;
            t.start();
            if (!eet::readAnswer(answer, eet.answerTrust()).signatureHolds) {
                std::fprintf(stderr, "prodej-bench-eet: the answer's signature did not hold\n");
                return 1;
            }
            ms.push_back(bench::msSince(t));
        }
        row(s, QStringLiteral("a confirmation read, its signature checked"), ms);
    }

    // The sender's pace over a backlog (the stand-in signs each answer with the
    // xmlsec1 command, a process of its own: that is most of the pace) (the records of the commits
    // above first).
    DbSession db;
    db.open(configFor(s, QStringLiteral("C0"), QStringLiteral("777")).connection());
    const int payments = parser.value(QStringLiteral("payments")).toInt();
    db.exec(QStringLiteral("INSERT INTO eet_trzby (stredisko, cislopc, cisuctenky, eic_popl, "
                           "id_jednotky, id_pokl, porad_cis, dat_trzby, celk_trzba) SELECT '777', "
                           "'C0', 9000000000 + seq, 'CZ00000019', '777', 'C0', 9000000000 + seq, "
                           "'2027-01-09T10:00:00+01:00', seq + 0.5 FROM seq_1_to_%1")
                .arg(payments));
    const auto waiting = [&db] {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM eet_trzby WHERE stav = 'C'")).toInt();
    };
    const int backlog = waiting();
    auto signer = std::shared_ptr<const EetSigner>(EetSigner::load(eet.certificate, eet.password));
    EetSender sender(eet, signer, db.settings().value(), EetSenderOptions{});
    QEventLoop loop;
    QObject::connect(&sender, &EetSender::idle, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    sender.start();
    loop.exec();
    const double seconds = t.nsecsElapsed() / 1e9;
    const int left = waiting();
    std::printf("%-8s %-52s %10.0f /s   (%d sent in %.1f s, %d left)\n", qPrintable(s.label),
                "sender: payments registered per second", (backlog - left) / seconds,
                backlog - left, seconds, left);
    std::printf("%-8s %-52s %10.1f MB\n", qPrintable(s.label), "peak memory of the process",
                bench::peakMegabytes());
    sender.stop();
    service.kill();
    service.waitForFinished();
    return 0;
}

/*
 * Runs the service executable named by PRODEJ_EET_SERVICE as a child process of the test, with TLS
 * and signing certificates from eetCertificates and with its log and mode file in a temporary
 * folder. start reads the first output line, "PORT n", and keeps n. The constructor starts the
 * service, so after stop a later start asks for the same port. setMode rewrites the mode file the
 * process was given, and requests parses the tab-separated log. settings and tillSettings describe
 * the same service, one for the till's code and one for its settings file.
 */
#pragma once

#include "fiscal/eet_settings.h"
#include "support/eet_certs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The stand-in registration service (tests/eet_service) as a process of the test:
// stopped and started again on its port, its mode changed, its log read.
class EetTestService
{
public:
    // One log line, with fields in the order requests reads them from columns 1 to 6.
    struct Request
    {
        QString uuid;
        bool first = true;
        bool verification = false;
        QString identity;
        QString verdict;
        // True only when the sixth column reads SOUBEZNE.
        bool concurrent = false;
    };

    // tlsName picks the pair the service presents: "server" gives server.pem and server.key in the
    // certificate folder.
    explicit EetTestService(const QString &tlsName = QStringLiteral("server"),
                            bool checkSignature = true)
        : m_certs(eetCertificates()), m_tlsName(tlsName), m_checkSignature(checkSignature)
    {
        start();
    }
    ~EetTestService() { stop(); }

    void start()
    {
        QStringList args{QStringLiteral("--cert"),
                         m_certs + QLatin1Char('/') + m_tlsName + QStringLiteral(".pem"),
                         QStringLiteral("--key"),
                         m_certs + QLatin1Char('/') + m_tlsName + QStringLiteral(".key"),
                         QStringLiteral("--ca"),
                         m_certs + QStringLiteral("/ca.pem"),
                         QStringLiteral("--log"),
                         m_dir.filePath(QStringLiteral("log")),
                         QStringLiteral("--mode-file"),
                         m_dir.filePath(QStringLiteral("mode")),
                         QStringLiteral("--port"),
                         QString::number(m_port),
                         QStringLiteral("--sign-key"),
                         m_certs + QStringLiteral("/fs.key"),
                         QStringLiteral("--sign-cert"),
                         m_certs + QStringLiteral("/fs.pem")};
        // The flag is passed only when checkSignature is false.
        if (!m_checkSignature)
            args << QStringLiteral("--no-signature-check");
        m_process.start(QStringLiteral(PRODEJ_EET_SERVICE), args);
        // Waits up to 10 s for output; a failed check returns from start and leaves m_port as it
        // was.
        QVERIFY(m_process.waitForReadyRead(10000));
        const QByteArray line = m_process.readLine().trimmed();
        QVERIFY2(line.startsWith("PORT "), line.constData());
        // On the first start m_port is 0 and the line names the port the service took, for example
        // "PORT 43211" gives 43211; later starts pass it back, so url stays valid.
        m_port = line.mid(5).toInt();
    }
    void stop()
    {
        // Returns at once when the service is not running, so the destructor does nothing after an
        // explicit stop.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }
    void setMode(const QString &mode)
    {
        QFile file(m_dir.filePath(QStringLiteral("mode")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncated and ended with a newline, so the file holds only the latest mode as one line.
        file.write(mode.toUtf8() + '\n');
    }
    QUrl url() const
    {
        return QUrl(
            QStringLiteral("https://localhost:%1/eet/services/EETServiceSOAP/v4").arg(m_port));
    }
    QList<Request> requests() const
    {
        QList<Request> out;
        QFile file(m_dir.filePath(QStringLiteral("log")));
        // A log that cannot be opened gives an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return out;
        while (!file.atEnd()) {
            const QStringList f =
                QString::fromUtf8(file.readLine()).chopped(1).split(QLatin1Char('\t'));
            // Lines with fewer than seven fields are skipped; column 0 is never read.
            if (f.size() < 7)
                continue;
            // A flag is true only for the exact text "true"; any other text gives false.
            out.append({f[1], f[2] == QLatin1String("true"), f[3] == QLatin1String("true"), f[4],
                        f[5], f[6] == QLatin1String("SOUBEZNE")});
        }
        return out;
    }
    // Registration on, to this service, with the test taxpayer's certificate.
    EetSettings settings() const
    {
        EetSettings s;
        s.enabled = true;
        s.eic = QStringLiteral("CZ00000019");
        s.idJednotky = QStringLiteral("777");
        s.idPokl = QStringLiteral("01");
        s.stredisko = QStringLiteral("777");
        s.cisloPC = QStringLiteral("01");
        s.certificate = m_certs + QStringLiteral("/taxpayer.p12");
        s.password = kTaxpayerPassword;
        s.url = url();
        s.caFile = m_certs + QStringLiteral("/ca.pem");
        s.answerAuthority = m_certs + QStringLiteral("/fsca.pem"); // it issued fs.pem
        // Must match CekaniNaOdpoved=2 in tillSettings.
        s.replySeconds = 2;
        return s;
    }
    QString certificates() const { return m_certs; }
    // The till's settings file section for this service ([EET], playground).
    QString tillSettings() const
    {
        const EetSettings s = settings();
        // Only EIC, the certificate, the password, the address, CA and CertifikatFS come from
        // settings(); IdJednotky and the wait times are literals, so a change must be made in both
        // places.
        return QStringLiteral("[EET]\nZapnuto=A\nEIC=%1\nIdJednotky=777\nCertifikat=%2\n"
                              "Heslo=%3\nAdresa=%4\nCA=%5\nCekaniNaOdpoved=2\nCekaniNaPOK=1\n"
                              "Prostredi=playground\nCertifikatFS=%6\n")
            .arg(s.eic, s.certificate, s.password, s.url.toString(), s.caFile, s.answerAuthority);
    }

private:
    QString m_certs;
    QString m_tlsName;
    bool m_checkSignature;
    QTemporaryDir m_dir;
    QProcess m_process;
    // 0 until the first start reads the service's port.
    int m_port = 0;
};

/*
 * Checks the message helpers and the signer on their own. amountText turns hundredths into
 * two-decimal text, timeText renders an instant as Czech local time with its offset, and
 * problems() rejects payment or header fields that break their masks. The signing tests load
 * PKCS#12 files from eetCertificates(), build an envelope with envelopeTemplate(), sign it and
 * pass the bytes to the external xmlsec1 command, so a pass means a second implementation agrees
 * with the signature. certificateFaults expects EetSigner::load to throw a UserError whose message
 * names both the fault and the file.
 */
#include "fiscal/eet_message.h"
#include "fiscal/eet_signer.h"
#include "support/eet_certs.h"
#include "text/user_error.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

class TestEetMessage : public QObject
{
    Q_OBJECT

private:
    // A valid payment in Payment's field order. amounts and masks overwrite one field of it, so
    // any problem reported can only come from that field.
    static eet::Payment payment()
    {
        return {QStringLiteral("CZ00000019"),
                QStringLiteral("243"),
                QStringLiteral("24/A-6/Brno_2"),
                QStringLiteral("#135433c/11/2027"),
                QStringLiteral("2027-01-09T16:45:36+01:00"),
                QStringLiteral("3264.50")};
    }
    // The signature as another implementation (the xmlsec1 command) sees it.
    static bool verifies(const QByteArray &message, const QString &certPem)
    {
        // close() flushes before the process starts, so xmlsec1 reads the whole message. The
        // directory and its file are removed when dir leaves scope at return.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("m.xml")));
        file.open(QIODevice::WriteOnly);
        file.write(message);
        file.close();
        QProcess p;
        // --id-attr:Id with the SOAP envelope namespace and Body tells xmlsec1 that Body's Id
        // attribute is an XML ID. Without it, a reference to the body by its id could not be
        // resolved.
        p.start(QStringLiteral("xmlsec1"),
                {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-pem"), certPem,
                 QStringLiteral("--id-attr:Id"),
                 QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/:Body"),
                 file.fileName()});
        p.waitForFinished();
        // Only a normal exit with code 0 counts as verified. A crash or any nonzero exit, such as
        // a key mismatch, gives false.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    void amounts_data()
    {
        QTest::addColumn<qint64>("hundredths");
        QTest::addColumn<QString>("text"); // empty: not representable
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0.00");
        QTest::newRow("one haler") << qint64(1) << QStringLiteral("0.01");
        QTest::newRow("minus one haler") << qint64(-1) << QStringLiteral("-0.01");
        QTest::newRow("twenty") << qint64(2045) << QStringLiteral("20.45");
        QTest::newRow("minus hundred") << qint64(-10000) << QStringLiteral("-100.00");
        // 9999999999 hundredths is the largest magnitude with text. One more digit, 10000000000,
        // would need a ninth integer digit, so amountText returns no value.
        QTest::newRow("largest") << qint64(9999999999) << QStringLiteral("99999999.99");
        QTest::newRow("smallest") << qint64(-9999999999) << QStringLiteral("-99999999.99");
        QTest::newRow("hundred million") << qint64(10000000000) << QString();
        QTest::newRow("minus hundred million") << qint64(-10000000000) << QString();
    }
    void amounts()
    {
        QFETCH(qint64, hundredths);
        QFETCH(QString, text);
        const auto got = eet::amountText(hundredths);
        // value_or turns an empty optional into an empty string, which matches the rows whose
        // expected text is empty.
        QCOMPARE(got.value_or(QString()), text);
        if (got) {
            // Every text amountText produces must also pass problems() in celkTrzba, so the
            // formatter and the mask agree on each row, including -0.01 and both extremes.
            eet::Payment p = payment();
            p.celkTrzba = *got;
            QCOMPARE(eet::problems(p), QStringList());
        }
    }

    // Czech time with its offset, also on the nights the clocks change.
    void times_data()
    {
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("text");
        QTest::newRow("winter") << "2027-01-09T03:25:28Z"
                                << "2027-01-09T04:25:28+01:00";
        QTest::newRow("summer") << "2027-06-09T03:25:28Z"
                                << "2027-06-09T05:25:28+02:00";
        // One UTC second apart, the local clock jumps from 01:59:59 at +01:00 to 03:00:00 at
        // +02:00.
        QTest::newRow("before spring change") << "2027-03-28T00:59:59Z"
                                              << "2027-03-28T01:59:59+01:00";
        QTest::newRow("after spring change") << "2027-03-28T01:00:00Z"
                                             << "2027-03-28T03:00:00+02:00";
        // 00:30Z and 01:30Z both read 02:30 locally. Only the offset tells them apart, so timeText
        // must carry it.
        QTest::newRow("first 2:30 in autumn") << "2027-10-31T00:30:00Z"
                                              << "2027-10-31T02:30:00+02:00";
        QTest::newRow("second 2:30 in autumn") << "2027-10-31T01:30:00Z"
                                               << "2027-10-31T02:30:00+01:00";
        // 23:00Z on 31 December is already the next year locally.
        QTest::newRow("new year") << "2026-12-31T23:00:00Z"
                                  << "2027-01-01T00:00:00+01:00";
    }
    void times()
    {
        QFETCH(QString, utc);
        QFETCH(QString, text);
        // ISODate reads the trailing Z as UTC, so the input instant does not depend on the
        // machine's zone.
        QCOMPARE(eet::timeText(QDateTime::fromString(utc, Qt::ISODate)), text);
    }

    void masks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("eic") << "eic"
                             << "CZ8551015704" << true;
        QTest::newRow("eic without CZ") << "eic"
                                        << "8551015704" << false;
        QTest::newRow("eic too long") << "eic"
                                      << "CZ85510157041" << false;
        QTest::newRow("unit") << "jednotka"
                              << "164968741" << true;
        QTest::newRow("unit leading zero") << "jednotka"
                                           << "024" << false;
        QTest::newRow("unit ten digits") << "jednotka"
                                         << "1649687410" << false;
        QTest::newRow("till example") << "pokladna"
                                      << "5a/A-q/5:22d_2" << true;
        QTest::newRow("till diacritics") << "pokladna"
                                         << "pokladna č. 1" << false;
        QTest::newRow("till 21 chars") << "pokladna"
                                       << "123456789012345678901" << false;
        QTest::newRow("number 25") << "cislo"
                                   << "1234567890123456789012345" << true;
        QTest::newRow("number 26") << "cislo"
                                   << "12345678901234567890123456" << false;
        QTest::newRow("amount leading zero") << "castka"
                                             << "020.45" << false;
        // amountText(0) gives 0.00, and this row shows the mask refuses the negative zero that
        // formatter never produces.
        QTest::newRow("amount minus zero") << "castka"
                                           << "-0.00" << false;
        QTest::newRow("amount one decimal") << "castka"
                                            << "0.2" << false;
        QTest::newRow("time without zone") << "cas"
                                           << "2027-01-09T16:45:36" << false;
    }
    void masks()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, valid);
        eet::Payment p = payment();
        // Any name not listed falls through to datTrzby, which is how the "cas" row reaches the
        // time.
        QString *target = field == QLatin1String("eic")        ? &p.eicPopl
                          : field == QLatin1String("jednotka") ? &p.idJednotky
                          : field == QLatin1String("pokladna") ? &p.idPokl
                          : field == QLatin1String("cislo")    ? &p.poradCis
                          : field == QLatin1String("castka")   ? &p.celkTrzba
                                                               : &p.datTrzby;
        *target = value;
        // Only whether problems() is empty is compared, not which problem it names.
        QCOMPARE(eet::problems(p).isEmpty(), valid);
    }

    void identityIsTheDocumentsExample()
    {
        // identity() joins the six fields with '|' in declaration order, with no escaping.
        QCOMPARE(payment().identity(),
                 QStringLiteral("CZ00000019|243|24/A-6/Brno_2|#135433c/11/2027|"
                                "2027-01-09T16:45:36+01:00|3264.50"));
        // A fresh message id and the current time passed through timeText must satisfy the
        // header's own checks.
        const eet::Header h{eet::newMessageId(), eet::timeText(QDateTime::currentDateTime()), true,
                            false};
        QCOMPARE(eet::problems(h), QStringList());
    }

    // The portal's legacy PKCS#12 loads; the signature is over the body and only
    // the body; another implementation verifies it and sees a changed value.
    void signatureVerifiesElsewhere()
    {
        const QString certs = eetCertificates();
        const auto signer =
            EetSigner::load(certs + QStringLiteral("/taxpayer.p12"), kTaxpayerPassword);
        // The certificate's common name matches the eicPopl of payment().
        QCOMPARE(signer->commonName(), QStringLiteral("CZ00000019"));
        QVERIFY(signer->notAfter() > QDateTime::currentDateTimeUtc());

        const eet::Header h{eet::newMessageId(), QStringLiteral("2027-01-09T16:45:40+01:00"), false,
                            true};
        const QByteArray message =
            signer->sign(eet::envelopeTemplate(h, payment(), signer->certificateDer()));
        QVERIFY2(message.size() < eet::kMessageLimit, QByteArray::number(message.size()));
        QVERIFY(message.contains("prvni_zaslani=\"false\""));
        QVERIFY(message.contains("overeni=\"true\""));
        QVERIFY(!message.contains("<ds:DigestValue></ds:DigestValue>"));
        QVERIFY(verifies(message, certs + QStringLiteral("/taxpayer.pem")));
        // The same bytes must fail against another certificate, so a pass is not xmlsec1 ignoring
        // the key.
        QVERIFY(!verifies(message, certs + QStringLiteral("/other.pem")));
        QByteArray changed = message;
        // Changing one signed attribute must break verification. Comparing changed with message
        // first guards against replace() finding nothing, which would leave the negative check
        // meaningless.
        changed.replace("celk_trzba=\"3264.50\"", "celk_trzba=\"3265.50\"");
        QVERIFY(changed != message);
        QVERIFY(!verifies(changed, certs + QStringLiteral("/taxpayer.pem")));

        // Modern encryption loads as well.
        QCOMPARE(
            EetSigner::load(certs + QStringLiteral("/plain.p12"), kTaxpayerPassword)->commonName(),
            QStringLiteral("CZ00000019"));
    }

    // A message carries no lines: with every value at its longest it stays far
    // below the 12 kB the service takes.
    void longestMessageFits()
    {
        const auto signer =
            EetSigner::load(eetCertificates() + QStringLiteral("/taxpayer.p12"), kTaxpayerPassword);
        // Each field at its mask's limit: a nine-digit unit, a 20-character till, a 25-character
        // number, the most negative amount, and the repeated autumn hour.
        const eet::Payment longest{QStringLiteral("CZ8551015704"),
                                   QStringLiteral("999999999"),
                                   QString(20, QLatin1Char('#')),
                                   QString(25, QLatin1Char('/')),
                                   QStringLiteral("2027-10-31T02:30:00+01:00"),
                                   QStringLiteral("-99999999.99")};
        QCOMPARE(eet::problems(longest), QStringList());
        const eet::Header h{eet::newMessageId(), QStringLiteral("2027-10-31T02:30:00+01:00"), false,
                            true};
        const QByteArray message =
            signer->sign(eet::envelopeTemplate(h, longest, signer->certificateDer()));
        // Checked against half of kMessageLimit, a tighter bound than the signature test uses.
        QVERIFY2(message.size() < eet::kMessageLimit / 2, QByteArray::number(message.size()));
    }

    void certificateFaults_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Each row expects this fragment in the thrown message, and the file name as well.
        QTest::newRow("wrong password") << "taxpayer.p12"
                                        << "heslo"
                                        << "heslo nesouhlasí";
        QTest::newRow("no such file") << "none.p12"
                                      << "Heslo123"
                                      << "nelze číst";
        QTest::newRow("not pkcs12") << "taxpayer.pem"
                                    << "Heslo123"
                                    << "není certifikát";
    }
    void certificateFaults()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, message);
        try {
            // Reaching QFAIL means load returned instead of throwing.
            EetSigner::load(eetCertificates() + QLatin1Char('/') + file, password);
            QFAIL("loaded");
        } catch (const UserError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            // contains(file) holds whether the message shows the bare name or the full path.
            QVERIFY(e.message().contains(file));
        }
    }
};

// Runs under a QCoreApplication; nothing here needs widgets.
QTEST_GUILESS_MAIN(TestEetMessage)
#include "test_eet_message.moc"

/*
 * Tests the Czech QR payment helpers. parseAccount turns a configured account into an IBAN and
 * BIC, or into a fault; it accepts the domestic form, a spaced or lower-case IBAN, and an IBAN
 * plus BIC. spayd builds the payment text from an amount in hundredths, a symbol and a message,
 * and gives nothing when a value is out of range. QrSettings::read takes the [QR] section for one
 * branch. A drawn code is decoded back and compared with its text.
 */
#include "print/qr_code.h"
#include "startup/qr_settings.h"
#include "support/qr_decode.h"
#include "text/ini_file.h"
#include "text/qr_platba.h"

#include <QTest>

// The text of a QR payment, the accounts it names, the [QR] settings, and the code
// as another implementation (zbarimg) reads it.
class TestQrPayment : public QObject
{
    Q_OBJECT

private slots:
    void accounts_data()
    {
        // Each row gives a configured string and the IBAN and BIC expected from it.
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("iban"); // empty: refused
        QTest::addColumn<QString>("bic");
        // IBANs computed apart from the program (mod 97 over the Czech BBAN).
        const QString sample = QStringLiteral("CZ6508000000192000145399");
        // Bank 0800, prefix 19 padded to 000019 and number 2000145399 fill the 20-digit BBAN in
        // that order.
        QTest::newRow("Czech form with prefix") << "19-2000145399/0800" << sample << "";
        // Without a prefix, its six digits are zeros: 0800 000000 2000145399.
        QTest::newRow("Czech form without prefix") << "2000145399/0800"
                                                   << "CZ7908000000002000145399"
                                                   << "";
        QTest::newRow("IBAN in groups, lower case")
            << "cz65 0800 0000 1920 0014 5399" << sample << "";
        QTest::newRow("IBAN and BIC")
            << "CZ6508000000192000145399+GIBACZPX" << sample << "GIBACZPX";
        // A foreign IBAN comes back unchanged.
        QTest::newRow("a foreign IBAN") << "DE89370400440532013000"
                                        << "DE89370400440532013000"
                                        << "";
        QTest::newRow("number failing its mod 11") << "1234567890/0100"
                                                   << ""
                                                   << "";
        QTest::newRow("prefix failing its mod 11") << "18-2000145399/0800"
                                                   << ""
                                                   << "";
        QTest::newRow("IBAN failing its mod 97") << "CZ6508000000192000145398"
                                                 << ""
                                                 << "";
        QTest::newRow("Czech IBAN one digit short") << "CZ650800000019200014539"
                                                    << ""
                                                    << "";
        QTest::newRow("no bank code") << "19-2000145399"
                                      << ""
                                      << "";
        // A short BIC refuses the whole account, not only the BIC.
        QTest::newRow("a bad BIC") << "CZ6508000000192000145399+GIBA"
                                   << ""
                                   << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void accounts()
    {
        QFETCH(QString, configured);
        QFETCH(QString, iban);
        QFETCH(QString, bic);
        const qrplatba::Account a = qrplatba::parseAccount(configured);
        QCOMPARE(a.iban, iban);
        QCOMPARE(a.bic, bic);
        // A fault is set exactly when no IBAN comes out.
        QCOMPARE(a.fault.isEmpty(), !iban.isEmpty());
    }

    void paymentTexts_data()
    {
        QTest::addColumn<qint64>("hundredths");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text"); // empty: no code
        // Every valid text starts with this header and the test IBAN.
        const QString acc = QStringLiteral("SPD*1.0*ACC:CZ6508000000192000145399*");
        // One haler is written 0.01, and the symbol goes out as X-VS.
        QTest::newRow("one haler") << qint64(1) << "2677700001"
                                   << "" << acc + QStringLiteral("AM:0.01*CC:CZK*X-VS:2677700001");
        // 123450 hundredths become 1234.50, with a dot and no grouping; the message is upper-cased
        // and loses its diacritics.
        QTest::newRow("1 234.50") << qint64(123450) << "42"
                                  << "Prodejna U Lípy"
                                  << acc + QStringLiteral(
                                               "AM:1234.50*CC:CZK*X-VS:42*MSG:PRODEJNA U LIPY");
        // 999999999 hundredths give 9999999.99, ten characters; with no symbol or message, the
        // X-VS and MSG fields are left out.
        QTest::newRow("largest the format takes")
            << qint64(999999999) << ""
            << "" << acc + QStringLiteral("AM:9999999.99*CC:CZK");
        // Eleven characters: the format's amount has ten at most.
        QTest::newRow("99 999 999.99") << qint64(9999999999) << "1"
                                       << ""
                                       << "";
        // Zero and negative amounts give no text.
        QTest::newRow("zero") << qint64(0) << "1"
                              << ""
                              << "";
        QTest::newRow("negative") << qint64(-5000) << "1"
                                  << ""
                                  << "";
        // Each star is written as %2A, because the star separates fields, and the percent sign is
        // dropped.
        QTest::newRow("star in the message")
            << qint64(100) << "7"
            << "Akce *sleva* 10%"
            << acc + QStringLiteral("AM:1.00*CC:CZK*X-VS:7*MSG:AKCE %2ASLEVA%2A 10");
        // Commas and exclamation marks are dropped, and letters lose their accents.
        QTest::newRow("diacritics")
            << qint64(100) << "7"
            << "Děkujeme, přijďte zas! Žluťoučký kůň"
            << acc + QStringLiteral("AM:1.00*CC:CZK*X-VS:7*MSG:DEKUJEME PRIJDTE ZAS "
                                    "ZLUTOUCKY KUN");
        // A symbol over ten digits, or one with a letter, gives no text.
        QTest::newRow("symbol of eleven digits") << qint64(100) << "12345678901"
                                                 << ""
                                                 << "";
        QTest::newRow("symbol with a letter") << qint64(100) << "12A"
                                              << ""
                                              << "";
    }
    void paymentTexts()
    {
        QFETCH(qint64, hundredths);
        QFETCH(QString, symbol);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // Built from the fixed test IBAN, an empty second member, and the row's amount, symbol and
        // message.
        const auto spayd = qrplatba::spayd(
            {QStringLiteral("CZ6508000000192000145399"), {}, hundredths, symbol, message});
        // No value becomes an empty string, which matches the rows that expect no code.
        QCOMPARE(spayd.value_or(QString()), text);
    }

    // A message is cut at 60 characters, never inside a written star.
    void longMessages()
    {
        // The star would add three characters, 58 + 3 = 61, which is over 60, so it is dropped
        // whole and the B with it.
        const QString cut = qrplatba::message(QString(58, QLatin1Char('A')) + QStringLiteral("*B"));
        QCOMPARE(cut, QString(58, QLatin1Char('A')));
        // A plain 80-character message is cut to exactly 60.
        QCOMPARE(qrplatba::message(QString(80, QLatin1Char('x'))).size(), 60);
    }

    void settings_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("iban");
        QTest::addColumn<QString>("problemKey"); // named in the message
        // Without a [QR] section, QR is off and no problem is reported.
        QTest::newRow("off by default") << "[LogON]\nCisloPC=01\n"
                                        << false << ""
                                        << "";
        QTest::newRow("the account") << "[QR]\nZapnuto=A\nUcet=19-2000145399/0800\n"
                                     << true << "CZ6508000000192000145399"
                                     << "";
        // Ucet777 matches the branch read below and replaces the general Ucet.
        QTest::newRow("the branch's own account wins")
            << "[QR]\nZapnuto=A\nUcet=19-2000145399/0800\nUcet777=2000145399/0800\n"
            << true << "CZ7908000000002000145399"
            << "";
        QTest::newRow("a bad account") << "[QR]\nZapnuto=A\nUcet=1234567890/0100\n"
                                       << false << ""
                                       << "Ucet=";
        // A bad branch account disables QR even though the general one is valid.
        QTest::newRow("a bad branch account")
            << "[QR]\nZapnuto=A\nUcet=19-2000145399/0800\nUcet777=12/0100\n"
            << false << ""
            << "Ucet777=";
        QTest::newRow("no account") << "[QR]\nZapnuto=A\n"
                                    << false << ""
                                    << "Ucet=";
        // Obrazovka=druha is refused and disables QR.
        QTest::newRow("a bad screen")
            << "[QR]\nZapnuto=A\nUcet=19-2000145399/0800\nObrazovka=druha\n"
            << false << ""
            << "Obrazovka=";
    }
    void settings()
    {
        QFETCH(QString, ini);
        QFETCH(bool, enabled);
        QFETCH(QString, iban);
        QFETCH(QString, problemKey);
        // The section is read for branch 777, so Ucet777 is that branch's key.
        const QrSettings s = QrSettings::read(IniFile::parse(ini.toUtf8()), QStringLiteral("777"));
        QCOMPARE(s.enabled, enabled);
        QCOMPARE(s.iban, iban);
        if (problemKey.isEmpty()) {
            QVERIFY2(s.problem.isEmpty(), qPrintable(s.problem));
        } else {
            // A problem must name the [QR] section and the key at fault.
            QVERIFY2(s.problem.contains(QStringLiteral("[QR]")) && s.problem.contains(problemKey),
                     qPrintable(s.problem));
        }
    }

    // The drawn code reads back as exactly its text.
    void codesReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "SPD*1.0*ACC:CZ6508000000192000145399*AM:0.01*CC:CZK";
        QTest::newRow("with message and symbol")
            << "SPD*1.0*ACC:CZ6508000000192000145399+GIBACZPX*AM:1234.50*CC:CZK*X-VS:2677700001*"
               "MSG:DEKUJEME %2A PRIJDTE ZAS";
    }
    void codesReadBack()
    {
        QFETCH(QString, text);
        // Draws the text as an image; decodeQr must then find exactly one code, and its text must
        // equal the input.
        const QImage image = qrCodeImage(text, 4);
        QVERIFY(!image.isNull());
        QCOMPARE(decodeQr(image), QStringList{text});
    }
};

QTEST_MAIN(TestQrPayment)
#include "test_qr_payment.moc"

/*
 * Checks how Config::load reads a prodej.ini and how the start validates what it read: defaults
 * when the file is missing, parsing of single [LogON] keys, tolerance of damaged and Windows or
 * UTF-8 encoded files, launch switches, station identifiers, VAT rates, [EET] keys and certificate
 * warnings. Most checks are data-driven: a slot named X_data builds rows and slot X fetches one
 * row per run, writes it with writeIni into the object's temporary folder, and loads it back. For
 * a bad branch code or bad [EET] keys, Station::openSession must throw UserError while the
 * DbSession stays closed.
 */
#include "fiscal/eet_signer.h"
#include "startup/config.h"
#include "startup/station.h"
#include "support/eet_certs.h"
#include "text/cp1250.h"
#include "text/ini_file.h"

#include "store/db_session.h"
#include "text/user_error.h"
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the private slots one after another; each X_data slot is called first to fill the
// rows its slot X then runs once per row.
class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void defaultsWithoutFile();
    void keys_data();
    void keys();
    void brokenFiles_data();
    void brokenFiles();
    void windowsFiles_data();
    void windowsFiles();
    void modeFromWorkingFolder();
    void switches_data();
    void switches();
    void workstationNumber_data();
    void workstationNumber();
    void branchCode_data();
    void branchCode();
    void vatRates_data();
    void vatRates();
    void registrationKeys_data();
    void registrationKeys();
    void registrationStopsTheStart();
    void certificateWarnings_data();
    void certificateWarnings();

private:
    // Writes the given bytes unchanged, encoding and line endings included, to a new file and
    // returns its path for Config::load.
    QString writeIni(const QByteArray &content);
    // One folder for the whole test object; every file writeIni writes stays in it until the
    // object is destroyed.
    QTemporaryDir m_dir;
};

QString TestConfig::writeIni(const QByteArray &content)
{
    // The function-local static gives every call a new name (prodej1.ini, prodej2.ini, ...), so no
    // row reads a file an earlier row left behind.
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("prodej%1.ini").arg(++n));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    // f is closed, and its buffer written out, when it goes out of scope on return, so the file is
    // complete before the caller loads it.
    return path;
}

void TestConfig::defaultsWithoutFile()
{
    // A path that does not exist yields the built-in defaults below rather than an error.
    const Config c = Config::load(m_dir.filePath(QStringLiteral("missing.ini")));
    QCOMPARE(c.cisloPC, QStringLiteral("00"));
    QCOMPARE(c.stredisko, QStringLiteral("777"));
    QCOMPARE(c.ip, QStringLiteral("localhost"));
    QCOMPARE(c.user, QStringLiteral("root"));
    QCOMPARE(c.password, QString());
    QCOMPARE(c.sqlPort, 3306);
    QCOMPARE(c.panel, 0);
    QCOMPARE(c.typUctenky, 0);
    QCOMPARE(c.terminal, 0);
    QVERIFY(!c.dotykMonitor);
    QVERIFY(!c.prepocitatStav);
    QVERIFY(c.testovatVerzi);
    QVERIFY(c.platbaKartou);
    QVERIFY(!c.nepovolitDoMinusu);
    QVERIFY(!c.zobrazitJKPOV);
    QCOMPARE(c.otevreniSupliku, QString());
    QCOMPARE(c.pokladnaDatabaze, QStringLiteral("kordan"));
    QCOMPARE(c.pokladnaStredisko, QString());
    // The connection settings are derived from the loaded fields: the database name is fixed and
    // the port comes from sqlPort.
    const ConnectionSettings s = c.connection();
    QCOMPARE(s.database, QStringLiteral("prodej"));
    QCOMPARE(s.port, 3306);
}

// One key line in [LogON], and the field it must set.
void TestConfig::keys_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // Any port that is not a whole number from 1 up to an in-range value falls back to 3306: text,
    // "33.5", 99999999, 0 and an empty value all give the default.
    QTest::newRow("port") << QByteArray("SQLport=3317") << QStringLiteral("sqlPort")
                          << QVariant(3317);
    QTest::newRow("port not a number")
        << QByteArray("SQLport=abc") << QStringLiteral("sqlPort") << QVariant(3306);
    QTest::newRow("port with fraction")
        << QByteArray("SQLport=33.5") << QStringLiteral("sqlPort") << QVariant(3306);
    QTest::newRow("port out of range")
        << QByteArray("SQLport=99999999") << QStringLiteral("sqlPort") << QVariant(3306);
    QTest::newRow("port zero") << QByteArray("SQLport=0") << QStringLiteral("sqlPort")
                               << QVariant(3306);
    QTest::newRow("port empty") << QByteArray("SQLport=") << QStringLiteral("sqlPort")
                                << QVariant(3306);
    // Unlike the port, Panel keeps a negative number as written.
    QTest::newRow("negative panel")
        << QByteArray("Panel=-1") << QStringLiteral("panel") << QVariant(-1);
    // Only a capital A means yes: "a" and "ANO" give false, and a switch that is on by default
    // goes off for N or any other value.
    QTest::newRow("yes") << QByteArray("nepovolitDoMinusu=A") << QStringLiteral("nepovolitDoMinusu")
                         << QVariant(true);
    QTest::newRow("small a is no") << QByteArray("nepovolitDoMinusu=a")
                                   << QStringLiteral("nepovolitDoMinusu") << QVariant(false);
    QTest::newRow("ano is no") << QByteArray("DotykMonitor=ANO") << QStringLiteral("dotykMonitor")
                               << QVariant(false);
    QTest::newRow("default yes off")
        << QByteArray("testovatVerzi=N") << QStringLiteral("testovatVerzi") << QVariant(false);
    QTest::newRow("card off by other")
        << QByteArray("platbaKartou=x") << QStringLiteral("platbaKartou") << QVariant(false);
    // Key names match in any case, and blanks around key and value are dropped.
    QTest::newRow("key in other case")
        << QByteArray("sqlPORT=4000") << QStringLiteral("sqlPort") << QVariant(4000);
    QTest::newRow("blanks around") << QByteArray("  IP  =  10.0.0.5  ") << QStringLiteral("ip")
                                   << QVariant(QStringLiteral("10.0.0.5"));
    // Double quotes are removed, and a ';' inside them stays part of the value; a backslash is
    // kept as written.
    QTest::newRow("quoted value") << QByteArray("Password=\"a;b\"") << QStringLiteral("password")
                                  << QVariant(QStringLiteral("a;b"));
    QTest::newRow("backslash kept") << QByteArray("Password=x\\y") << QStringLiteral("password")
                                    << QVariant(QStringLiteral("x\\y"));
    QTest::newRow("commas kept") << QByteArray("OtevreniSupliku=27,112,0,25,250")
                                 << QStringLiteral("otevreniSupliku")
                                 << QVariant(QStringLiteral("27,112,0,25,250"));
    // An empty CisloPC stays empty instead of taking the default "00"; the station check rejects
    // it later.
    QTest::newRow("empty CisloPC")
        << QByteArray("CisloPC=") << QStringLiteral("cisloPC") << QVariant(QString());
    QTest::newRow("cash book") << QByteArray("pokladnaDATABAZE=ucto")
                               << QStringLiteral("pokladnaDatabaze")
                               << QVariant(QStringLiteral("ucto"));
}

void TestConfig::keys()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // The key line sits between the section header and a Stredisko line, with CRLF endings, so the
    // final check shows the key's parsing does not swallow the next line.
    const Config c = Config::load(writeIni("[LogON]\r\n" + line + "\r\nStredisko=12\r\n"));
    // Maps each row's field name to the loaded value so one table can test fields of different
    // types through QVariant.
    const QHash<QString, QVariant> fields = {
        {QStringLiteral("sqlPort"), c.sqlPort},
        {QStringLiteral("panel"), c.panel},
        {QStringLiteral("nepovolitDoMinusu"), c.nepovolitDoMinusu},
        {QStringLiteral("dotykMonitor"), c.dotykMonitor},
        {QStringLiteral("testovatVerzi"), c.testovatVerzi},
        {QStringLiteral("platbaKartou"), c.platbaKartou},
        {QStringLiteral("ip"), c.ip},
        {QStringLiteral("password"), c.password},
        {QStringLiteral("otevreniSupliku"), c.otevreniSupliku},
        {QStringLiteral("cisloPC"), c.cisloPC},
        {QStringLiteral("pokladnaDatabaze"), c.pokladnaDatabaze},
    };
    // A row naming a field missing from the map fails here with that name instead of comparing an
    // empty QVariant.
    QVERIFY2(fields.contains(field), qPrintable(field));
    QCOMPARE(fields.value(field), expected);
    QCOMPARE(c.stredisko, QStringLiteral("12")); // the line after the key is still read
}

void TestConfig::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("stredisko"); // what the file says, or the default
    // 4096 bytes of junk; the file must load without crashing and keep the defaults.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) % 256); // every byte value, NUL included
    QTest::newRow("binary") << binary << QStringLiteral("777");
    QTest::newRow("binary then a key") << binary + "\n[LogON]\nStredisko=12\n"
                                       << QStringLiteral("12");
    // Lines without '=', or with nothing before it, are skipped and reading goes on to
    // Stredisko=12.
    QTest::newRow("lines without =")
        << QByteArray("[LogON]\nIP\n==\n=x\n;;\n]\nStredisko=12\n") << QStringLiteral("12");
    // Expecting 99 shows that a header without its closing bracket still opens [LogON], and its
    // first Stredisko then wins over the later 12.
    QTest::newRow("unclosed section")
        << QByteArray("[LogON\nStredisko=99\n[LogON]\nStredisko=12\n") << QStringLiteral("99");
    // Keys before any section are ignored; a file with no section at all leaves every default, the
    // port included.
    QTest::newRow("keys before any section")
        << QByteArray("Stredisko=99\n[LogON]\nStredisko=12\n") << QStringLiteral("12");
    QTest::newRow("no section") << QByteArray("Stredisko=99\nSQLport=1\n") << QStringLiteral("777");
    // A one-megabyte value must not stop the reading of the next line.
    QTest::newRow("a megabyte line")
        << QByteArray("[LogON]\nIP=") + QByteArray(1 << 20, 'x') + "\nStredisko=12\n"
        << QStringLiteral("12");
    // The value ends at the NUL, giving "1"; the stray "2" line is skipped, and the later
    // Stredisko=12 does not replace the first occurrence.
    QTest::newRow("NUL in a value")
        << QByteArray("[LogON]\nStredisko=1") + '\0' + QByteArray("\n2\nStredisko=12\n")
        << QStringLiteral("1");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("777");
}

void TestConfig::brokenFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, stredisko);
    const Config c = Config::load(writeIni(content));
    // What the file does say is read; everything else keeps its default.
    QCOMPARE(c.stredisko, stredisko);
    QCOMPARE(c.sqlPort, 3306);
    QCOMPARE(c.cisloPC, QStringLiteral("00"));
    QCOMPARE(c.user, QStringLiteral("root"));
    // A damaged file with no VAT keys must not produce a VAT problem.
    QVERIFY(c.vatRatesProblem.isEmpty());
}

void TestConfig::windowsFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    // The non-ASCII letter makes each encoding below decode to this same QString only if the
    // loader recognises the encoding.
    const QString name = QStringLiteral("Pokladna ř");
    QTest::newRow("windows-1250") << QByteArray("[LogON]\r\nUser=") + cp1250::encode(name) + "\r\n";
    QTest::newRow("utf-8") << QByteArray("[LogON]\nUser=") + name.toUtf8() + "\n";
    QTest::newRow("utf-8 with BOM")
        << QByteArray("\xEF\xBB\xBF[LogON]\nUser=") + name.toUtf8() + "\n";
    // The section name matches in any case, and a line starting with ';' is a comment.
    QTest::newRow("section in other case, comment")
        << QByteArray("; pokladna\r\n[logon]\r\nUser=") + name.toUtf8() + "\r\n";
    // The first User line in the section wins; later duplicates are ignored.
    QTest::newRow("first occurrence wins")
        << QByteArray("[LogON]\nUser=") + name.toUtf8() + "\nUser=druhy\n";
    QTest::newRow("other section ignored")
        << QByteArray("[Jine]\nUser=cizi\n[LogON]\nUser=") + name.toUtf8() + "\n";
}

void TestConfig::windowsFiles()
{
    QFETCH(QByteArray, content);
    QCOMPARE(Config::load(writeIni(content)).user, QStringLiteral("Pokladna ř"));
}

void TestConfig::modeFromWorkingFolder()
{
    QTemporaryDir work;
    // readTableServiceMode looks for prodej.ini in the given folder; no file, or Stoly with
    // anything but a capital A, means counter sale.
    QVERIFY(!readTableServiceMode(work.path())); // no file: counter sale
    QFile f(work.filePath(QStringLiteral("prodej.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[LogON]\nStoly=a\n");
    f.close();
    QVERIFY(!readTableServiceMode(work.path())); // small a: counter sale
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[LogON]\nStoly=A\n");
    f.close();
    QVERIFY(readTableServiceMode(work.path()));
}

void TestConfig::switches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("noPrint");
    QTest::addColumn<bool>("designer");
    // Only the first argument is looked at; /NETISK matches in any case, /ES only exactly.
    QTest::newRow("none") << QStringList() << false << false;
    QTest::newRow("/NETISK") << QStringList{QStringLiteral("/NETISK")} << true << false;
    QTest::newRow("/netisk any case") << QStringList{QStringLiteral("/NeTisk")} << true << false;
    QTest::newRow("/ES") << QStringList{QStringLiteral("/ES")} << false << true;
    QTest::newRow("/es is not exact") << QStringList{QStringLiteral("/es")} << false << false;
    QTest::newRow("second argument ignored")
        << QStringList{QStringLiteral("x"), QStringLiteral("/NETISK")} << false << false;
}

void TestConfig::switches()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, noPrint);
    QFETCH(bool, designer);
    const LaunchSwitches s = LaunchSwitches::parse(arguments);
    QCOMPARE(s.noPrint, noPrint);
    QCOMPARE(s.designer, designer);
}

void TestConfig::workstationNumber_data()
{
    QTest::addColumn<QString>("cisloPC");
    QTest::addColumn<bool>("valid");
    // Accepted: ASCII letters, digits and underscore; refused: empty, blanks, quotes, semicolons,
    // dashes, diacritics and a 51-character string.
    QTest::newRow("00") << QStringLiteral("00") << true;
    QTest::newRow("letters, underscore") << QStringLiteral("Kasa_2") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << QStringLiteral("0 1") << false;
    QTest::newRow("injection") << QStringLiteral("1uct; DROP TABLE uctenky; --") << false;
    QTest::newRow("quote") << QStringLiteral("0'1") << false;
    QTest::newRow("diacritics") << QStringLiteral("č1") << false;
    QTest::newRow("dash") << QStringLiteral("01-2") << false;
    QTest::newRow("too long") << QString(51, QLatin1Char('1')) << false;
}

void TestConfig::workstationNumber()
{
    QFETCH(QString, cisloPC);
    QFETCH(bool, valid);
    // The static check and the station's problem text must agree: an empty problem exactly when
    // the number is valid.
    QCOMPARE(Station::isValidWorkstationNumber(cisloPC), valid);
    Station station;
    station.cisloPC = cisloPC;
    QCOMPARE(station.workstationNumberProblem().isEmpty(), valid);
}

void TestConfig::branchCode_data()
{
    QTest::addColumn<QString>("stredisko");
    QTest::addColumn<bool>("valid");
    // One to three digits, leading zeros allowed; letters, blanks, four digits or nothing are
    // refused.
    QTest::newRow("777") << QStringLiteral("777") << true;
    QTest::newRow("one digit") << QStringLiteral("5") << true;
    QTest::newRow("leading zero") << QStringLiteral("012") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("letters") << QStringLiteral("A1") << false;
    QTest::newRow("four digits") << QStringLiteral("1234") << false;
    QTest::newRow("blank") << QStringLiteral("7 7") << false;
}

// The branch code is part of every receipt number: one that is not a number would
// give numbers without the year and the branch.
void TestConfig::branchCode()
{
    QFETCH(QString, stredisko);
    QFETCH(bool, valid);
    QCOMPARE(Station::isValidBranchCode(stredisko), valid);
    Station station;
    station.cisloPC = QStringLiteral("01");
    station.stredisko = stredisko;
    QCOMPARE(station.branchCodeProblem().isEmpty(), valid);
    if (valid)
        return;
    // The start refuses it before it connects.
    Config config;
    config.cisloPC = station.cisloPC;
    config.stredisko = stredisko;
    DbSession session;
    try {
        station.openSession(config, session);
        QFAIL("started");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), station.branchCodeProblem());
    }
    // The failed start must leave the session unopened.
    QVERIFY(!session.isOpen());
}

void TestConfig::vatRates_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QList<int>>("rates"); // z1, z5, z23
    QTest::addColumn<QString>("problem");  // a text the message contains; empty: none
    // Built-in rates for z1, z5 and z23, kept when a key is missing or any value is bad.
    const QList<int> defaults{10, 15, 21};
    QTest::newRow("none") << QByteArray() << defaults << QString();
    // One key overrides only its own rate; the other two stay at their defaults.
    QTest::newRow("today's Czech rates")
        << QByteArray("DPHz1=12\r\n") << QList<int>{12, 15, 21} << QString();
    QTest::newRow("all three") << QByteArray("DPHz1=12\r\nDPHz5=5\r\nDPHz23=21\r\n")
                               << QList<int>{12, 5, 21} << QString();
    // DPHz1=21 equals the default z23, so the three are not distinct and all three fall back to
    // the defaults with a problem message.
    QTest::newRow("equal rates") << QByteArray("DPHz1=21\r\n") << defaults << "nejsou tři různé";
    // Zero, 150, text and decimal values are refused; the message quotes the key and value as
    // written, and the rates stay at the defaults.
    QTest::newRow("zero") << QByteArray("DPHz5=0\r\n") << defaults << "DPHz5=0";
    QTest::newRow("150") << QByteArray("DPHz23=150\r\n") << defaults << "DPHz23=150";
    QTest::newRow("text") << QByteArray("DPHz1=dvanáct\r\n") << defaults << "DPHz1=dvanáct";
    QTest::newRow("decimal") << QByteArray("DPHz1=12.5\r\n") << defaults << "DPHz1=12.5";
}

void TestConfig::vatRates()
{
    QFETCH(QByteArray, lines);
    QFETCH(QList<int>, rates);
    QFETCH(QString, problem);
    const Config c = Config::load(writeIni("[LogON]\r\n" + lines));
    // The extra parentheses keep the braced list's commas from splitting the macro's arguments.
    QCOMPARE((QList<int>{c.vatRates.z1, c.vatRates.z5, c.vatRates.z23}), rates);
    QCOMPARE(c.vatRatesProblem.isEmpty(), problem.isEmpty());
    // An empty expected text is contained in any string, so for valid rows only the previous line
    // does the checking.
    QVERIFY2(c.vatRatesProblem.contains(problem), qPrintable(c.vatRatesProblem));
}

void TestConfig::registrationKeys_data()
{
    QTest::addColumn<QByteArray>("lines"); // of [EET], after Zapnuto=A and Certifikat
    QTest::addColumn<QString>("problem");  // a text the message contains; empty: none
    // Only EIC is given; the unit and till ids then come from Stredisko and CisloPC of the base
    // file.
    QTest::newRow("defaults") << QByteArray("EIC=CZ00000019") << QString();
    // Lower case is accepted: this row also reaches the check below that expects "CZ00000019".
    QTest::newRow("lower-case eic") << QByteArray("EIC=cz00000019") << QString();
    QTest::newRow("no eic") << QByteArray() << "EIC=\"\"";
    QTest::newRow("eic without CZ") << QByteArray("EIC=00000019") << "EIC=\"00000019\"";
    // Each bad row yields exactly one problem, which quotes the offending key.
    QTest::newRow("unit leading zero")
        << QByteArray("EIC=CZ00000019\r\nIdJednotky=024") << "IdJednotky=\"024\"";
    QTest::newRow("till with diacritics")
        << QByteArray("EIC=CZ00000019\r\nIdPokladny=Pokladna č. 1") << "IdPokladny=";
    QTest::newRow("environment") << QByteArray("EIC=CZ00000019\r\nProstredi=test")
                                 << "Prostredi=\"test\"";
    QTest::newRow("plain http") << QByteArray("EIC=CZ00000019\r\nAdresa=http://x/eet") << "Adresa=";
    // A misspelt environment beside an address would pass for a playground, whose
    // answers are taken unverified.
    QTest::newRow("environment misspelt, with an address")
        << QByteArray("EIC=CZ00000019\r\nProstredi=produkcni\r\nAdresa=https://trzbyeet.gov.cz/eet")
        << "Prostredi=\"produkcni\"";
    QTest::newRow("signer's organisation empty")
        << QByteArray("EIC=CZ00000019\r\nIdentifikatorFS=") << "IdentifikatorFS=\"\"";
    QTest::newRow("signer's organisation of another form")
        << QByteArray("EIC=CZ00000019\r\nIdentifikatorFS=72080043") << "IdentifikatorFS=";
    QTest::newRow("wait too long")
        << QByteArray("EIC=CZ00000019\r\nCekaniNaPOK=11") << "CekaniNaPOK=\"11\"";
    QTest::newRow("deadline text")
        << QByteArray("EIC=CZ00000019\r\nLhutaHodin=dva dny") << "LhutaHodin=";
    // A password given both inline and through a file is refused; a password file that does not
    // exist is reported by its name.
    QTest::newRow("password twice")
        << QByteArray("EIC=CZ00000019\r\nHeslo=a\r\nHesloSoubor=heslo.txt") << "Heslo=";
    QTest::newRow("password file missing")
        << QByteArray("EIC=CZ00000019\r\nHesloSoubor=neni.txt") << "neni.txt\": soubor neexistuje";
}

void TestConfig::registrationKeys()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, problem);
    // The base file sets CisloPC 07 and Stredisko 331, switches registration on and names a
    // certificate relative to the file.
    const QString path = writeIni("[LogON]\r\nCisloPC=07\r\nStredisko=331\r\n[EET]\r\nZapnuto=A\r\n"
                                  "Certifikat=pokladna.p12\r\n" +
                                  lines + "\r\n");
    const Config c = Config::load(path);
    QVERIFY(c.eet.enabled);
    QCOMPARE(c.eet.problems.isEmpty(), problem.isEmpty());
    if (!problem.isEmpty()) {
        QCOMPARE(c.eet.problems.size(), 1);
        QVERIFY2(c.eet.problems.first().contains(problem), qPrintable(c.eet.problems.first()));
        // Every problem starts by naming the file and the [EET] section.
        QVERIFY(c.eet.problems.first().startsWith(QStringLiteral("V prodej.ini [EET]")));
        return;
    }
    QCOMPARE(c.eet.eic, QStringLiteral("CZ00000019"));
    QCOMPARE(c.eet.idJednotky, QStringLiteral("331")); // the branch
    QCOMPARE(c.eet.idPokl, QStringLiteral("07"));      // the till
    QCOMPARE(c.eet.url, kEetProduction);
    QCOMPARE(c.eet.waitMs, 2000);
    QCOMPARE(c.eet.deadlineHours, 48);
    // A relative certificate name is resolved against the folder holding the ini file.
    QCOMPARE(c.eet.certificate, QFileInfo(path).absolutePath() + QStringLiteral("/pokladna.p12"));
    // Off by default: nothing of it is read.
    QVERIFY(!Config::load(writeIni("[LogON]\r\n[EET]\r\nEIC=nic\r\n")).eet.enabled);
}

// A bad value stops the start before the database is opened, as a bad CisloPC does.
void TestConfig::registrationStopsTheStart()
{
    // No [LogON] section, so CisloPC and Stredisko keep their valid defaults and the short EIC is
    // the only fault.
    Config config = Config::load(writeIni("[EET]\r\nZapnuto=A\r\nEIC=CZ1\r\n"));
    QVERIFY(!config.eet.problems.isEmpty());
    Station station;
    DbSession session;
    try {
        station.openSession(config, session);
        QFAIL("started");
    } catch (const UserError &e) {
        QVERIFY(e.message().contains(QStringLiteral("EIC=\"CZ1\"")));
    }
    QVERIFY(!session.isOpen());
}

void TestConfig::certificateWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("daysBeforeExpiry"); // when "now" is; negative: after it
    QTest::addColumn<QString>("warning");      // empty: none
    QTest::addColumn<bool>("error");           // registration stops; else only a warning
    // No notice with 31 days left, a warning at 29: the warning begins somewhere in between and
    // quotes the days left.
    QTest::newRow("valid") << "taxpayer.p12" << 200 << QString() << false;
    QTest::newRow("31 days left") << "taxpayer.p12" << 31 << QString() << false;
    QTest::newRow("29 days left") << "taxpayer.p12" << 29 << "zbývá 29 dní" << false;
    // Past the end date, or issued for another EIC, the notice is an error that stops
    // registration.
    QTest::newRow("expired") << "taxpayer.p12" << -1 << "platil jen do" << true;
    QTest::newRow("another taxpayer") << "other.p12" << 200 << "vydán pro EIČ CZ683555118" << true;
    QTest::newRow("expired file") << "expired.p12" << 0 << "platil jen do" << true;
}

void TestConfig::certificateWarnings()
{
    QFETCH(QString, file);
    QFETCH(int, daysBeforeExpiry);
    QFETCH(QString, warning);
    QFETCH(bool, error);
    EetSettings s;
    s.eic = QStringLiteral("CZ00000019");
    s.certificate = eetCertificates() + QLatin1Char('/') + file;
    const auto signer = EetSigner::load(s.certificate, kTaxpayerPassword);
    // "Now" is set daysBeforeExpiry days and one more minute before the certificate's end; for 29
    // that leaves 29 days and 60 seconds, reported as "zbývá 29 dní". The expired file uses the
    // real time, since its end date is already past.
    const QDateTime now = file == QLatin1String("expired.p12")
                              ? QDateTime::currentDateTimeUtc()
                              : signer->notAfter().addDays(-daysBeforeExpiry).addSecs(-60);
    // The leading :: calls the free function, not this slot of the same name.
    const QList<StartNotice> notices = ::certificateWarnings(*signer, s, now);
    // A case produces either no notice or exactly one.
    QCOMPARE(notices.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) {
        QVERIFY2(notices.first().text.contains(warning), qPrintable(notices.first().text));
        QCOMPARE(notices.first().error, error);
    }
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"

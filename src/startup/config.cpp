/*
 * Reads prodej.ini into a Config. Each [LogON] key goes through readText, which falls back to the
 * struct's own default when the key is missing, and readYesNo and readInteger build their parsing
 * on top of it. Values with a range are repaired after reading (SQL port, print wait, idle
 * minutes). The three VAT rates are checked as a group, so a bad set falls back whole and leaves a
 * message. The [EET] and [QR] sections go to their own readers, [Obsluha] is read directly, and
 * readTableServiceMode and LaunchSwitches::parse are small readers independent of Config.
 */
#include "startup/config.h"

#include <algorithm>

#include "text/ini_file.h"
#include "text/text_utils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("LogON");

QString readText(const IniFile &ini, const char *key, const QString &fallback)
{
    return ini.value(kSection, QLatin1String(key), fallback);
}

bool readYesNo(const IniFile &ini, const char *key, bool fallback)
{
    // The fallback is turned into "A" or "N" so that a missing key returns it; any other present
    // value, such as "a" or "Ano", reads as off.
    return readText(ini, key, fallback ? QStringLiteral("A") : QStringLiteral("N")) ==
           QLatin1String("A");
}

int readInteger(const IniFile &ini, const char *key, int fallback)
{
    bool ok = false;
    // An empty default text makes toInt fail, so a missing key and a non-number such as "12x" both
    // give `fallback`.
    const int value = readText(ini, key, QString()).toInt(&ok, 10);
    return ok ? value : fallback;
}

// DPHz1, DPHz5, DPHz23: three distinct whole numbers from 1 to 99, all or none.
void readVatRates(const IniFile &ini, Config &c)
{
    // Pointers to members let one loop fill z1, z5 and z23 of the same VatRates.
    const struct
    {
        const char *key;
        int VatRates::*rate;
    } keys[] = {{"DPHz1", &VatRates::z1}, {"DPHz5", &VatRates::z5}, {"DPHz23", &VatRates::z23}};
    VatRates rates;
    QStringList problems;
    for (const auto &k : keys) {
        const QString text = readText(ini, k.key, QString());
        // A missing or empty key keeps that rate's VatRates default, which still takes part in the
        // distinctness check below.
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (!ok || value < 1 || value > 99)
            problems << QStringLiteral("%1=%2").arg(QLatin1String(k.key), text);
        else
            rates.*k.rate = value;
    }
    // Distinctness is checked only when every present key parsed, and it compares the merged set,
    // so one key set alone can collide with another rate's default and reject the whole set.
    if (problems.isEmpty() &&
        (rates.z1 == rates.z5 || rates.z1 == rates.z23 || rates.z5 == rates.z23)) {
        problems << QStringLiteral("DPHz1=%1, DPHz5=%2, DPHz23=%3 nejsou tři různé sazby")
                        .arg(rates.z1)
                        .arg(rates.z5)
                        .arg(rates.z23);
    }
    if (problems.isEmpty()) {
        c.vatRates = rates;
        return;
    }
    // Any problem discards even the valid keys, so the rates are never a mix of configured and
    // default values.
    c.vatRates = VatRates{};
    c.vatRatesProblem =
        QStringLiteral("Sazby DPH v prodej.ini (DPHz1, DPHz5, DPHz23) musí být tři různá celá "
                       "čísla od 1 do 99: %1. Platí výchozí sazby 10, 15 a 21 %.")
            .arg(problems.join(QStringLiteral(", ")));
}

} // namespace

QString configFileName()
{
    return QStringLiteral("prodej.ini");
}

Config Config::load(const QString &iniPath)
{
    const IniFile ini = IniFile::load(iniPath);
    Config c;
    c.cisloPC = readText(ini, "CisloPC", c.cisloPC);
    c.stredisko = readText(ini, "Stredisko", c.stredisko);
    c.ip = readText(ini, "IP", c.ip);
    c.user = readText(ini, "User", c.user);
    c.password = readText(ini, "Password", c.password);
    c.sqlPort = readInteger(ini, "SQLport", c.sqlPort);
    // Config().sqlPort reads the member default again instead of the rejected value, so
    // SQLport=70000 or 0 becomes 3306.
    if (c.sqlPort < 1 || c.sqlPort > 65535)
        c.sqlPort = Config().sqlPort; // no such port: the server's usual one
    c.panel = readInteger(ini, "Panel", c.panel);
    c.dotykMonitor = readYesNo(ini, "DotykMonitor", c.dotykMonitor);
    c.typUctenky = readInteger(ini, "typUctenky", c.typUctenky);
    c.prepocitatStav = readYesNo(ini, "prepocitatStav", c.prepocitatStav);
    c.testovatVerzi = readYesNo(ini, "testovatVerzi", c.testovatVerzi);
    c.aktualizaceURL = readText(ini, "AktualizaceURL", c.aktualizaceURL);
    c.terminal = readInteger(ini, "Terminal", c.terminal);
    c.platbaKartou = readYesNo(ini, "platbaKartou", c.platbaKartou);
    c.otevreniSupliku = readText(ini, "OtevreniSupliku", c.otevreniSupliku);
    c.suplikZarizeni = readText(ini, "SuplikZarizeni", c.suplikZarizeni);
    c.nepovolitDoMinusu = readYesNo(ini, "nepovolitDoMinusu", c.nepovolitDoMinusu);
    c.zobrazitJKPOV = readYesNo(ini, "ZobrazitJKPOV", c.zobrazitJKPOV);
    // An out-of-range wait is clamped rather than reset: 0 becomes 1 and 300 becomes 60.
    c.cekaniNaTisk = std::clamp(readInteger(ini, "CekaniNaTisk", c.cekaniNaTisk), 1, 60);
    c.tiskDoSlozky = readText(ini, "TiskDoSlozky", c.tiskDoSlozky);
    readVatRates(ini, c);
    c.pokladnaDatabaze = readText(ini, "pokladnaDATABAZE", c.pokladnaDatabaze);
    c.pokladnaStredisko = readText(ini, "pokladnaSTREDISKO", c.pokladnaStredisko);
    // EET reads its own section with the branch, the workstation number and the absolute folder of
    // the ini file.
    c.eet = EetSettings::read(ini, c.stredisko, c.cisloPC, QFileInfo(iniPath).absolutePath());
    c.qr = QrSettings::read(ini, c.stredisko);
    c.staffSignIn =
        ini.value(QStringLiteral("Obsluha"), QStringLiteral("Zapnuto")) == QLatin1String("A");
    bool ok = false;
    // A comma decimal separator is accepted, so "2,5" reads as 2.5 minutes. A non-number gives 5,
    // and values are clamped to 0 through 240.
    const double idle =
        ini.value(QStringLiteral("Obsluha"), QStringLiteral("Necinnost"), QStringLiteral("5"))
            .replace(QLatin1Char(','), QLatin1Char('.'))
            .toDouble(&ok);
    c.idleMinutes = ok ? std::clamp(idle, 0.0, 240.0) : 5;
    return c;
}

Config Config::loadBesideExecutable()
{
    return load(text::executableFolder() + configFileName());
}

ConnectionSettings Config::connection() const
{
    ConnectionSettings s;
    s.host = ip;
    s.port = sqlPort;
    s.user = user;
    s.password = password;
    return s;
}

bool readTableServiceMode(const QString &folder)
{
    const IniFile ini = IniFile::load(QDir(folder).filePath(configFileName()));
    // The file is loaded again from the given folder instead of going through Config, so any
    // folder can be asked.
    return readText(ini, "Stoly", QStringLiteral("N")) == QLatin1String("A");
}

LaunchSwitches LaunchSwitches::parse(const QStringList &arguments)
{
    LaunchSwitches s;
    if (arguments.isEmpty())
        return s;
    const QString first = arguments.first();
    s.noPrint = first.compare(QLatin1String("/NETISK"), Qt::CaseInsensitive) == 0;
    s.designer = first == QLatin1String("/ES");
    return s;
}

// Writes SQL that fills an empty shop database with a believable demo shop:
// branches, products with EANs and quick numbers, customer cards, a year of
// receipts, goods receipts, delivery notes, terminal notes and a cash book.
// The same arguments always give the same data. With --staff it writes instead
// the shipped roles and three people with PINs, for trying sign-in.

#include "staff/permissions.h"
#include "staff/pin_hash.h"
#include "store/sql_text.h"
#include "text/text_utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTextStream>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// splitmix64: small, fast, and the same on every platform.
class Rng
{
public:
    // The generator's whole state is this one 64-bit value, so two generators built with the same
    // seed give the same sequence of numbers.
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    // Each call advances the state by a fixed step and then mixes the result, so the output
    // depends only on the seed and on how many numbers were drawn before.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Returns a value in 0..n-1. For n of zero or less it returns 0 without drawing, so no state
    // is used up then.
    int below(int n) { return n <= 0 ? 0 : int(next() % std::uint64_t(n)); }
    // Draws one number from 0..99, so chance(25) is true when the draw is 0..24 and chance(0) is
    // never true.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};

// A template for products. makeProducts cycles through these templates, so the product list is
// made of repeats of them.
struct Base
{
    const char *name;
    const char *shortName;
    const char *mj;
    bool pieces;  // sold in whole pieces only
    double price; // with VAT
    // A VAT rate in percent. makeProducts divides the gross price by (1 + dph/100) to get the net
    // price, and receipts group their totals by this rate. The table uses 0, 12 and 21.
    int dph;
    const char *group;
};

// The order of this table fixes which product number gets which template: product i uses entry i %
// 40.
const std::array<Base, 40> kBases = {{
    {"Rohlík tukový", "Rohlik", "ks", true, 3.9, 12, "pečivo"},
    {"Chléb kmínový", "Chleb kmin", "ks", true, 39.9, 12, "pečivo"},
    {"Houska cereální", "Houska cer", "ks", true, 7.5, 12, "pečivo"},
    {"Mléko polotučné 1 l", "Mleko 1l", "ks", true, 24.9, 12, "mléčné"},
    {"Máslo 250 g", "Maslo", "ks", true, 54.9, 12, "mléčné"},
    {"Jogurt bílý 150 g", "Jogurt bily", "ks", true, 12.9, 12, "mléčné"},
    {"Eidam 30 %", "Eidam 30", "kg", false, 189.0, 12, "mléčné"},
    {"Tvaroh měkký 250 g", "Tvaroh", "ks", true, 29.9, 12, "mléčné"},
    {"Šunka dušená", "Sunka dus", "kg", false, 249.0, 12, "uzeniny"},
    {"Salám Vysočina", "Vysocina", "kg", false, 329.0, 12, "uzeniny"},
    {"Párky jemné", "Parky", "kg", false, 159.0, 12, "uzeniny"},
    {"Kuřecí prsní řízky", "Kure rizky", "kg", false, 219.0, 12, "maso"},
    {"Vepřová krkovice", "Krkovice", "kg", false, 169.0, 12, "maso"},
    {"Jablka červená", "Jablka", "kg", false, 39.9, 12, "ovoce"},
    {"Banány", "Banany", "kg", false, 34.9, 12, "ovoce"},
    {"Brambory konzumní", "Brambory", "kg", false, 19.9, 12, "zelenina"},
    {"Cibule žlutá", "Cibule", "kg", false, 24.9, 12, "zelenina"},
    {"Rajčata keříková", "Rajcata", "kg", false, 79.9, 12, "zelenina"},
    {"Mouka hladká 1 kg", "Mouka hl", "ks", true, 19.9, 12, "trvanlivé"},
    {"Cukr krystal 1 kg", "Cukr", "ks", true, 24.9, 12, "trvanlivé"},
    {"Těstoviny vřetena 500 g", "Testoviny", "ks", true, 29.9, 12, "trvanlivé"},
    {"Rýže dlouhozrnná 1 kg", "Ryze", "ks", true, 44.9, 12, "trvanlivé"},
    {"Káva mletá 250 g", "Kava", "ks", true, 99.9, 12, "trvanlivé"},
    {"Čaj černý 20 sáčků", "Caj cerny", "ks", true, 34.9, 12, "trvanlivé"},
    {"Čokoláda mléčná 100 g", "Cokolada", "ks", true, 32.9, 12, "sladkosti"},
    {"Sušenky máslové", "Susenky", "ks", true, 24.9, 12, "sladkosti"},
    {"Minerální voda 1,5 l", "Voda 1,5l", "ks", true, 14.9, 12, "nápoje"},
    {"Limonáda pomerančová 2 l", "Limonada", "ks", true, 29.9, 21, "nápoje"},
    {"Pivo světlé výčepní 0,5 l", "Pivo 10", "ks", true, 17.9, 21, "nápoje"},
    {"Víno bílé suché 0,75 l", "Vino bile", "ks", true, 119.0, 21, "nápoje"},
    {"Prací prášek 3 kg", "Praci pr", "ks", true, 219.0, 21, "drogerie"},
    {"Mýdlo tekuté 500 ml", "Mydlo tek", "ks", true, 49.9, 21, "drogerie"},
    {"Toaletní papír 8 rolí", "Toal papir", "ks", true, 89.9, 21, "drogerie"},
    {"Zubní pasta 75 ml", "Zub pasta", "ks", true, 44.9, 21, "drogerie"},
    {"Baterie AA 4 ks", "Baterie AA", "ks", true, 79.0, 21, "ostatní"},
    {"Noviny denní", "Noviny", "ks", true, 25.0, 0, "tisk"},
    {"Časopis týdeník", "Casopis", "ks", true, 49.0, 0, "tisk"},
    {"Kniha křížovek", "Krizovky", "ks", true, 39.0, 0, "tisk"},
    {"Dárkový poukaz", "Poukaz", "ks", true, 500.0, 0, "ostatní"},
    {"Igelitová taška", "Taska", "ks", true, 2.0, 21, "ostatní"},
}};

// One product as it is written to every branch and used on receipts and stock documents.
struct Product
{
    // jkpov is the product number as text, starting at 100001. nazev and zkratka are cut to 40 and
    // 20 characters once a variant suffix is added.
    QString jkpov, nazev, zkratka, mj, ean, skupina;
    bool pieces;
    // pcsd is the gross price, pc is the net price, nc is a cost price a bit below pc, and slevakc
    // is a fixed per-unit discount, or 0 when there is none.
    double pcsd, pc, nc, slevakc;
    // fofr is the quick number; 0 means the product has none.
    int dph, fofr;
};

// The command-line values after clamping. branches is at least 1 and every count is at least 0.
struct Args
{
    int branches, products, cards, receiptLines, terminalNotes, goodsReceipts, deliveryNotes;
    // The day after the year of receipts. Terminal notes fall on this day, and the cash book
    // counts back from it.
    QDate end;
    std::uint64_t seed;
};

QString q(const QString &v)
{
    return sql::quote(v);
}

QString num(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// Rounds to 0.01. Money is stored rounded this way, while unit prices use round4.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

double round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

// Branch 0 is always "777". Other branches get their index padded to three digits, for example 1
// gives "001" and 12 gives "012".
QString branchCode(int i)
{
    return i == 0 ? QStringLiteral("777") : QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Pads the body to 12 digits and appends the check digit. Digits at even positions weigh 1 and
// those at odd positions weigh 3. For 859000000003 the sum is 8+15+9+9 = 41, so the check digit is
// (10-1)%10 = 9.
QString ean13(std::uint64_t body12)
{
    QString digits = QStringLiteral("%1").arg(body12, 12, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits.at(i).digitValue() * (i % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

// Collects rows and writes them as multi-row INSERTs.
class Inserter
{
public:
    // Keeps a reference to the stream, so the stream must outlive the inserter. head is the
    // "INSERT INTO table (columns)" part that every batch repeats.
    Inserter(QTextStream &out, QString head) : m_out(out), m_head(std::move(head)) {}
    // Writes whatever is still pending when the inserter goes out of scope. An inserter declared
    // later is destroyed first, so its last batch comes before the last batch of one declared
    // earlier.
    ~Inserter() { flush(); }
    void add(const QString &row)
    {
        m_rows.append(row);
        // Caps each statement at 500 rows, so large tables come out as many INSERTs rather than
        // one huge one.
        if (m_rows.size() >= 500)
            flush();
    }
    // Writes nothing when no rows are pending, so calling it twice, or once from the destructor
    // after a full batch, does not emit an empty INSERT.
    void flush()
    {
        if (m_rows.isEmpty())
            return;
        m_out << m_head << " VALUES\n" << m_rows.join(QStringLiteral(",\n")) << ";\n";
        m_rows.clear();
    }

private:
    QTextStream &m_out;
    QString m_head;
    QStringList m_rows;
};

// Uses the shared generator only for cost prices. That is the first use of the seed, so changing
// the number of products shifts every later random value.
std::vector<Product> makeProducts(Rng &rng, int count)
{
    std::vector<Product> products;
    for (int i = 0; i < count; ++i) {
        const Base &b = kBases[i % kBases.size()];
        // variant counts how many times the 40 templates have wrapped around. Product 45 uses
        // template 5 with variant 1, so its name gets the suffix " 1".
        const int variant = i / int(kBases.size());
        Product p;
        p.jkpov = QString::number(100001 + i);
        p.nazev = QString::fromUtf8(b.name);
        p.zkratka = QString::fromUtf8(b.shortName);
        if (variant > 0) {
            p.nazev = (p.nazev + QStringLiteral(" %1").arg(variant)).left(40);
            p.zkratka = (p.zkratka + QStringLiteral(" %1").arg(variant)).left(20);
        }
        p.mj = QString::fromUtf8(b.mj);
        p.pieces = b.pieces;
        p.skupina = QString::fromUtf8(b.group);
        p.dph = b.dph;
        // Each variant raises the price by 5 %, repeating after 7 variants. Variant 0 keeps the
        // template price, and variant 7 has the same price as variant 0.
        p.pcsd = round2(b.price * (1.0 + 0.05 * (variant % 7)));
        // Product 0 has a gross price of 3.9 at 12 %, so its net price is 3.9 / 1.12 = 3.4821
        // after rounding to four places.
        p.pc = round4(p.pcsd / (1.0 + b.dph / 100.0));
        // The cost price is 70 % to 84 % of the net price, in steps of 1 %.
        p.nc = round4(p.pc * (0.7 + 0.01 * rng.below(15)));
        // Products 5, 28, 51 and so on (i % 23 == 5) get a fixed discount of 10 % of the gross
        // price. writeProducts and writeReceipts write slevaproc as 10 for exactly these products.
        p.slevakc = i % 23 == 5 ? round2(p.pcsd * 0.1) : 0.0;
        // Each product gets a 12-digit body spaced 7 apart, so the EANs differ as long as the body
        // stays at 12 digits.
        p.ean = ean13(859000000000ULL + std::uint64_t(i) * 7 + 3);
        // Only even products among the first 200 get a quick number. Product 0 gets 1, product 2
        // gets 2 and product 198 gets 100, so there are at most 100 quick numbers.
        p.fofr = i < std::min(count, 200) && i % 2 == 0 ? i / 2 + 1 : 0;
        products.push_back(p);
    }
    return products;
}

// Uses no random numbers, so branch data depends only on the branch count. Towns repeat after ten
// branches.
void writeBranches(QTextStream &out, const Args &a)
{
    static const char *towns[] = {"Praha",   "Brno",      "Ostrava", "Plzeň", "Olomouc",
                                  "Liberec", "Pardubice", "Zlín",    "Kolín", "Tábor"};
    Inserter ins(out, QStringLiteral("INSERT INTO strediska (stredisko, nazev, ulice, mesto, psc, "
                                     "telefon, ico, dic, evid_platby)"));
    for (int b = 0; b < a.branches; ++b) {
        const QString town = QString::fromUtf8(towns[b % 10]);
        // The ico goes up by 1013 per branch, and the dic is the same number with "CZ" in front.
        const QString ico = QString::number(25000000 + b * 1013);
        ins.add(QStringLiteral("(%1,%2,%3,%4,%5,%6,%7,%8,%9)")
                    .arg(q(branchCode(b)), q(QStringLiteral("Smíšené zboží %1").arg(town)),
                         q(QStringLiteral("Nádražní %1").arg(b + 12)), q(town),
                         q(QStringLiteral("%1 00").arg(110 + b * 37)),
                         q(QStringLiteral("+420 602 %1").arg(100200 + b)), q(ico),
                         q(QStringLiteral("CZ") + ico),
                         q(b % 2 ? QStringLiteral("N") : QStringLiteral("A"))));
    }
}

void writeProducts(QTextStream &out, const Args &a, const std::vector<Product> &products)
{
    Inserter ins(
        out, QStringLiteral(
                 "INSERT INTO seznam (stredisko, jkpov, nazev, zkratka, popis, popis2, povaha, mj, "
                 "pc, pcsd, dph, slevaproc, slevakc, nc, pnc, aktivni, fofrcislo, ean, skupina)"));
    Inserter extra(out, QStringLiteral("INSERT INTO seznamean (stredisko, ean, jkpov)"));
    // Every branch gets the full product list, so the seznam table receives branches × products
    // rows.
    for (int b = 0; b < a.branches; ++b) {
        const QString br = q(branchCode(b));
        for (std::size_t i = 0; i < products.size(); ++i) {
            const Product &p = products[i];
            // Products 96, 193 and so on (i % 97 == 96) are written as inactive.
            const bool active = i % 97 != 96;
            ins.add(QStringLiteral(
                        "(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17,%18,%19)")
                        .arg(br, q(p.jkpov), q(p.nazev), q(p.zkratka), q(p.skupina), q(QString()),
                             q(p.pieces ? QStringLiteral("K") : QString()), q(p.mj), num(p.pc, 4))
                        .arg(num(p.pcsd, 4), QString::number(p.dph),
                             num(p.slevakc > 0 ? 10.0 : 0.0, 2), num(p.slevakc, 4), num(p.nc, 4),
                             num(p.nc, 4), q(active ? QStringLiteral("A") : QStringLiteral("N")),
                             QString::number(p.fofr), q(p.ean), q(p.skupina)));
            // Products 3, 13, 23 and so on also get a second EAN in seznamean. It is built from a
            // different body, so it does not match any main EAN.
            if (i % 10 == 3)
                extra.add(QStringLiteral("(%1,%2,%3)")
                              .arg(br, q(ean13(859100000000ULL + i)), q(p.jkpov)));
        }
    }
}

// Card numbers run from 2000 upward, and writeReceipts picks card numbers from the same range. The
// discount cycles 5, 10, 15, and firm names get the card index as a suffix once the six names
// repeat.
void writeCards(QTextStream &out, const Args &a)
{
    static const char *firms[] = {"Stavby Novák s.r.o.",  "Pekařství Dvořák", "Hospoda U Lípy",
                                  "Školní jídelna Sever", "Autoservis Král",  "Květinářství Růže"};
    Inserter ins(out, QStringLiteral("INSERT INTO zakarty (cislokarty, sleva, nazevpodni, ico)"));
    for (int c = 0; c < a.cards; ++c) {
        ins.add(QStringLiteral("(%1,%2,%3,%4)")
                    .arg(q(QStringLiteral("%1").arg(2000 + c)), QString::number(5 * (1 + c % 3)),
                         q(QString::fromUtf8(firms[c % 6]) +
                           (c >= 6 ? QStringLiteral(" %1").arg(c) : QString())),
                         q(QString::number(40000000 + c * 17))));
    }
}

// One line of a receipt, kept until the receipt's VAT totals are known. Those totals are repeated
// on every row of the receipt.
struct Line
{
    const Product *p;
    // pocet is a whole number of pieces, 1 for goods sold by weight. mnoz is the quantity actually
    // sold.
    int pocet;
    // pcsd is the unit price after both discounts. cenar0 is the line at the full gross price,
    // cenar is what is charged, and sleva covers only the percentage discount.
    double mnoz, pcsd, cenar0, cenar, sleva;
};

// Uses no receipts and no products in its arithmetic when either is missing; it writes nothing and
// draws no random numbers then.
void writeReceipts(QTextStream &out, Rng &rng, const Args &a, const std::vector<Product> &products)
{
    if (a.receiptLines <= 0 || products.empty())
        return;
    // The 365 days before the end day, so that the demo's "today" starts empty.
    const QDateTime first(a.end.addDays(-365), QTime(7, 0));
    // A receipt averages 4.5 lines, so 2 / 9 of the line count gives enough receipts. The default
    // of 10000 lines gives 2222 receipts.
    const int receipts = std::max(1, a.receiptLines * 2 / 9); // 4.5 lines on average
    const qint64 span = qint64(365) * 13 * 3600;              // open 7:00 to 20:00
    // Receipt numbers start again at 1 for each branch in each calendar year.
    std::map<std::pair<int, int>, int> running;               // (branch, year) -> last number
    int written = 0;
    Inserter ins(
        out,
        QStringLiteral(
            "INSERT INTO uctenky (cisuctenky, datum, stredisko, jkpov, nazev, zkratka, popis, "
            "popis2, povaha, pocet, mnoz, mj, pc, pcsd0, slevaproc, slevakc, pcsd, dph, cenar0, "
            "cenar, sleva, cislokarty, soucetu, soucetuzao, typplatby, platil, id2, z0, z5, z1, "
            "z23, d5, d1, d23, vydejka, nc, stul, ean)"));
    for (int r = 0; r < receipts && written < a.receiptLines; ++r) {
        // Receipts are spread evenly over the opening hours of the year. For r = receipts / 2 the
        // offset is half the span, which comes out as day 182 at 13:30.
        const qint64 offset = span * r / receipts;
        const QDateTime when = first.addDays(offset / (13 * 3600)).addSecs(offset % (13 * 3600));
        const int branch = rng.below(a.branches);
        // Reads the year from the receipt's own time, so a year that spans New Year restarts
        // numbering at the turn of the year.
        const int number = ++running[{branch, when.date().year()}];
        // The receipt number joins the two-digit year and the branch code, then appends a
        // five-digit counter. In 2024 at branch 777 the first receipt is 24777 × 100000 + 1 =
        // 2477700001.
        const qint64 cisuctenky =
            (QString::number(when.date().year() - 2000) + branchCode(branch)).toLongLong() *
                100000 +
            number;
        // About a quarter of receipts are paid by card.
        const bool card = rng.chance(25);
        // About a tenth of receipts carry a card discount of 5, 10 or 15 % and a random card
        // number. When there are no cards, no random number is drawn here.
        const int discount = a.cards > 0 && rng.chance(10) ? 5 * (1 + rng.below(3)) : 0;
        const QString cardNumber =
            discount ? QString::number(2000 + rng.below(a.cards)) : QString();

        // The last receipt is shortened, so the total number of lines equals the requested count
        // exactly.
        const int count = std::min(1 + rng.below(8), a.receiptLines - written);
        std::vector<Line> lines;
        std::map<int, double> byRate;
        double total = 0;
        for (int l = 0; l < count; ++l) {
            const Product &p = products[std::size_t(rng.below(int(products.size())))];
            Line line{&p, p.pieces ? 1 + rng.below(3) : 1, 0, 0, 0, 0, 0};
            // Goods sold by weight get 0.1 to 2.0 units, in steps of 0.1.
            line.mnoz = p.pieces ? line.pocet : 0.1 * (1 + rng.below(20));
            const double listPrice = p.pcsd - p.slevakc;
            line.pcsd = round4(listPrice * (100 - discount) / 100.0);
            line.cenar0 = round2(p.pcsd * line.mnoz);
            line.cenar = round2(line.pcsd * line.mnoz);
            // Example: pcsd 100, slevakc 10, discount 5 %, quantity 2. listPrice is 90, the unit
            // price is 85.5, cenar0 is 200, cenar is 171 and sleva is 180 − 171 = 9.
            line.sleva = round2(listPrice * line.mnoz) - line.cenar;
            // Sums what is charged for each VAT rate. The z and d columns below split these sums
            // into net amount and tax.
            byRate[p.dph] += line.cenar;
            total += line.cenar;
            lines.push_back(line);
        }
        const double z0 = round2(byRate[0]);
        // Today's rates, as the demo's prodej.ini gives them: DPHz1=12, DPHz23=21;
        // DPHz5=15 is no longer charged.
        const double z5 = round2(byRate[15] / 1.15), d5 = round2(byRate[15] - z5);
        const double z1 = round2(byRate[12] / 1.12), d1 = round2(byRate[12] - z1);
        // The gross sum is split into net and tax: 121 at 21 % gives z23 = 100 and d23 = 21.
        const double z23 = round2(byRate[21] / 1.21), d23 = round2(byRate[21] - z23);
        total = round2(total);
        const double rounded = std::round(total);
        // A card payment records 0 paid. Cash is the rounded total raised to the next hundred, so
        // 243.40 is rounded to 243 and gives 300 paid.
        const int paid = card ? 0 : int(std::ceil(rounded / 100.0) * 100);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const Line &line = lines[l];
            const Product &p = *line.p;
            // Every row of a receipt repeats its number, time, card, totals and VAT split. id2 is
            // the 1-based line index within the receipt.
            ins.add(
                QStringLiteral(
                    "(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17,%18,%19,"
                    "%20,")
                    .arg(QString::number(cisuctenky), q(text::formatDateTime(when)),
                         q(branchCode(branch)), q(p.jkpov), q(p.nazev), q(p.zkratka), q(p.skupina),
                         q(QString()), q(p.pieces ? QStringLiteral("K") : QString()))
                    .arg(QString::number(line.pocet), num(line.mnoz, 3), q(p.mj), num(p.pc, 4),
                         num(p.pcsd, 4), num(p.slevakc > 0 ? 10.0 : 0.0, 2), num(p.slevakc, 4),
                         num(line.pcsd, 4), QString::number(p.dph))
                    .arg(num(line.cenar0, 2), num(line.cenar, 2)) +
                QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17,%18)")
                    .arg(num(line.sleva, 2),
                         cardNumber.isEmpty() ? QStringLiteral("NULL") : q(cardNumber),
                         num(total, 2), num(rounded, 2),
                         q(card ? QStringLiteral("K") : QStringLiteral("H")), QString::number(paid),
                         QString::number(l + 1), num(z0, 2), num(z5, 2))
                    .arg(num(z1, 2), num(z23, 2), num(d5, 2), num(d1, 2), num(d23, 2),
                         QStringLiteral("0"), num(p.nc, 4), q(QString()), q(QString())));
        }
        // The loop stops once the requested number of lines is written, even if fewer receipts
        // than planned have been made.
        written += count;
    }
}

// Writes goods receipts and then delivery notes. Each block has its own pair of inserters, so the
// first block is fully flushed before the second begins.
void writeStockDocuments(QTextStream &out, Rng &rng, const Args &a,
                         const std::vector<Product> &products)
{
    // Documents are dated from this day up to and including the end day. The opening stock uses
    // this first day itself.
    const QDate start = a.end.addDays(-364);
    {
        Inserter head(out, QStringLiteral("INSERT INTO prijem (cislodokla, datum, nazevpodni)"));
        Inserter lines(
            out,
            QStringLiteral(
                "INSERT INTO prirad (cislodokla, stredisko, jkpov, nazev, mnoz, nc, zustatek)"));
        // An opening stock for every product of every branch, then regular deliveries.
        for (int b = 0; b < a.branches; ++b) {
            // The opening stock of each branch is document "P" + branch code + "-0000", for
            // example P777-0000.
            const QString doc = QStringLiteral("P%1-0000").arg(branchCode(b));
            head.add(
                QStringLiteral("(%1,%2,%3)")
                    .arg(q(doc), q(text::formatDate(start)), q(QStringLiteral("Počáteční stav"))));
            for (const Product &p : products) {
                // Piece goods start with 50 to 199 units and goods sold by weight with 20 to 79.
                // zustatek is written equal to mnoz, so the whole delivery counts as still in
                // stock.
                const int m = p.pieces ? 50 + rng.below(150) : 20 + rng.below(60);
                lines.add(QStringLiteral("(%1,%2,%3,%4,%5,%6,%7)")
                              .arg(q(doc), q(branchCode(b)), q(p.jkpov), q(p.nazev),
                                   QString::number(m), num(p.nc, 4), QString::number(m)));
            }
        }
        // Document numbers count across all branches, so d = 7 at branch 1 gives P001-0007.
        // Without products, no documents are written.
        for (int d = 1; d <= a.goodsReceipts && !products.empty(); ++d) {
            const int b = rng.below(a.branches);
            const QString doc =
                QStringLiteral("P%1-%2").arg(branchCode(b)).arg(d, 4, 10, QLatin1Char('0'));
            head.add(QStringLiteral("(%1,%2,%3)")
                         .arg(q(doc), q(text::formatDate(start.addDays(rng.below(365)))),
                              q(QStringLiteral("Velkoobchod Jih a.s."))));
            // Each goods receipt gets between 5 and 14 lines, each with 10 to 59 units.
            for (int l = 0; l < 5 + rng.below(10); ++l) {
                const Product &p = products[std::size_t(rng.below(int(products.size())))];
                const int m = 10 + rng.below(50);
                lines.add(QStringLiteral("(%1,%2,%3,%4,%5,%6,%7)")
                              .arg(q(doc), q(branchCode(b)), q(p.jkpov), q(p.nazev),
                                   QString::number(m), num(p.nc, 4), QString::number(m)));
            }
        }
    }
    {
        Inserter head(out, QStringLiteral("INSERT INTO dl (cislodokla, datum, nazevpodni)"));
        Inserter lines(
            out,
            QStringLiteral("INSERT INTO dlrad (cislodokla, stredisko, jkpov, nazev, mnoz, nc)"));
        // Delivery notes use the prefix D and their own numbering, and all go to one customer.
        // Each line has 1 to 5 units.
        for (int d = 1; d <= a.deliveryNotes && !products.empty(); ++d) {
            const int b = rng.below(a.branches);
            const QString doc =
                QStringLiteral("D%1-%2").arg(branchCode(b)).arg(d, 4, 10, QLatin1Char('0'));
            head.add(QStringLiteral("(%1,%2,%3)")
                         .arg(q(doc), q(text::formatDate(start.addDays(rng.below(365)))),
                              q(QStringLiteral("Hospoda U Lípy"))));
            for (int l = 0; l < 2 + rng.below(6); ++l) {
                const Product &p = products[std::size_t(rng.below(int(products.size())))];
                lines.add(QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                              .arg(q(doc), q(branchCode(b)), q(p.jkpov), q(p.nazev),
                                   QString::number(1 + rng.below(5)), num(p.nc, 4)));
            }
        }
    }
}

// Every note is for branch 777 and dated the end day. Each note has between 3 and 8 lines.
void writeTerminalNotes(QTextStream &out, Rng &rng, const Args &a,
                        const std::vector<Product> &products)
{
    Inserter ins(
        out,
        QStringLiteral("INSERT INTO dlterm (odberatel, datumcas, datum, cas, terminal, stredisko, "
                       "jkpov, mnoz, nazev, mj, pc, dph, pcsd)"));
    for (int n = 0; n < a.terminalNotes && !products.empty(); ++n) {
        // Times are spread over the end day: note 3 gets 11:21. The hour repeats after ten notes.
        const QDateTime when(a.end, QTime(8 + n % 10, (n * 7) % 60));
        // Customers are ODB001, ODB002 and so on, one per note.
        const QString customer = QStringLiteral("ODB%1").arg(n + 1, 3, 10, QLatin1Char('0'));
        for (int l = 0; l < 3 + rng.below(6); ++l) {
            const Product &p = products[std::size_t(rng.below(int(products.size())))];
            ins.add(QStringLiteral("(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13)")
                        .arg(q(customer), q(text::formatDateTime(when)),
                             q(when.toString(QStringLiteral("dd.MM.yyyy"))),
                             q(when.toString(QStringLiteral("HH:mm"))), QString::number(1 + n % 2),
                             q(branchCode(0)), q(p.jkpov), QString::number(1 + rng.below(6)),
                             q(p.nazev))
                        .arg(q(p.mj), num(p.pc, 4), QString::number(p.dph), num(p.pcsd, 4)));
        }
    }
}

// For each branch, writes twelve monthly dates counting back from the end day, with the end day
// itself included. Each date gets one cost entry, one cash inflow (P) and one cash outflow (V).
void writeCostsAndCashBook(QTextStream &out, Rng &rng, const Args &a)
{
    Inserter costs(out, QStringLiteral("INSERT INTO uctenkynakl (stredisko, jkpov, cenar, datum)"));
    Inserter cash(
        out, QStringLiteral("INSERT INTO kordan.pokladna (datum, stredisko, pohyb, kc, text)"));
    for (int b = 0; b < a.branches; ++b) {
        for (int m = 0; m < 12; ++m) {
            const QDate day = a.end.addMonths(-m);
            // The cost rows name product 100001, which is the number makeProducts gives to product
            // 0.
            costs.add(QStringLiteral("(%1,%2,%3,%4)")
                          .arg(q(branchCode(b)), q(QStringLiteral("100001")),
                               num(500 + rng.below(2000), 2),
                               q(text::formatDate(day) + QStringLiteral(" 12:00:00"))));
            // The inflow is 20000 to 29999 and the outflow 15000 to 22999, so every month shows a
            // positive balance.
            cash.add(QStringLiteral("(%1,%2,'P',%3,%4)")
                         .arg(q(text::formatDate(day)), q(branchCode(b)),
                              num(20000 + rng.below(10000), 2), q(QStringLiteral("Tržba"))));
            cash.add(QStringLiteral("(%1,%2,'V',%3,%4)")
                         .arg(q(text::formatDate(day)), q(branchCode(b)),
                              num(15000 + rng.below(8000), 2),
                              q(QStringLiteral("Odvod do banky"))));
        }
    }
}

// The roles the till ships and one person of each, PINs as the README lists them.
void writeStaff(QTextStream &out)
{
    // INSERT IGNORE lets the roles be written again into a database that already has them, without
    // the statement failing.
    for (const staff::Role &r : staff::defaultRoles())
        out << QStringLiteral("INSERT IGNORE INTO obsluha_role (role, prava, max_sleva) "
                              "VALUES (%1, %2, %3);\n")
                   .arg(q(r.name), q(r.rightsText()))
                   .arg(r.maxDiscount);
    // Each person names a role by the same text as a role name above. The PIN is stored only as
    // the output of pin::hash.
    const struct
    {
        const char16_t *name, *role, *pin;
    } people[] = {{u"Jana", u"Vedoucí", u"1111"},
                  {u"Eva", u"Pokladní", u"2222"},
                  {u"Tomáš", u"Číšník", u"3333"}};
    for (const auto &p : people)
        out << QStringLiteral("INSERT INTO obsluha (jmeno, role, pin) VALUES (%1, %2, %3);\n")
                   .arg(q(QString::fromUtf16(p.name)), q(QString::fromUtf16(p.role)),
                        q(pin::hash(QString::fromUtf16(p.pin))));
}

} // namespace

// Writes the whole demo as a single transaction, or only the staff rows when --staff is set.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes SQL for a demo shop to standard output."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("branches"), QStringLiteral("Branches (the first is 777)."),
         QStringLiteral("n"), QStringLiteral("2")},
        {QStringLiteral("products"), QStringLiteral("Products of each branch."),
         QStringLiteral("n"), QStringLiteral("1000")},
        {QStringLiteral("cards"), QStringLiteral("Customer cards."), QStringLiteral("n"),
         QStringLiteral("50")},
        {QStringLiteral("receipt-lines"), QStringLiteral("Receipt lines over the last year."),
         QStringLiteral("n"), QStringLiteral("10000")},
        {QStringLiteral("terminal-notes"), QStringLiteral("Terminal delivery notes."),
         QStringLiteral("n"), QStringLiteral("5")},
        {QStringLiteral("goods-receipts"), QStringLiteral("Goods receipts."), QStringLiteral("n"),
         QStringLiteral("50")},
        {QStringLiteral("delivery-notes"), QStringLiteral("Delivery notes."), QStringLiteral("n"),
         QStringLiteral("30")},
        {QStringLiteral("end"), QStringLiteral("The day after the year of receipts (yyyy-mm-dd)."),
         QStringLiteral("date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("n"),
         QStringLiteral("20151")},
        {QStringLiteral("staff"), QStringLiteral("Only the roles and three people with PINs.")},
    };
    parser.addOptions(options);
    parser.process(app);
    // Text that is not a number gives 0, which the clamping below turns into the smallest allowed
    // value.
    auto number = [&](const char *name) { return parser.value(QLatin1String(name)).toInt(); };
    // At least one branch is kept, because the generator below picks branches with
    // below(a.branches) and branch 777 must exist.
    Args a{std::max(1, number("branches")),
           std::max(0, number("products")),
           std::max(0, number("cards")),
           std::max(0, number("receipt-lines")),
           std::max(0, number("terminal-notes")),
           std::max(0, number("goods-receipts")),
           std::max(0, number("delivery-notes")),
           QDate::fromString(parser.value(QStringLiteral("end")), QStringLiteral("yyyy-MM-dd")),
           parser.value(QStringLiteral("seed")).toULongLong()};
    // Checked before anything is written, so a bad date leaves the output empty and exits with 2.
    if (!a.end.isValid()) {
        QTextStream(stderr) << "--end: expected yyyy-mm-dd\n";
        return 2;
    }

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << "SET NAMES utf8mb4;\n";
    // The staff output needs no random numbers and no transaction.
    if (parser.isSet(QStringLiteral("staff"))) {
        writeStaff(out);
        return 0;
    }
    // With autocommit off, all rows become visible only at the COMMIT at the end.
    out << "SET autocommit=0;\n";
    // One generator is shared by every writer in this order. Reordering the calls, or adding a
    // draw, changes all later data for the same seed.
    Rng rng(a.seed);
    const std::vector<Product> products = makeProducts(rng, a.products);
    writeBranches(out, a);
    writeProducts(out, a, products);
    writeCards(out, a);
    writeReceipts(out, rng, a, products);
    writeStockDocuments(out, rng, a, products);
    writeTerminalNotes(out, rng, a, products);
    writeCostsAndCashBook(out, rng, a);
    // Each writer's inserters have flushed by the time it returns, so every row comes before this
    // COMMIT.
    out << "COMMIT;\n";
    return 0;
}

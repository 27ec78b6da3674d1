/*
 * Text and number helpers behind what the cashier and the printers show. formatAmount and
 * formatWholeAmount share one path: scaledMagnitude rounds the absolute value in decimal,
 * groupedWholePart spaces the thousands, and withSign adds the minus last, so the sign never
 * affects the rounding. The rest are standalone string, padding, rounding, file and date routines.
 */
#include "text/text_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdint>

namespace text {

QString fixScannerDigits(const QString &typed)
{
    // The two strings pair by position, so they must stay the same length; characters in neither
    // pass unchanged.
    static const QString from = QStringLiteral("~!+@ě#š$č%ř^ž&ý*á(í)é");
    static const QString to = QStringLiteral("°11223344556677889900");
    QString out = typed.left(255);
    for (QChar &c : out) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return out;
}

double roundHalfAway(double value)
{
    // Beyond 2^52 every double is whole already; this also keeps the cast defined.
    if (!std::isfinite(value) || std::fabs(value) >= 4503599627370496.0)
        return value;
    // Adding or subtracting 0.5 before the cast truncates toward zero rounds halves outward: 2.5
    // gives 3, -2.5 gives -3.
    const auto whole = static_cast<std::int64_t>(value >= 0 ? value + 0.5 : value - 0.5);
    return static_cast<double>(whole);
}

double roundToDigits(int digits, double value)
{
    long double power = 1.0L;
    for (int i = 0; i < std::abs(digits); ++i)
        power *= 10.0L;
    // A negative count rounds to tens or hundreds: digits -2 gives power 0.01, so 1234 becomes
    // 12.34, then 12, then 1200.
    if (digits < 0)
        power = 1.0L / power;
    const auto scaled = static_cast<double>(value * power);
    return static_cast<double>(roundHalfAway(scaled) / power);
}

namespace {

// |value| rounded half away to the given decimals, taken from its 15-digit
// decimal form so that 2.675 is 268 hundredths as the cashier reads it.
std::int64_t scaledMagnitude(double value, int decimals)
{
    double magnitude = std::fabs(value);
    for (int i = 0; i < decimals; ++i)
        magnitude *= 10.0;
    // Printing to 15 significant digits and reading the text back drops binary residue below that
    // precision before the +0.5 and floor.
    magnitude = QString::number(magnitude, 'g', 15).toDouble();
    return static_cast<std::int64_t>(std::floor(magnitude + 0.5));
}

// Thousands apart by a plain space (printers and the pole display have no
// narrow one): 1234567 -> "1 234 567".
QString groupedWholePart(std::int64_t whole)
{
    QString digits = QString::number(whole);
    // Inserting from the right keeps earlier positions valid: "1234567" gets a space at 4, then at
    // 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

QString withSign(double value, std::int64_t scaled, const QString &text)
{
    // A value that rounds to zero gets no minus: -0.001 gives "0,00".
    return value < 0 && scaled != 0 ? QLatin1Char('-') + text : text;
}

} // namespace

QString formatAmount(double value)
{
    const std::int64_t cents = scaledMagnitude(value, 2);
    const QString hundredths = QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    // -52.5 gives 5250 cents, whole part 52 and hundredths "50", then the minus: "-52,50".
    return withSign(value, cents, groupedWholePart(cents / 100) + kDecimalComma + hundredths);
}

QString formatWholeAmount(double value)
{
    const std::int64_t whole = scaledMagnitude(value, 0);
    return withSign(value, whole, groupedWholePart(whole));
}

QString formatNumber(double value)
{
    QString t = QString::number(value, 'g', 15);
    return t.replace(QLatin1Char('.'), kDecimalComma);
}

QString readableAge(qint64 minutes)
{
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    // 2879 minutes still give "47 h 59 min"; 2880 gives "2 dní".
    if (minutes < 48 * 60)
        return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1 dní").arg(minutes / (24 * 60));
}

QString padLeft(const QString &text, int width)
{
    // Text longer than the width comes back whole, not cut to the width.
    return text.size() >= width ? text : blanks(width - int(text.size())) + text;
}

QString padRight(const QString &text, int width)
{
    return text.size() >= width ? text : text + blanks(width - int(text.size()));
}

QString centre(const QString &text, int width)
{
    QString out = text;
    bool atEnd = true;
    while (out.size() < width) {
        if (atEnd)
            out.append(QLatin1Char(' '));
        else
            out.prepend(QLatin1Char(' '));
        // "ab" to width 5 goes "ab ", " ab ", " ab  ", so an odd remainder leaves the extra blank
        // at the end.
        atEnd = !atEnd;
    }
    return out;
}

QString blanks(int count)
{
    return count > 0 ? QString(count, QLatin1Char(' ')) : QString();
}

QString leftPart(const QString &text, int count)
{
    // A negative count is taken as 0 and gives an empty string.
    return text.left(std::max(count, 0));
}

QString rightPart(const QString &text, int count)
{
    return text.right(std::max(count, 0));
}

QString wordAt(const QString &text, QChar separator, int index)
{
    // value() gives an empty string past the last field: "a;b" with index 2 gives "".
    return index < 0 ? QString() : text.split(separator).value(index);
}

QString replaceChar(const QString &text, QChar character, const QString &replacement)
{
    QString out = text;
    return out.replace(character, replacement);
}

QString replaceTextNoCase(const QString &text, const QString &search, const QString &replacement)
{
    if (search.isEmpty())
        return text;
    QString out = text;
    return out.replace(search, replacement, Qt::CaseInsensitive);
}

QString fileProblem(const QString &path, bool writing)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("soubor neexistuje");
    if (info.isDir())
        return QStringLiteral("je to složka, ne soubor");
    if (writing ? !info.isWritable() : !info.isReadable())
        return writing ? QStringLiteral("chybí právo do souboru zapisovat")
                       : QStringLiteral("chybí právo soubor číst");
    // Reached when the file exists, is not a folder and passes the permission checks, yet opening
    // it still failed.
    return writing ? QStringLiteral("do souboru nelze zapisovat")
                   : QStringLiteral("soubor nelze číst");
}

QString executableFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

int yearOf(const QDate &date)
{
    return date.year();
}

QString formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatDateTime(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace text

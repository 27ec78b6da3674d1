#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

// Small text and number routines whose exact results reach the cashier, the
// customer display, the receipt and the SQL text.
namespace text {

// A scanner that types like a keyboard produces the top row's characters for
// digits under a Czech layout (ěščřžýáíé) or with Shift stuck (!@#$%^&*()).
// Repairs them; "~" becomes "°" so that "~~" types the quantity separator.
// The text is cut to 255 characters.
QString fixScannerDigits(const QString &typed);

// Half away from zero to a whole number.
double roundHalfAway(double value);
// Half away from zero to the given number of decimals (negative: tens, hundreds...).
double roundToDigits(int digits, double value);

// Every amount on a screen, a receipt, a report and the pole display is written
// one way, whatever the machine's regional settings: a decimal comma, thousands
// apart by a space, a zero before the comma. Typed numbers take "," or ".".
inline constexpr QChar kDecimalComma = QLatin1Char(',');
// 1234.5 -> "1 234,50", 12.5 -> "12,50", 0 -> "0,00", -52.5 -> "-52,50".
QString formatAmount(double value);
// 1234 -> "1 234", 0 -> "0".
QString formatWholeAmount(double value);

// A quantity or another number: up to 15 significant digits, the decimal
// comma ("2,5", "1577700001").
QString formatNumber(double value);

// How long something has waited: "12 min", "3 h 5 min", "4 dní".
QString readableAge(qint64 minutes);

QString padLeft(const QString &text, int width);
QString padRight(const QString &text, int width);
// Blanks added at the end, then in front, alternately, until the width is reached.
QString centre(const QString &text, int width);
QString blanks(int count);
QString leftPart(const QString &text, int count);
QString rightPart(const QString &text, int count);
// The index-th field between separators, from 0; empty when there are fewer.
QString wordAt(const QString &text, QChar separator, int index);
QString replaceChar(const QString &text, QChar character, const QString &replacement);
QString replaceTextNoCase(const QString &text, const QString &search, const QString &replacement);

// Why a file cannot be opened, in Czech (the system's own text is English):
// "soubor neexistuje", "chybí právo soubor číst", ...
QString fileProblem(const QString &path, bool writing = false);

// The running program's folder, with a trailing separator.
QString executableFolder();

int yearOf(const QDate &date);
// "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss".
QString formatDate(const QDate &date);
QString formatDateTime(const QDateTime &dateTime);

} // namespace text

/*
 * Splits the code field's text into an optional quantity and a code, parses typed quantities, and
 * sorts codes by length into quick numbers (one to four characters) and EANs (eight or thirteen).
 */
#include "sale/item_entry.h"

#include "text/text_utils.h"

#include <cmath>

TypedCode splitTypedCode(const QString &fixedText)
{
    TypedCode typed;
    typed.code = fixedText;
    // Text before "°°" is the quantity and text after it the code, at most 20 characters:
    // "3.5°°12345" gives quantity "3,5" and code "12345".
    const qsizetype p = fixedText.indexOf(QStringLiteral("°°"));
    if (p >= 0) {
        typed.hasSeparator = true;
        if (p > 0)
            typed.quantityText = fixedText.left(p);
        typed.code = fixedText.mid(p + 2).left(20);
        typed.quantityText.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return typed;
}

std::optional<double> parseQuantity(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    // Unparsable, infinite or NaN text, and any magnitude of a million or more, yields no
    // quantity.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 1e6)
        return std::nullopt;
    return value;
}

bool isQuickNumberCode(const QString &code)
{
    return code.size() >= 1 && code.size() <= 4;
}

bool isEanCode(const QString &code)
{
    return code.size() == 8 || code.size() == 13;
}

bool isValidQuickNumber(const QString &code)
{
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!ok || n <= 0)
        return false;
    // The digit loop rejects what toInt tolerates, such as a sign or spaces.
    for (const QChar c : code) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

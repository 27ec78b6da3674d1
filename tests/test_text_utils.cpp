/*
 * Qt Test cases for the text helpers and the cp1250 codec. Each data-driven check pairs a _data
 * slot, which adds named rows, with a slot that fetches one row's columns and compares one helper
 * call with the expected value. The rows pin down the edge cases the helpers must keep: scanner
 * input typed on another keyboard layout, rounding of halves away from zero, amounts grouped by
 * thousands with a decimal comma, padding that never cuts text, case-insensitive replacement, and
 * one byte per character in the code page. QTEST_APPLESS_MAIN runs the slots without creating an
 * application object.
 */
#include "text/cp1250.h"
#include "text/text_utils.h"

#include <QtTest>

class TestTextUtils : public QObject
{
    Q_OBJECT
private slots:
    void scannerDigits_data();
    void scannerDigits();
    void roundHalfAway_data();
    void roundHalfAway();
    void roundToDigits_data();
    void roundToDigits();
    void amounts_data();
    void amounts();
    void fill();
    void words();
    void fileProblems();
    void replaceTextNoCase_data();
    void replaceTextNoCase();
    void dates();
    void cp1250RoundTrip();
};

void TestTextUtils::scannerDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fixed");
    // Each character of this layout row maps to the digit in the same position, so the ten typed
    // characters become 1 through 0.
    QTest::newRow("czech layout") << QStringLiteral("+ěščřžýáíé") << QStringLiteral("1234567890");
    // The shifted symbols of the digit row map back to their digits in the same way.
    QTest::newRow("shift stuck") << QStringLiteral("!@#$%^&*()") << QStringLiteral("1234567890");
    // Only the lower-case letters are mapped; their capitals pass through unchanged.
    QTest::newRow("capitals stay") << QStringLiteral("ĚŠČ") << QStringLiteral("ĚŠČ");
    // A tilde becomes the degree sign that serves as a separator in scanned codes, so 2~~8594
    // reads as 2°°8594.
    QTest::newRow("tilde separator") << QStringLiteral("2~~8594") << QStringLiteral("2°°8594");
    QTest::newRow("plain code") << QStringLiteral("ABC-12.5") << QStringLiteral("ABC-12.5");
    QTest::newRow("empty") << QString() << QString();
    // Input is cut to 255 characters: 300 copies of the character that maps to 2 come back as 255
    // twos.
    QTest::newRow("cut at 255") << QString(300, QChar(u'ě')) << QString(255, QLatin1Char('2'));
}

void TestTextUtils::scannerDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, fixed);
    QCOMPARE(text::fixScannerDigits(typed), fixed);
}

void TestTextUtils::roundHalfAway_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.5") << 2.5 << 3.0;
    // Halves round away from zero for both signs, so -2.5 goes to -3 and not to the even -2.
    QTest::newRow("-2.5") << -2.5 << -3.0;
    QTest::newRow("2.49") << 2.49 << 2.0;
    QTest::newRow("0") << 0.0 << 0.0;
    // -0.4 must give zero; it must not round to -1.
    QTest::newRow("-0.4") << -0.4 << 0.0;
    // A value too large to have a fractional part comes back unchanged.
    QTest::newRow("huge stays") << 1e300 << 1e300;
}

void TestTextUtils::roundHalfAway()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(text::roundHalfAway(value), rounded);
}

void TestTextUtils::roundToDigits_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    // 1.4985 lies above 1.495, so rounding to two places gives 1.50.
    QTest::newRow("1.4985 to 2") << 2 << 1.4985 << 1.50;
    // The double nearest 1.005 lies below it.
    QTest::newRow("1.005 to 2") << 2 << 1.005 << 1.00;
    // With zero digits the value rounds to a whole number, and the half in 123.50 goes up to 124.
    QTest::newRow("123.50 to 0") << 0 << 123.50 << 124.0;
    QTest::newRow("123.49 to 0") << 0 << 123.49 << 123.0;
    QTest::newRow("-123.5 to 0") << 0 << -123.5 << -124.0;
    // Negative digits round to the left of the point: -2 rounds 1250 to hundreds, and the half
    // goes up to 1300.
    QTest::newRow("1250 to -2") << -2 << 1250.0 << 1300.0;
}

void TestTextUtils::roundToDigits()
{
    QFETCH(int, digits);
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(text::roundToDigits(digits, value), rounded);
}

void TestTextUtils::amounts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("withDecimals");
    QTest::addColumn<QString>("whole");
    // The first form groups thousands with a blank and uses a decimal comma; the whole form rounds
    // the half away from zero, so 1234.5 becomes 1 235.
    QTest::newRow("1234.5") << 1234.5 << QStringLiteral("1 234,50") << QStringLiteral("1 235");
    QTest::newRow("12.5") << 12.5 << QStringLiteral("12,50") << QStringLiteral("13");
    QTest::newRow("0") << 0.0 << QStringLiteral("0,00") << QStringLiteral("0");
    QTest::newRow("below one") << 0.43 << QStringLiteral("0,43") << QStringLiteral("0");
    QTest::newRow("millions grouped")
        << 1234567.0 << QStringLiteral("1 234 567,00") << QStringLiteral("1 234 567");
    QTest::newRow("negative") << -52.5 << QStringLiteral("-52,50") << QStringLiteral("-53");
    // The whole form of -0.43 rounds to zero and is shown without a minus sign.
    QTest::newRow("negative below one") << -0.43 << QStringLiteral("-0,43") << QStringLiteral("0");
    // -0.001 rounds to zero cents, and that zero is shown without a sign.
    QTest::newRow("tiny negative is zero")
        << -0.001 << QStringLiteral("0,00") << QStringLiteral("0");
    // The double nearest 2.675 lies just below it, yet 2,68 is expected: the amount rounds as
    // written, unlike the 1.005 row of roundToDigits.
    QTest::newRow("half cent up as read") << 2.675 << QStringLiteral("2,68") << QStringLiteral("3");
    // Rounding can carry into a new thousands group, so 999.995 becomes 1 000,00.
    QTest::newRow("999.995") << 999.995 << QStringLiteral("1 000,00") << QStringLiteral("1 000");
}

void TestTextUtils::amounts()
{
    QFETCH(double, value);
    QFETCH(QString, withDecimals);
    QFETCH(QString, whole);
    QCOMPARE(text::formatAmount(value), withDecimals);
    QCOMPARE(text::formatWholeAmount(value), whole);
}

void TestTextUtils::fill()
{
    // When the padding is odd the extra blank goes to the right: the three blanks around ab split
    // as one on the left and two on the right.
    QCOMPARE(text::centre(QStringLiteral("ab"), 5), QStringLiteral(" ab  "));
    // Text longer than the width is returned whole, never cut.
    QCOMPARE(text::centre(QStringLiteral("abcdef"), 5), QStringLiteral("abcdef"));
    QCOMPARE(text::padLeft(QStringLiteral("12"), 5), QStringLiteral("   12"));
    QCOMPARE(text::padRight(QStringLiteral("12"), 5), QStringLiteral("12   "));
    // padRight does not cut text that is already longer than the width.
    QCOMPARE(text::padRight(QStringLiteral("123456"), 5), QStringLiteral("123456"));
    QCOMPARE(text::blanks(3), QStringLiteral("   "));
    // A negative count yields an empty string.
    QCOMPARE(text::blanks(-1), QString());
    // Asking for more characters than the string has returns the whole string.
    QCOMPARE(text::leftPart(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    QCOMPARE(text::rightPart(QStringLiteral("abcdef"), 2), QStringLiteral("ef"));
}

void TestTextUtils::words()
{
    const QString t = QStringLiteral("5,6,7");
    // Word indexes start at 0.
    QCOMPARE(text::wordAt(t, QLatin1Char(','), 0), QStringLiteral("5"));
    QCOMPARE(text::wordAt(t, QLatin1Char(','), 1), QStringLiteral("6"));
    // Index 3 lies past the last of the three words and gives an empty string.
    QCOMPARE(text::wordAt(t, QLatin1Char(','), 3), QString());
    QCOMPARE(text::replaceChar(QStringLiteral("1,5"), QLatin1Char(','), QStringLiteral(".")),
             QStringLiteral("1.5"));
}

void TestTextUtils::replaceTextNoCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("other case") << QStringLiteral("kasen.exe 2015-01-14")
                                << QStringLiteral("KASEN.EXE") << QStringLiteral("|")
                                << QStringLiteral("| 2015-01-14");
    // Every match is replaced, including the one at the very end of the text.
    QTest::newRow("every occurrence") << QStringLiteral("a.000b.000") << QStringLiteral(".000")
                                      << QStringLiteral("|") << QStringLiteral("a|b|");
    // The search goes on after the inserted text, which is not searched again.
    QTest::newRow("replacement holds search") << QStringLiteral("aa") << QStringLiteral("a")
                                              << QStringLiteral("aa") << QStringLiteral("aaaa");
    // An empty search leaves the text as it is; nothing is inserted between characters.
    QTest::newRow("empty search") << QStringLiteral("abc") << QString() << QStringLiteral("x")
                                  << QStringLiteral("abc");
}

void TestTextUtils::replaceTextNoCase()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(text::replaceTextNoCase(text, search, replacement), result);
}

void TestTextUtils::dates()
{
    // A single-digit hour and minute show that the formatted time is padded with zeros.
    const QDateTime t(QDate(2015, 1, 14), QTime(9, 5, 0));
    QCOMPARE(text::formatDate(t.date()), QStringLiteral("2015-01-14"));
    QCOMPARE(text::formatDateTime(t), QStringLiteral("2015-01-14 09:05:00"));
    QCOMPARE(text::yearOf(t.date()), 2015);
    // Only the trailing slash is checked, because the folder depends on where the test runs.
    QVERIFY(text::executableFolder().endsWith(QLatin1Char('/')));
}

void TestTextUtils::cp1250RoundTrip()
{
    const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy €");
    const QByteArray bytes = cp1250::encode(czech);
    // One byte per character: every letter of the sentence, the euro sign included, fits in a
    // single cp1250 byte.
    QCOMPARE(bytes.size(), czech.size());
    // The second byte is compared with a real code-page value, so a round trip that merely inverts
    // itself would still fail.
    QCOMPARE(static_cast<unsigned char>(bytes.at(1)), 0xF8); // ř
    QCOMPARE(cp1250::decode(bytes), czech);
    QVERIFY(!cp1250::canEncode(QStringLiteral("日本")));
    // A character outside the code page becomes a question mark, and encode still returns the
    // rest.
    QCOMPARE(cp1250::encode(QStringLiteral("a日b")), QByteArray("a?b"));
}

// Why a file cannot be used, in Czech whatever the system's language.
void TestTextUtils::fileProblems()
{
    // The temporary folder and everything in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("heslo"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(text::fileProblem(dir.filePath(QStringLiteral("neni"))),
             QStringLiteral("soubor neexistuje"));
    // A folder path gets its own message, different from the one for a missing path.
    QCOMPARE(text::fileProblem(dir.path()), QStringLiteral("je to složka, ne soubor"));
    // Write permission for the owner only leaves a file that exists but cannot be read, the third
    // case that fileProblem tells apart.
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    if (QFileInfo(file).isReadable()) // root reads anything
        QSKIP("the permission case needs a user other than root");
    QCOMPARE(text::fileProblem(file), QStringLiteral("chybí právo soubor číst"));
}

QTEST_APPLESS_MAIN(TestTextUtils)
#include "test_text_utils.moc"

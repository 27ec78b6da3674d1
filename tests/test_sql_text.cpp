/*
 * Tests the SQL text helpers. They cover quoting a value into a single-quoted literal with
 * backslash escapes, turning decimal text and doubles into numbers written with a point, and
 * splitting a script into statements at semicolons outside quotes, backticks and comments. Each
 * _data function fills a table, and its slot reads that table one row at a time through QFETCH.
 * noArgAfterText scans the project's own sources for chained arg() calls where an argument
 * carrying text is followed by another arg(), and fails with a list of every place it finds.
 */
#include "store/sql_text.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

class TestSqlText : public QObject
{
    Q_OBJECT
private slots:
    void quote_data();
    void quote();
    void numbers();
    void splitScript_data();
    void splitScript();
    void noArgAfterText();
};

void TestSqlText::quote_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << QStringLiteral("Rohlík") << QStringLiteral("'Rohlík'");
    // A null QString quotes to an empty literal, not to NULL.
    QTest::newRow("empty") << QString() << QStringLiteral("''");
    // A single quote is escaped with a backslash, not doubled, and a backslash is itself doubled,
    // so in the next two rows the quote stays inside the literal.
    QTest::newRow("quote") << QStringLiteral("O'Neil") << QStringLiteral("'O\\'Neil'");
    QTest::newRow("trailing backslash") << QStringLiteral("x\\") << QStringLiteral("'x\\\\'");
    QTest::newRow("backslash quote")
        << QStringLiteral("x\\' OR 1=1 -- ") << QStringLiteral("'x\\\\\\' OR 1=1 -- '");
    QTest::newRow("double quote stays") << QStringLiteral("a\"b") << QStringLiteral("'a\"b'");
    // fromUtf16 with an explicit length of 6 keeps the embedded NUL; NUL, CR, LF and ^Z each
    // become a two-character backslash escape.
    QTest::newRow("NUL, CR, LF, ^Z")
        << QString::fromUtf16(u"a\0b\r\n\x1a", 6) << QStringLiteral("'a\\0b\\r\\n\\Z'");
}

void TestSqlText::quote()
{
    QFETCH(QString, value);
    QFETCH(QString, literal);
    QCOMPARE(sql::quote(value), literal);
}

void TestSqlText::numbers()
{
    // A decimal comma becomes a point, and text that already has a point comes back unchanged.
    QCOMPARE(sql::point(QStringLiteral("1,5")), QStringLiteral("1.5"));
    QCOMPARE(sql::point(QStringLiteral("1.5")), QStringLiteral("1.5"));
    // 0.1 + 0.2 is not exactly 0.3 in binary, so number must round rather than print every digit;
    // the large value must come out whole, without an exponent.
    QCOMPARE(sql::number(0.1 + 0.2), QStringLiteral("0.3"));
    QCOMPARE(sql::number(-2.5), QStringLiteral("-2.5"));
    QCOMPARE(sql::number(1577700001.0), QStringLiteral("1577700001"));
}

void TestSqlText::splitScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    // Each statement is trimmed and loses its terminating semicolon, while newlines inside it
    // stay.
    QTest::newRow("two") << QStringLiteral("START TRANSACTION;\ncommit;")
                         << QStringList{QStringLiteral("START TRANSACTION"),
                                        QStringLiteral("commit")};
    QTest::newRow("statement over lines")
        << QStringLiteral("select @PoDoU := max(cisuctenky) from uctenky\n where stredisko = "
                          "'777'\n FOR UPDATE;")
        << QStringList{QStringLiteral("select @PoDoU := max(cisuctenky) from uctenky\n where "
                                      "stredisko = '777'\n FOR UPDATE")};
    QTest::newRow("semicolon in single quotes")
        << QStringLiteral("insert into t set a='x;y';select 1;")
        << QStringList{QStringLiteral("insert into t set a='x;y'"), QStringLiteral("select 1")};
    QTest::newRow("semicolon in double quotes")
        << QStringLiteral("update t set typplatby=\";\";")
        << QStringList{QStringLiteral("update t set typplatby=\";\"")};
    // A doubled quote keeps the string open, so the semicolon after it does not split.
    QTest::newRow("doubled quotes")
        << QStringLiteral("select 'it''s; ok';select 2")
        << QStringList{QStringLiteral("select 'it''s; ok'"), QStringLiteral("select 2")};
    QTest::newRow("escaped quote")
        << QStringLiteral("select 'a\\';b';select 3;")
        << QStringList{QStringLiteral("select 'a\\';b'"), QStringLiteral("select 3")};
    // Here the backslash escapes another backslash, so the quote after them closes the string and
    // the next semicolon splits.
    QTest::newRow("value ending in backslash")
        << QStringLiteral("select 'x\\\\';select 4;")
        << QStringList{QStringLiteral("select 'x\\\\'"), QStringLiteral("select 4")};
    QTest::newRow("other quote inside")
        << QStringLiteral("select \"it's;\";select '\"';")
        << QStringList{QStringLiteral("select \"it's;\""), QStringLiteral("select '\"'")};
    QTest::newRow("backtick name") << QStringLiteral("select `a;b` from t;")
                                   << QStringList{QStringLiteral("select `a;b` from t")};
    // Comments stay with the statement that follows them, and semicolons inside them do not split.
    QTest::newRow("comments") << QStringLiteral("-- one; two\nselect 1; /* x; y */ select 2;")
                              << QStringList{QStringLiteral("-- one; two\nselect 1"),
                                             QStringLiteral("/* x; y */ select 2")};
    // Statements that are empty after trimming are dropped.
    QTest::newRow("blank statements dropped")
        << QStringLiteral(" ;\n;select 1;\n  ") << QStringList{QStringLiteral("select 1")};
    QTest::newRow("last without semicolon")
        << QStringLiteral("select 1;\nselect 2")
        << QStringList{QStringLiteral("select 1"), QStringLiteral("select 2")};
}

void TestSqlText::splitScript()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(sql::splitScript(script), statements);
}

// QString::arg fills the lowest placeholder left: a text filled in by one arg()
// that holds "%1" or "%3" (an order's name, a role, a server's message) is filled
// again by the next one, and a statement writes another row. Text goes into the
// last arg() of a chain, or one arg() takes all values.
void TestSqlText::noArgAfterText()
{
    // What names text in this code: quoted values and the names of typed things.
    static const QRegularExpression text(
        QStringLiteral("quote\\(|name|text|stredisko|cisloPC|host|queue|branch|role|certificate|"
                       "caption|columnType|uuid|holder|Error|error\\b|table|jkpov|nazev"),
        QRegularExpression::CaseInsensitiveOption);
    // The end of an arg() call's arguments, parentheses counted.
    const auto closing = [](const QString &s, qsizetype from) {
        // Depth starts at 1 because the opening parenthesis of arg( lies just before from; the
        // result is the matching ')' index, or the text's size if none matches.
        int depth = 1;
        for (qsizetype i = from; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('('))
                ++depth;
            else if (s[i] == QLatin1Char(')') && --depth == 0)
                return i;
        }
        return s.size();
    };
    static const QRegularExpression nextArg(QStringLiteral("^\\s*\\.arg\\("));
    QStringList found;
    // Both .cpp and .h files are searched in every subdirectory under the source tree's src
    // folder.
    QDirIterator files(QStringLiteral(PRODEJ_SOURCE_DIR "/src"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        // A file that cannot be read fails the test at once.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString s = QString::fromUtf8(f.readAll());
        // Each occurrence is visited, nested ones included, because the search resumes one
        // character after the previous match.
        for (qsizetype at = s.indexOf(QLatin1String(".arg(")); at >= 0;
             at = s.indexOf(QLatin1String(".arg("), at + 1)) {
            // at + 5 skips the five characters of ".arg(".
            const qsizetype end = closing(s, at + 5);
            const QString arguments = s.mid(at + 5, end - at - 5);
            // A hit needs another .arg( right after the closing parenthesis, with only whitespace
            // between, within the next 80 characters, and the text pattern somewhere in this
            // call's arguments.
            if (nextArg.match(s.mid(end + 1, 80)).hasMatch() && text.match(arguments).hasMatch())
                found << QStringLiteral("%1:%2: .arg(%3).arg(")
                             .arg(QFileInfo(f.fileName()).fileName(),
                                  QString::number(s.left(at).count(QLatin1Char('\n')) + 1),
                                  arguments.simplified());
        }
    }
    // All hits across every file are gathered first, so a single failure lists them all.
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_APPLESS_MAIN(TestSqlText)
#include "test_sql_text.moc"

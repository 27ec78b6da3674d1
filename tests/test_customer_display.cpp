/*
 * Tests the customer pole display and the cash drawer: how text is turned into display bytes, how
 * lines are laid out, what a started display writes at each level, when it switches itself off,
 * how its port settings file is asked for, stored and read back when damaged, and how the drawer's
 * byte sequence is parsed. The display tests start a CustomerDisplay on the ini file a PtyPair
 * provides and compare what arrives at the other end. Each received() call must return only the
 * bytes that arrived since the previous call, so every comparison sees exactly one step's output.
 */
#include "devices/cash_drawer.h"
#include "devices/customer_display.h"
#include "support/pty_pair.h"
#include "text/text_utils.h"

#include <QtTest>

// Registered so that DisplayLines can be a column type in lines_data().
Q_DECLARE_METATYPE(DisplayLines)

// The customer pole display: the bytes it gets, read from the other end of a
// pseudo-terminal pair.
class TestCustomerDisplay : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void lines_data();
    void lines();
    void openingAndGreeting();
    void levels_data();
    void levels();
    void missingPortSwitchesOff();
    void settingsAskedOnceAndStored();
    void unpluggedAfterStartSwitchesOff();
    void brokenSettingsFile_data();
    void brokenSettingsFile();
    void drawerSequence_data();
    void drawerSequence();

private:
    // panel.ini for the pair's port.
    QTemporaryDir m_dir;
};

// Every display line ends in a bare carriage return with no line feed, so expected output is built
// line by line with this helper.
static QByteArray line(const QByteArray &text)
{
    return text + '\r';
}

void TestCustomerDisplay::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Letters with diacritics become their plain letters. ß and the signs in the next rows stay as
    // single non-ASCII bytes instead of being dropped.
    QTest::newRow("Czech letters") << "Čaj Šíp Žluťoučký kůň úpěl ďábelské ódy"
                                   << QByteArray("Caj Sip Zlutoucky kun upel dabelske ody");
    QTest::newRow("capitals") << "ŘÍZEK ĎÁBLŮV ŤÉČKO ŇÝ" << QByteArray("RIZEK DABLUV TECKO NY");
    QTest::newRow("Polish, German, Hungarian") << "Łódź Größe Ő ű"
                                               << QByteArray("Lodz Gro\xDF"
                                                             "e O u");
    QTest::newRow("signs stay") << QString::fromUtf8("× ÷ § € ˙")
                                << QByteArray("\xD7 \xF7 \xA7 \x80 \xFF");
    QTest::newRow("ASCII as it is") << "Celkem 12.50 Kc" << QByteArray("Celkem 12.50 Kc");
}

void TestCustomerDisplay::conversion()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(displayBytes(text), bytes);
}

void TestCustomerDisplay::lines_data()
{
    QTest::addColumn<DisplayLines>("lines");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Amounts are formatted with the same text::formatAmount the display uses, so the expectations
    // follow its format. Each line is 20 characters: "Čaj" (3) plus 17 − len blanks plus the price
    // (len) gives 20.
    const QString price = text::formatAmount(12.5);
    QTest::newRow("layout 1: name and price, total")
        << display::lineWritten(1, QStringLiteral("Čaj"), 12.5, QStringLiteral("37.50"))
        << QStringLiteral("Čaj") + text::blanks(17 - int(price.size())) + price << "37.50";
    // Layout 2 keeps a long name whole on the first line. The second line is the total followed by
    // the price, padded so that 5 + (15 − len) + len = 20.
    QTest::newRow("layout 2: a long name whole, total and price")
        << display::lineWritten(2, QStringLiteral("Čaj zelený sypaný 100 g"), 12.5,
                                QStringLiteral("37.50"))
        << "Čaj zelený sypaný 100 g"
        << QStringLiteral("37.50") + text::blanks(15 - int(price.size())) + price;
    // The removed amount is shown negated and right-aligned in 20 characters. The second line
    // carries the new total.
    QTest::newRow("a deleted line: a negative amount on the right")
        << display::lineDeleted(12.5, QStringLiteral("25.00"))
        << text::blanks(20 - int(text::formatAmount(-12.5).size())) + text::formatAmount(-12.5)
        << "25.00";
    // "Celkem" (6 characters) plus 14 − len blanks plus the amount makes 20. The second line is a
    // single blank.
    QTest::newRow("amount due") << display::amountDue(38)
                                << QStringLiteral("Celkem") +
                                       text::blanks(14 - int(text::formatAmount(38).size())) +
                                       text::formatAmount(38)
                                << " ";
    // The greeting is centred in 20 characters, and the first line is a single blank.
    QTest::newRow("farewell") << display::farewell() << " "
                              << "     Dobrý den      ";
}

void TestCustomerDisplay::lines()
{
    QFETCH(DisplayLines, lines);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QCOMPARE(lines.first, first);
    QCOMPARE(lines.second, second);
}

void TestCustomerDisplay::openingAndGreeting()
{
    PtyPair pty;
    QVERIFY(pty.isReady());
    CustomerDisplay d;
    d.start(1, pty.panelIni(), {});
    QCOMPARE(d.level(), 1);
    // Starting at level 1 sends a fixed opening byte sequence, then four greeting lines. Each is
    // padded to 20 characters and written without diacritics ("pripojeno").
    QCOMPARE(pty.received(), QByteArray("\x1b\x40\x1b\x66\x4c\x1b\x63\x4c\x0c") +
                                 line(" Vortel : POKLADNA  ") + line("     pripojeno      ") +
                                 line("      Prodejna      ") + line("       Vortel       "));
}

void TestCustomerDisplay::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("deleted");
    const QByteArray price = text::formatAmount(12.5).toLatin1();
    const QByteArray minus = text::formatAmount(-12.5).toLatin1();
    // At level 1 both lines go out. On the wire the total is padded to the right edge: 15 blanks +
    // "12.50" and 16 blanks + "0.00" both make 20.
    QTest::newRow("1") << 1
                       << line("Caj" + QByteArray(17 - price.size(), ' ') + price) +
                              line(QByteArray(15, ' ') + "12.50")
                       << line(QByteArray(20 - minus.size(), ' ') + minus) +
                              line(QByteArray(16, ' ') + "0.00");
    // Level 2 pads the name to 20 and puts the total and price on the second line. A deleted line
    // writes nothing at this level.
    QTest::newRow("2") << 2
                       << line("Caj" + QByteArray(17, ' ')) +
                              line("12.50" + QByteArray(15 - price.size(), ' ') + price)
                       << QByteArray();
    // Level 3 writes nothing for either call, but it still shows the amount due and the farewell
    // below.
    QTest::newRow("3") << 3 << QByteArray() << QByteArray();
}

void TestCustomerDisplay::levels()
{
    QFETCH(int, level);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, deleted);
    PtyPair pty;
    CustomerDisplay d;
    d.start(level, pty.panelIni(), {});
    // Reading the greeting here drains the opening bytes, so the next received() holds only what
    // lineWritten sent.
    QVERIFY(pty.received().endsWith(line("       Vortel       ")));
    d.lineWritten(QStringLiteral("Čaj"), 12.5, QStringLiteral("12.50"));
    QCOMPARE(pty.received(), written);
    d.lineDeleted(12.5, QStringLiteral("0.00"));
    QCOMPARE(pty.received(), deleted);
    // Every level above 0 shows the amount due and says goodbye.
    d.amountDue(38);
    QVERIFY(pty.received().startsWith("Celkem"));
    d.farewell();
    // The single-blank first line from display::farewell() is written padded to 20 blanks.
    QCOMPARE(pty.received(), line(QByteArray(20, ' ')) + line("     Dobry den      "));
}

void TestCustomerDisplay::missingPortSwitchesOff()
{
    PortSettings settings;
    // The port names a path that does not exist, so opening it fails and start() falls back to
    // level 0.
    settings.port = m_dir.filePath(QStringLiteral("no-such-port"));
    const QString path = m_dir.filePath(QStringLiteral("missing.ini"));
    settings.save(path);
    CustomerDisplay d;
    d.start(1, path, {});
    QCOMPARE(d.level(), 0);
    d.lineWritten(QStringLiteral("Čaj"), 12.5, QStringLiteral("12.50")); // nothing, no throw
}

void TestCustomerDisplay::settingsAskedOnceAndStored()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("panel.ini"));
    int asked = 0;
    CustomerDisplay d;
    // A callback that leaves the settings unchanged acts as a cancel. The default settings are
    // still written to the file, in CRLF ini form, and the display stays off.
    d.start(2, path, [&](PortSettings &) { ++asked; }); // cancelled: nothing changed
    QCOMPARE(asked, 1);
    QCOMPARE(d.level(), 0); // COM1 is not a port here
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[ComPort1]\r\nPort=COM1\r\nBaudRate=9600\r\nStopBits=1\r\n"
                                     "DataBits=8\r\nParity=None\r\nFlowControl=None\r\n"));
    // The file now exists, so the second start does not ask again.
    d.start(2, path, [&](PortSettings &) { ++asked; });
    QCOMPARE(asked, 1);
    // Level 0 never touches the file.
    QTemporaryDir other;
    // Starting at level 0 neither asks for settings nor creates the file.
    d.start(0, other.filePath(QStringLiteral("panel.ini")), [&](PortSettings &) { ++asked; });
    QCOMPARE(asked, 1);
    QVERIFY(!QFile::exists(other.filePath(QStringLiteral("panel.ini"))));
}

void TestCustomerDisplay::brokenSettingsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // port, baud, data bits, parity
    QByteArray binary;
    // Deterministic non-text content, 2048 bytes long.
    for (int i = 0; i < 2048; ++i)
        binary += char((i * 31 + 7) % 256);
    // load() still returns settings, and each unusable field falls back to COM1, 9600, 8 or None.
    // The "absurd values" row shows that an unknown parity string is kept as it stands, while an
    // empty port, a negative rate and 99 data bits fall back. A Custom rate with no value falls
    // back to 9600, and lines around the good ones are skipped.
    QTest::newRow("binary") << binary << QStringLiteral("COM1 9600 8 None");
    QTest::newRow("no section") << QByteArray("Port=/dev/no-display-here\nBaudRate=2400\n")
                                << QStringLiteral("COM1 9600 8 None");
    QTest::newRow("absurd values")
        << QByteArray("[ComPort1]\nPort=\nBaudRate=-5\nDataBits=99\nParity=maybe\n")
        << QStringLiteral("COM1 9600 8 maybe");
    QTest::newRow("custom without a rate")
        << QByteArray("[ComPort1]\nPort=/dev/no-display-here\nBaudRate=Custom\nDataBits=7\n")
        << QStringLiteral("/dev/no-display-here 9600 7 None");
    QTest::newRow("garbage around good lines")
        << QByteArray(
               "\x01\x02\n[ComPort1]\n===\nPort=/dev/no-display-here\nBaudRate=2400\n\xff\xfe\n")
        << QStringLiteral("/dev/no-display-here 2400 8 None");
}

void TestCustomerDisplay::brokenSettingsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("panel.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    const std::optional<PortSettings> s = PortSettings::load(path);
    QVERIFY(s);
    QCOMPARE(QStringList({s->port, s->baudRate, s->dataBits, s->parity}).join(QLatin1Char(' ')),
             expected);
    // Started on it, the display stays off (no such port here) without asking.
    CustomerDisplay d;
    // Fails the test if called, which shows that an existing file, even a damaged one, is never
    // asked about again.
    d.start(2, path, [](PortSettings &) { QFAIL("asked although the file exists"); });
    QCOMPARE(d.level(), 0);
}

void TestCustomerDisplay::unpluggedAfterStartSwitchesOff()
{
    PtyPair pty;
    CustomerDisplay d;
    d.start(1, pty.panelIni(), {});
    QCOMPARE(d.level(), 1);
    // With the other end gone, the first failed write drops the level to 0, and later calls are
    // skipped.
    pty.stop();
    d.lineWritten(QStringLiteral("Čaj"), 12.5, QStringLiteral("12.50"));
    QCOMPARE(d.level(), 0);
    d.farewell(); // nothing more is attempted
}

void TestCustomerDisplay::drawerSequence_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("bytes"); // "bad" for a refused value
    // The setting must be exactly five comma-separated whole numbers from 0 to 255, with blanks
    // around them allowed. Any other count, range or form is refused with a message.
    QTest::newRow("usual") << "27,112,0,25,250" << QByteArray("\x1b\x70\x00\x19\xfa", 5);
    QTest::newRow("blanks around")
        << " 27, 112 ,0,25,250 " << QByteArray("\x1b\x70\x00\x19\xfa", 5);
    QTest::newRow("four numbers") << "27,112,0,25" << QByteArray("bad");
    QTest::newRow("six numbers") << "27,112,0,25,250,1" << QByteArray("bad");
    QTest::newRow("above a byte") << "27,112,0,25,256" << QByteArray("bad");
    QTest::newRow("negative") << "27,-1,0,25,250" << QByteArray("bad");
    QTest::newRow("text") << "ESC,p,0,25,250" << QByteArray("bad");
    QTest::newRow("decimal") << "27,112,0,25.5,250" << QByteArray("bad");
    // An empty setting means there is no drawer: configure() reports no problem, but
    // isConfigured() stays false.
    QTest::newRow("empty: no drawer") << "" << QByteArray();
}

void TestCustomerDisplay::drawerSequence()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, bytes);
    // The device is a plain file that is removed first, so the read below sees only this row's
    // bytes. When nothing was sent, the file does not exist and the read gives an empty array.
    const QString device = m_dir.filePath(QStringLiteral("drawer"));
    QFile::remove(device);
    CashDrawer drawer;
    const QString problem = drawer.configure(setting, device);
    QCOMPARE(problem.isEmpty(), bytes != "bad");
    QCOMPARE(drawer.isConfigured(), bytes != "bad" && !bytes.isEmpty());
    // open() reports no problem even when the drawer is refused or absent; it simply sends
    // nothing.
    QCOMPARE(drawer.open(), QString());
    QFile sent(device);
    QCOMPARE(sent.open(QIODevice::ReadOnly) ? sent.readAll() : QByteArray(),
             bytes == "bad" ? QByteArray() : bytes);
}

QTEST_MAIN(TestCustomerDisplay)
#include "test_customer_display.moc"

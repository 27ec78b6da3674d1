/*
 * Drives a two-line, 20-column customer display on a serial port. start reads the port settings
 * from the [ComPort1] section of a panel INI, or asks for them and saves them when the file is
 * missing. It then sends an opening sequence and keeps a level that later calls check: 0 sends
 * nothing, 1 shows written and deleted lines, and 2 shows written lines only. Each update opens
 * the port, sends every buffer and closes it again. Any failure sets the level to 0 for the rest
 * of the run.
 */
#include "devices/customer_display.h"

#include "text/cp1250.h"
#include "text/ini_file.h"
#include "text/text_utils.h"
#include "text/user_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSerialPort>

namespace {

const QString kSection = QStringLiteral("ComPort1");
// Width of one display line; show pads both lines to it.
constexpr int kWidth = 20;

// Bytes 0x80 to 0xFF of Windows-1250 as the display gets them.
constexpr unsigned char kHighBytes[128] = {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x53, 0x8B, 0x53, 0x54, 0x5A, 0x5A,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x73, 0x9B, 0x73, 0x74, 0x7A, 0x7A,
    0xA0, 0xA1, 0xA2, 0x4C, 0xA4, 0x41, 0xA6, 0xA7, 0xA8, 0xA9, 0x53, 0xAB, 0xAC, 0xAD, 0xAE, 0x5A,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0x61, 0x73, 0xBB, 0x4C, 0xBD, 0x6C, 0x7A,
    0x52, 0x41, 0x41, 0x41, 0x41, 0x4C, 0x43, 0x43, 0x43, 0x45, 0x45, 0x45, 0x45, 0x49, 0x49, 0x44,
    0x44, 0x4E, 0x4E, 0x4F, 0x4F, 0x4F, 0x4F, 0xD7, 0x52, 0x55, 0x55, 0x55, 0x55, 0x59, 0x54, 0xDF,
    0x72, 0x61, 0x61, 0x61, 0x61, 0x6C, 0x63, 0x63, 0x63, 0x65, 0x65, 0x65, 0x65, 0x69, 0x69, 0x64,
    0x64, 0x6E, 0x6E, 0x6F, 0x6F, 0x6F, 0x6F, 0xF7, 0x72, 0x75, 0x75, 0x75, 0x75, 0x79, 0x74, 0xFF,
};

// `label` and `amount` on one line: the label cut so that the amount ends at 20.
QString withAmountAtEnd(const QString &label, const QString &amount)
{
    // The label is padded to 20 and cut to 20 minus the amount's length. With a 6-character
    // amount, 14 characters of label remain and the amount fills columns 15 to 20.
    return text::leftPart(text::padRight(label, kWidth), kWidth - int(amount.size())) + amount;
}

QString amount(double value)
{
    return text::formatAmount(value);
}

void applySettings(QSerialPort &port, const PortSettings &s)
{
    port.setPortName(s.port);
    // "Custom" takes the separate numeric rate; any other word is read as a number, which load has
    // already checked is positive.
    port.setBaudRate(s.baudRate == QLatin1String("Custom") ? s.customBaudRate : s.baudRate.toInt());
    // Cast straight to the enum; load keeps the value between 5 and 8.
    port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits.toInt()));
    // Stop bits must match exactly; anything other than "2" or "1.5" gives one stop bit.
    port.setStopBits(s.stopBits == QLatin1String("2")     ? QSerialPort::TwoStop
                     : s.stopBits == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
                                                          : QSerialPort::OneStop);
    const QString parity = s.parity.toLower();
    // Parity and flow control ignore case, and an unknown word gives none.
    port.setParity(parity == QLatin1String("odd")     ? QSerialPort::OddParity
                   : parity == QLatin1String("even")  ? QSerialPort::EvenParity
                   : parity == QLatin1String("mark")  ? QSerialPort::MarkParity
                   : parity == QLatin1String("space") ? QSerialPort::SpaceParity
                                                      : QSerialPort::NoParity);
    const QString flow = s.flowControl.toLower();
    port.setFlowControl(flow == QLatin1String("hardware")   ? QSerialPort::HardwareControl
                        : flow == QLatin1String("software") ? QSerialPort::SoftwareControl
                                                            : QSerialPort::NoFlowControl);
}

} // namespace

std::optional<PortSettings> PortSettings::load(const QString &path)
{
    // A missing file gives no value, which makes start ask for settings and save them.
    if (!QFile::exists(path))
        return std::nullopt;
    const IniFile ini = IniFile::load(path);
    PortSettings s;
    s.port = ini.value(kSection, QStringLiteral("Port"), s.port);
    s.baudRate = ini.value(kSection, QStringLiteral("BaudRate"), s.baudRate);
    s.stopBits = ini.value(kSection, QStringLiteral("StopBits"), s.stopBits);
    s.dataBits = ini.value(kSection, QStringLiteral("DataBits"), s.dataBits);
    s.parity = ini.value(kSection, QStringLiteral("Parity"), s.parity);
    s.flowControl = ini.value(kSection, QStringLiteral("FlowControl"), s.flowControl);
    // Read with no default, so a missing key gives 0.
    s.customBaudRate = ini.value(kSection, QStringLiteral("CustomBaudRate")).toInt();
    // Words no serial port takes fall back to the built-in ones (stop bits, parity
    // and flow control already read an unknown word as their usual setting).
    const PortSettings usual;
    const int baud = s.baudRate.toInt();
    // "Custom" with CustomBaudRate 0, or a word like "fast" whose toInt is 0, falls back to the
    // built-in rate and clears the custom rate.
    if (s.baudRate == QLatin1String("Custom") ? s.customBaudRate <= 0 : baud <= 0) {
        s.baudRate = usual.baudRate;
        s.customBaudRate = 0;
    }
    const int bits = s.dataBits.toInt();
    if (bits < 5 || bits > 8)
        s.dataBits = usual.dataBits;
    if (s.port.isEmpty())
        s.port = usual.port;
    return s;
}

void PortSettings::save(const QString &path) const
{
    // Lines end in CR LF and the text is written as Windows-1250. CustomBaudRate is written only
    // for a "Custom" rate, the only case in which load uses it.
    QString content = QStringLiteral("[ComPort1]\r\nPort=%1\r\nBaudRate=%2\r\nStopBits=%3\r\n"
                                     "DataBits=%4\r\nParity=%5\r\nFlowControl=%6\r\n")
                          .arg(port, baudRate, stopBits, dataBits, parity, flowControl);
    if (baudRate == QLatin1String("Custom"))
        content += QStringLiteral("CustomBaudRate=%1\r\n").arg(customBaudRate);
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier
    // settings in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(cp1250::encode(content)) < 0 ||
        !file.commit())
        throw UserError(QStringLiteral("Soubor %1 nelze zapsat.").arg(path));
}

QByteArray displayBytes(const QString &text)
{
    // Bytes below 0x80 pass unchanged; each higher byte is swapped for its entry in kHighBytes.
    QByteArray bytes = cp1250::encode(text);
    for (char &c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80)
            c = static_cast<char>(kHighBytes[b - 0x80]);
    }
    return bytes;
}

namespace display {

DisplayLines greeting()
{
    return {text::centre(QStringLiteral("Prodejna"), kWidth),
            text::centre(QStringLiteral("Vortel"), kWidth)};
}

DisplayLines lineWritten(int level, const QString &zkratka, double pcsd, const QString &totalText)
{
    // Level 1 puts the short name and its amount on the top line with the total below. Level 2
    // puts the name on top and the total with the amount on the bottom line.
    if (level == 1)
        return {withAmountAtEnd(zkratka, amount(pcsd)), totalText};
    return {text::padRight(zkratka, kWidth), withAmountAtEnd(totalText, amount(pcsd))};
}

DisplayLines lineDeleted(double cenar, const QString &totalText)
{
    // A deleted line shows the negated price at the right end of an otherwise blank top line.
    return {withAmountAtEnd(QString(), amount(-cenar)), totalText};
}

DisplayLines amountDue(int due)
{
    // show skips empty lines, so the single space is what blanks the old second line.
    return {withAmountAtEnd(QStringLiteral("Celkem"), amount(due)), QStringLiteral(" ")};
}

DisplayLines farewell()
{
    // As in amountDue, the single space clears the top line rather than leaving it as it was.
    return {QStringLiteral(" "), text::centre(QStringLiteral("Dobrý den"), kWidth)};
}

} // namespace display

namespace {

// In Czech: the port library's own text is English.
QString portProblem(const QSerialPort &port)
{
    const QString name = port.portName();
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("Zákaznický displej: port %1 neexistuje.").arg(name);
    case QSerialPort::PermissionError:
        return QStringLiteral("Zákaznický displej: port %1 používá jiný program, nebo k němu "
                              "chybí právo (skupina dialout).")
            .arg(name);
    case QSerialPort::WriteError:
    case QSerialPort::TimeoutError:
        return QStringLiteral("Zákaznický displej na portu %1 nepřijímá data.").arg(name);
    default:
        return QStringLiteral("Zákaznický displej: port %1 nelze použít (chyba %2).")
            .arg(name, QString::number(int(port.error())));
    }
}

} // namespace

void CustomerDisplay::writeAll(const QList<QByteArray> &writes)
{
    QSerialPort port;
    applySettings(port, m_settings);
    // The Czech message from portProblem is raised as a UserError; show and start catch it and
    // switch the display off.
    if (!port.open(QIODevice::WriteOnly))
        throw UserError(portProblem(port));
    for (const QByteArray &bytes : writes) {
        // Each buffer must be taken whole and flushed within 2000 ms.
        if (port.write(bytes) != bytes.size() || !port.waitForBytesWritten(2000))
            throw UserError(portProblem(port));
        QCoreApplication::processEvents(); // the screen stays painted on a slow port
    }
    // Closed after every batch, so no port stays open between updates.
    port.close();
}

void CustomerDisplay::start(int level, const QString &panelIni, const AskSettings &ask)
{
    // Reset first, so a zero level or any failure below leaves the display off.
    m_level = 0;
    if (level <= 0)
        return;
    try {
        if (const std::optional<PortSettings> stored = PortSettings::load(panelIni)) {
            m_settings = *stored;
        } else {
            m_settings = PortSettings{};
            // With no ask callback, the built-in settings are saved as they are.
            if (ask)
                ask(m_settings);
            m_settings.save(panelIni);
        }
        const QString cr = QStringLiteral("\r");
        // The opening writes come before the level is set, so if they fail, show stays silent.
        writeAll({QByteArray("\x1b\x40"), QByteArray("\x1b\x66\x4c"), QByteArray("\x1b\x63\x4c"),
                  QByteArray("\x0c"),
                  displayBytes(text::centre(QStringLiteral("Vortel : POKLADNA"), kWidth) + cr),
                  displayBytes(text::centre(QStringLiteral("pripojeno"), kWidth) + cr)});
        m_level = level;
        show(display::greeting());
    } catch (const std::exception &) {
        m_level = 0; // no display for this run, and no message about it
    }
}

void CustomerDisplay::show(const DisplayLines &lines)
{
    if (m_level <= 0)
        return;
    QList<QByteArray> writes;
    // An empty line is not sent, so what the display already shows on that line stays.
    if (!lines.first.isEmpty())
        writes << displayBytes(text::padRight(lines.first, kWidth) + QLatin1Char('\r'));
    // The second line is padded on the left, which puts its text at the right edge.
    if (!lines.second.isEmpty())
        writes << displayBytes(text::padLeft(lines.second, kWidth) + QLatin1Char('\r'));
    try {
        writeAll(writes);
    } catch (const std::exception &e) {
        // The first failed update turns the display off for the rest of the run; later calls
        // return at once.
        qWarning("Customer display switched off: %s", e.what());
        m_level = 0;
    }
}

void CustomerDisplay::lineWritten(const QString &zkratka, double pcsd, const QString &totalText)
{
    // Any other level sends nothing for a written line.
    if (m_level == 1 || m_level == 2)
        show(display::lineWritten(m_level, zkratka, pcsd, totalText));
}

void CustomerDisplay::lineDeleted(double cenar, const QString &totalText)
{
    if (m_level == 1)
        show(display::lineDeleted(cenar, totalText));
}

void CustomerDisplay::amountDue(int due)
{
    show(display::amountDue(due));
}

void CustomerDisplay::farewell()
{
    show(display::farewell());
}

/*
 * Turns the OtevreniSupliku setting, five comma-separated byte values, into the bytes sent to the
 * cash drawer, and writes them to a device file when the drawer is to be opened. configure must
 * run before open; it clears the stored bytes first, so an empty or rejected setting leaves
 * nothing to send.
 */
#include "devices/cash_drawer.h"

#include "text/text_utils.h"

#include <QFile>
#include <QStringList>

std::optional<QByteArray> CashDrawer::parse(const QString &sequence)
{
    // Exactly five decimal fields, each 0 to 255 after trimming: "27, 112,0,25,250" gives five
    // bytes, while "27,112" or "27,300,0,25,250" gives no value.
    const QStringList parts = sequence.split(QLatin1Char(','));
    if (parts.size() != 5)
        return std::nullopt;
    QByteArray bytes;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok, 10);
        if (!ok || value < 0 || value > 255)
            return std::nullopt;
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

QString CashDrawer::configure(const QString &sequence, const QString &device)
{
    m_bytes.clear();
    m_device = device.trimmed();
    if (sequence.trimmed().isEmpty())
        return QString();
    const std::optional<QByteArray> bytes = parse(sequence);
    if (!bytes) {
        return QStringLiteral("Klíč OtevreniSupliku v prodej.ini musí obsahovat pět čísel "
                              "0 až 255 oddělených čárkou (např. 27,112,0,25,250). "
                              "Zásuvka se nebude otevírat.");
    }
    m_bytes = *bytes;
    return QString();
}

QString CashDrawer::open() const
{
    if (!isConfigured())
        return QString();
    QFile device(m_device);
    // Opened for append and unbuffered; a short write counts as a failure just as a failed open
    // does.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        device.write(m_bytes) != m_bytes.size())
        return QStringLiteral("Zásuvku se nepodařilo otevřít (%1): %2")
            .arg(m_device, text::fileProblem(m_device, true));
    return QString();
}

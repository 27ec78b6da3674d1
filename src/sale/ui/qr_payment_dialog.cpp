/*
 * Shows a QR payment to the cashier and, when a customer screen number is given, to the customer
 * as well. The code image is made once and scaled separately for each screen to a physical size:
 * about 9 cm, capped at 70 % of the height on the cashier's screen, and 12 cm, capped at 75 %, on
 * the customer's. Beside the code are the amount, the variable symbol and the account grouped in
 * fours. ZAPLACENO or F5 accepts and ZPĚT rejects. The customer window is its own top-level window
 * that deletes itself on close, and the destructor closes it.
 */
#include "sale/ui/qr_payment_dialog.h"

#include "print/qr_code.h"
#include "text/text_utils.h"
#include "widgets/fonts.h"
#include "widgets/legend_button.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Pixels for a code `mm` wide on `screen`, at most `share` of its height.
int codePixels(const QScreen *screen, double mm, double share)
{
    // No screen to measure: a fixed 360 pixels.
    if (!screen)
        return 360;
    // Example: 90 mm on a 96 dpi screen is 90 / 25.4 × 96 ≈ 340 pixels, below the cap of 756 on a
    // screen 1080 pixels high at share 0.7.
    const double wanted = mm / 25.4 * screen->physicalDotsPerInch();
    return int(std::min(wanted, screen->availableGeometry().height() * share));
}

QPixmap codePixmap(const QImage &code, int pixels)
{
    // Whole pixels a module: scaled without smoothing, so the edges stay sharp.
    return QPixmap::fromImage(
        code.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::FastTransformation));
}

// Splits into groups of four characters, the last one shorter, e.g. "ABCDEFGHIJ" becomes "ABCD
// EFGH IJ".
QString groupedIban(const QString &iban)
{
    QStringList groups;
    for (int i = 0; i < iban.size(); i += 4)
        groups << iban.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}

// A caption over a bold value. The <br> makes QLabel treat the text as rich text, so the value is
// HTML-escaped; the caption is inserted as it is.
QLabel *line(const QString &caption, const QString &value, const QFont &font, QWidget *parent)
{
    auto *label =
        new QLabel(QStringLiteral("%1<br><b>%2</b>").arg(caption, value.toHtmlEscaped()), parent);
    label->setFont(font);
    return label;
}

} // namespace

QrPaymentDialog::QrPaymentDialog(const QString &paymentText, qint64 hundredths, qint64 symbol,
                                 const QString &iban, int customerScreen, QWidget *parent)
    : QDialog(parent), m_code(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Platba QR kódem"));
    setModal(true);
    const QImage code = qrCodeImage(paymentText, 1);
    // About 9 cm on the cashier's screen: phones read it from 50 cm.
    m_code->setPixmap(codePixmap(code, codePixels(screen(), 90, 0.7)));
    m_code->setObjectName(QStringLiteral("qrCode"));

    // Example: 12345 hundredths are formatted from 123.45, with " Kč" appended.
    const QString amount = text::formatAmount(hundredths / 100.0) + QStringLiteral(" Kč");
    const QFont large = scaledFont(font(), 1.6);
    auto *facts = new QVBoxLayout;
    facts->addWidget(line(QStringLiteral("Částka"), amount, large, this));
    facts->addWidget(
        line(QStringLiteral("Variabilní symbol"), QString::number(symbol), large, this));
    facts->addWidget(line(QStringLiteral("Účet"), groupedIban(iban), font(), this));
    facts->addWidget(new QLabel(QStringLiteral("Zákazník naskenuje kód aplikací své banky.\n"
                                               "Potvrďte, až platba dorazí."),
                                this));
    facts->addStretch();
    auto *paid = new LegendButton(QStringLiteral("ZAPLACENO"), QStringLiteral("F5"), this);
    auto *back = new LegendButton(QStringLiteral("ZPĚT"), QString(), this);
    paid->setObjectName(QStringLiteral("qrPaid"));
    back->setObjectName(QStringLiteral("qrBack"));
    // With autoDefault off, Enter does not click whichever button has focus; confirming takes the
    // button itself or F5.
    for (LegendButton *b : {paid, back}) {
        b->setFont(large);
        b->setMinimumSize(150, 64);
        b->setAutoDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(paid);
    buttons->addStretch();
    buttons->addWidget(back);
    facts->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_code);
    layout->addSpacing(16);
    layout->addLayout(facts);

    connect(paid, &QPushButton::clicked, this, &QDialog::accept);
    // F5 goes through click, so it takes the same clicked-to-accept path as the button.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, paid,
            &QPushButton::click);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    const QList<QScreen *> screens = QGuiApplication::screens();
    // The screen number is one-based; 0 or a number beyond the screens present opens no customer
    // window.
    if (customerScreen > 0 && customerScreen <= screens.size()) {
        // The customer's own screen: the code and the amount, nothing else.
        QScreen *target = screens[customerScreen - 1];
        // No parent, so it is a separate window on another screen; it lives only as long as this
        // dialog.
        m_customerWindow = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        m_customerWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_customerWindow->setObjectName(QStringLiteral("qrCustomerWindow"));
        // Dark on light whatever the application's style, as the code needs to be scanned.
        m_customerWindow->setStyleSheet(QStringLiteral("background: white; color: black"));
        auto *big = new QLabel(m_customerWindow);
        big->setPixmap(codePixmap(code, codePixels(target, 120, 0.75)));
        big->setAlignment(Qt::AlignCenter);
        auto *due = new QLabel(QStringLiteral("K úhradě %1").arg(amount), m_customerWindow);
        due->setFont(scaledFont(font(), 2.4));
        due->setAlignment(Qt::AlignCenter);
        auto *v = new QVBoxLayout(m_customerWindow);
        // The stretch of 1 gives the code all the height left over by the amount line.
        v->addWidget(big, 1);
        v->addWidget(due);
        // The screen and its full geometry are set before showFullScreen, so the window fills the
        // target screen and not the cashier's.
        m_customerWindow->setScreen(target);
        m_customerWindow->setGeometry(target->geometry());
        m_customerWindow->showFullScreen();
    }
}

QrPaymentDialog::~QrPaymentDialog()
{
    // The QPointer is null when the window was already closed and deleted on its own.
    if (m_customerWindow)
        m_customerWindow->close();
}

QImage QrPaymentDialog::codeImage() const
{
    // Reads back the scaled pixmap, so its size follows the cashier's screen.
    return m_code->pixmap().toImage();
}

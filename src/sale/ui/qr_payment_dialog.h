#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;

// A QR payment: the code large enough to be scanned from half a metre, the amount,
// the variable symbol and the account in words beside it, and, when the shop has a
// customer-facing screen, the code there too. The till cannot see the bank: the
// cashier confirms that the money arrived ("ZAPLACENO", F5) or goes back ("ZPĚT",
// Esc).
class QrPaymentDialog : public QDialog
{
    Q_OBJECT
public:
    QrPaymentDialog(const QString &paymentText, qint64 hundredths, qint64 symbol,
                    const QString &iban, int customerScreen, QWidget *parent = nullptr);
    ~QrPaymentDialog() override;

    // The code as shown (for a test to read it back).
    QImage codeImage() const;

private:
    QLabel *m_code;
    QPointer<QWidget> m_customerWindow;
};

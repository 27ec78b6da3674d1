#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

// The taxpayer's certificate and key from the PKCS#12 file the tax portal issues
// (legacy RC2-40 encryption as well), and the XML signature of a message with
// them: exclusive canonicalisation, SHA-256, RSA-SHA256, over the SOAP body.
class EetSigner
{
public:
    // Throws UserError (Czech, naming the file) when the file cannot be read,
    // the password is wrong or the file holds no key with its certificate.
    static std::unique_ptr<EetSigner> load(const QString &path, const QString &password);
    ~EetSigner();

    QByteArray certificateDer() const { return m_certDer; }
    QString commonName() const { return m_commonName; } // the EIČ the certificate was issued to
    QDateTime notBefore() const { return m_notBefore; }
    QDateTime notAfter() const { return m_notAfter; }
    QString serial() const { return m_serial; }

    // The template (eet::envelopeTemplate) signed; throws UserError when xmlsec fails.
    QByteArray sign(const QByteArray &envelopeTemplate) const;

private:
    EetSigner() = default;
    QByteArray m_keyPem;
    QByteArray m_certDer;
    QString m_commonName;
    QString m_serial;
    QDateTime m_notBefore;
    QDateTime m_notAfter;
};

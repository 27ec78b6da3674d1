#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

// The certificates of eet_certs.sh, made once per build tree (in TMPDIR).
inline QString eetCertificates()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("eet-certs"));
    if (!QFile::exists(dir + QStringLiteral("/done-5"))) {
        QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(PRODEJ_SOURCE_DIR "/tests/support/eet_certs.sh"), dir});
    }
    return dir;
}
inline const QString kTaxpayerPassword = QStringLiteral("Heslo123");

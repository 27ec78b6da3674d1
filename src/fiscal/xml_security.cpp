/*
 * Starts libxml2 and xmlsec with its crypto backend once per process, whichever thread calls
 * first. Turns OpenSSL's oldest queued error into text and empties the queue, so earlier errors
 * cannot appear in later messages.
 */
#include "fiscal/xml_security.h"

#include <libxml/parser.h>
#include <openssl/err.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmlsec.h>

#include <mutex>

namespace xmlsecurity {

void init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
            qWarning("xmlsec: initialisation failed");
    });
}

QString opensslError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return {};
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace xmlsecurity

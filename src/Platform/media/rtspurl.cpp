#include "rtspurl.h"

#include <QByteArray>

std::string rtsp_url_with_credentials(const std::string& url, const std::string& user, const std::string& password)
{
    const std::string scheme = "rtsp://";
    if (user.empty() || url.compare(0, scheme.size(), scheme) != 0)
        return url;
    std::string rest = url.substr(scheme.size());
    // An address that already carries credentials keeps them.
    const auto slash = rest.find('/');
    const auto at = rest.find('@');
    if (at != std::string::npos && (slash == std::string::npos || at < slash))
        return url;
    // Percent-encoding keeps a ':' or '@' in a password from splitting the address, so b:c becomes
    // b%3Ac.
    const QByteArray u = QByteArray::fromStdString(user).toPercentEncoding();
    const QByteArray p = QByteArray::fromStdString(password).toPercentEncoding();
    return scheme + u.toStdString() + ":" + p.toStdString() + "@" + rest;
}

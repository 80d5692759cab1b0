/*
 * Maps a network-library error code to a translated phrase for the user. Only the errors that come
 * from the server's answer (refused access, a missing or gone file, a password, a rejected
 * request, a server failure) carry the HTTP status; the others ignore it. Codes with no case of
 * their own fall back to the library's text.
 */
#include "platform/network_text.h"

#include "platform/translated.h"

namespace platform {

QString NetworkFailureReason(QNetworkReply::NetworkError error, int httpStatus, const QString& libraryText) {
    using E = QNetworkReply::NetworkError;
    // The status suffix, empty unless a positive status arrived. A status of 404 gives " (error
    // 404)", built from the translated "error %1" so the word follows the user's language.
    const QString status =
        httpStatus > 0 ? QStringLiteral(" (") + Translated("error %1").arg(httpStatus) + QLatin1Char(')') : QString();
    switch (error) {
        case E::ConnectionRefusedError: return Translated("the server refused the connection");
        case E::RemoteHostClosedError: return Translated("the server closed the connection before it answered");
        case E::HostNotFoundError:
            return Translated("no server of that name was found (check the address and the Internet connection)");
        case E::TimeoutError:
        // A cancelled operation is reported with the same wording as a timeout.
        case E::OperationCanceledError: return Translated("the server did not answer in time");
        case E::SslHandshakeFailedError: return Translated("no secure connection could be made with the server");
        case E::TemporaryNetworkFailureError:
        case E::NetworkSessionFailedError:
        case E::BackgroundRequestNotAllowedError:
        // Failures of the link itself, rather than of one server, share one phrase.
        case E::UnknownNetworkError: return Translated("the network connection failed");
        case E::TooManyRedirectsError: return Translated("the server sent the request on too many times");
        case E::InsecureRedirectError:
            return Translated("the server sent the request on to an address that is not secure");
        case E::ProxyConnectionRefusedError:
        case E::ProxyConnectionClosedError:
        case E::ProxyNotFoundError:
        case E::ProxyTimeoutError:
        case E::UnknownProxyError: return Translated("the proxy server set up on this computer cannot be reached");
        case E::ProxyAuthenticationRequiredError: return Translated("the proxy server asks for a password");
        case E::ContentAccessDenied: return Translated("the server refuses access to it") + status;
        case E::ContentNotFoundError: return Translated("the server has no such file") + status;
        case E::ContentGoneError: return Translated("the file is no longer on the server") + status;
        case E::AuthenticationRequiredError: return Translated("the server asks for a password") + status;
        case E::ContentOperationNotPermittedError:
        case E::ContentConflictError:
        case E::ContentReSendError:
        case E::ProtocolInvalidOperationError: return Translated("the server does not accept the request") + status;
        case E::InternalServerError:
        case E::OperationNotImplementedError:
        case E::ServiceUnavailableError:
        case E::UnknownServerError:
        case E::UnknownContentError:
            return Translated("the server reported a failure of its own") + status;
        case E::ProtocolUnknownError:
            return Translated("only addresses beginning with http:// or https:// can be fetched");
        case E::ProtocolFailure: return Translated("the server's answer could not be understood");
        // NoError has no phrase of its own. It, and any code the switch does not name, reaches the
        // return below and gets libraryText unchanged, which may be empty.
        case E::NoError: break;
    }
    return libraryText;
}

}  // namespace platform

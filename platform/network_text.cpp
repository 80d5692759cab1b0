#include "platform/network_text.h"

namespace platform {

QString NetworkFailureReason(QNetworkReply::NetworkError error, int httpStatus, const QString& libraryText) {
    using E = QNetworkReply::NetworkError;
    const QString status = httpStatus > 0 ? QStringLiteral(" (error %1)").arg(httpStatus) : QString();
    switch (error) {
        case E::ConnectionRefusedError: return QStringLiteral("the server refused the connection");
        case E::RemoteHostClosedError: return QStringLiteral("the server closed the connection before it answered");
        case E::HostNotFoundError:
            return QStringLiteral("no server of that name was found (check the address and the Internet connection)");
        case E::TimeoutError:
        case E::OperationCanceledError: return QStringLiteral("the server did not answer in time");
        case E::SslHandshakeFailedError: return QStringLiteral("no secure connection could be made with the server");
        case E::TemporaryNetworkFailureError:
        case E::NetworkSessionFailedError:
        case E::BackgroundRequestNotAllowedError:
        case E::UnknownNetworkError: return QStringLiteral("the network connection failed");
        case E::TooManyRedirectsError: return QStringLiteral("the server sent the request on too many times");
        case E::InsecureRedirectError:
            return QStringLiteral("the server sent the request on to an address that is not secure");
        case E::ProxyConnectionRefusedError:
        case E::ProxyConnectionClosedError:
        case E::ProxyNotFoundError:
        case E::ProxyTimeoutError:
        case E::UnknownProxyError: return QStringLiteral("the proxy server set up on this computer cannot be reached");
        case E::ProxyAuthenticationRequiredError: return QStringLiteral("the proxy server asks for a password");
        case E::ContentAccessDenied: return QStringLiteral("the server refuses access to it") + status;
        case E::ContentNotFoundError: return QStringLiteral("the server has no such file") + status;
        case E::ContentGoneError: return QStringLiteral("the file is no longer on the server") + status;
        case E::AuthenticationRequiredError: return QStringLiteral("the server asks for a password") + status;
        case E::ContentOperationNotPermittedError:
        case E::ContentConflictError:
        case E::ContentReSendError:
        case E::ProtocolInvalidOperationError: return QStringLiteral("the server does not accept the request") + status;
        case E::InternalServerError:
        case E::OperationNotImplementedError:
        case E::ServiceUnavailableError:
        case E::UnknownServerError:
        case E::UnknownContentError:
            return QStringLiteral("the server reported a failure of its own") + status;
        case E::ProtocolUnknownError:
            return QStringLiteral("only addresses beginning with http:// or https:// can be fetched");
        case E::ProtocolFailure: return QStringLiteral("the server's answer could not be understood");
        case E::NoError: break;
    }
    return libraryText;
}

}  // namespace platform

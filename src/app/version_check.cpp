/*
 * Carries out the online version check over a raw TCP socket. It derives the Host header and path
 * from the base URL and sends the request from version_request_text once connected. A nested event
 * loop collects bytes until the answer is complete, the server closes, an error occurs or the
 * deadline fires. The socket handlers share the received buffer and the finished and failed flags
 * with finish, which ends the loop. The body then goes to the version_compare rules against
 * Software_Version.
 */
#include "app/version_check.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "state/app_state.h"
#include "app/maker_site.h"
#include "app/version_compare.h"

namespace quorvel {

QString default_version_base_url() { return QString::fromStdString(maker_base_url()); }

std::string fetch_version_answer(const QString& base_url, int timeout_ms) {
    const QUrl url(base_url);
    // Only plain http with a host is tried; anything else yields an empty answer, which
    // classify_version_answer reports as Failed.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) return {};
    const int port = url.port(80);
    std::string host_header = url.host().toStdString();
    if (port != 80) host_header += ":" + std::to_string(port);
    std::string path = url.path().toStdString();
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += Version_Query_Path;
    path += Software_Code;
    const std::string request = version_request_text(host_header, path);

    QTcpSocket socket;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    std::string received;
    bool finished = false;
    bool failed = false;
    auto finish = [&](bool ok) {
        // The first outcome wins: a later disconnect or timeout cannot change a result already
        // set.
        if (finished) return;
        finished = true;
        failed = !ok;
        loop.quit();
    };
    auto take = [&] {
        const QByteArray chunk = socket.readAll();
        received.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        // Past kMaxVersionAnswerBytes the answer fails. With a known Content-Length it ends as
        // soon as all bytes are in, without waiting for the close.
        if (received.size() > kMaxVersionAnswerBytes) return finish(false);
        if (const auto expected = http_expected_size(received); expected && received.size() >= *expected)
            finish(true);
    };
    QObject::connect(&socket, &QTcpSocket::connected,
                     [&] { socket.write(request.data(), static_cast<qint64>(request.size())); });
    QObject::connect(&socket, &QTcpSocket::readyRead, take);
    // An HTTP/1.0 answer without a length ends when the server closes.
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        take();
        finish(true);
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        // A close reported as an error is the normal end of an HTTP/1.0 answer, so the bytes still
        // buffered are taken first.
        if (e == QAbstractSocket::RemoteHostClosedError) {
            take();
            finish(true);
        } else {
            finish(false);
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, [&] { finish(false); });

    // Because it starts before connecting, the deadline covers name lookup, connection and
    // transfer together.
    deadline.start(timeout_ms);
    socket.connectToHost(url.host(), static_cast<quint16>(port));
    // Repaint while waiting but take no clicks or keys, as the wait blocks the program.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The handlers refer to locals: detach them before the socket closes.
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    socket.abort();
    if (failed) return {};
    const auto body = http_response_body(received);
    return body ? *body : std::string();
}

VersionAnswer check_version_answer(const QString& base_url, int timeout_ms) {
    return classify_version_answer(fetch_version_answer(base_url, timeout_ms), Software_Version);
}

bool Check_Version(const QString& base_url, int timeout_ms) {
    return is_newer_version(fetch_version_answer(base_url, timeout_ms), Software_Version);
}

}  // namespace quorvel

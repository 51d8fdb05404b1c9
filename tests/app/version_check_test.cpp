// The version check against a small HTTP server on 127.0.0.1 run by the test.
#include "app/version_check.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace quorvel;

namespace {
// Answers every connection with `reply` once the request's headers are in,
// then closes; an empty reply means it never answers.
class LocalServer : public QObject {
public:
    QByteArray reply;
    // Collects the bytes of every read on every connection and is never cleared. Each test row
    // builds its own LocalServer, so the assertions see only that row's request.
    QByteArray request;
    QTcpServer server;

    LocalServer() {
        // Each socket from nextPendingConnection is a child of the QTcpServer, so it is deleted
        // along with the LocalServer at the end of each test. Using `s` as the context object
        // drops the readyRead handler when its socket goes.
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    request += s->readAll();
                    if (!request.contains("\r\n\r\n") || reply.isEmpty()) return;
                    // The blank line "\r\n\r\n" ends the request headers. Until it has arrived, or
                    // while `reply` is empty, the handler returns and waits for more data, so a
                    // request split over several reads is answered only once.
                    s->write(reply);
                    // disconnectFromHost closes only after the written bytes are sent, so a reply
                    // without Content-Length ends where the connection closes.
                    s->disconnectFromHost();
                });
            }
        });
        // With no port given, listen picks a free port on the loopback address, and base() reads
        // that port back.
        QVERIFY(server.listen(QHostAddress::LocalHost));
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};
}  // namespace

class VersionCheckTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a raw server reply with whether Check_Version reports a newer version. The
    // results agree with is_newer_version against "1.001" in version_compare_test: "1.002" and
    // "1.0025" are newer, while "1.001", "0.000" and "2.0" are not.
    void answers_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("newer");
        auto ok = [](const QByteArray& body) {
            // No Content-Length is sent, so the body runs until the server closes the connection.
            return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
        };
        QTest::newRow("VER. 1.002") << ok("VER. 1.002") << true;
        QTest::newRow("VER. 1.001") << ok("VER. 1.001") << false;
        QTest::newRow("ver. 0.000") << ok("ver. 0.000") << false;
        QTest::newRow("VER. 2.0") << ok("VER. 2.0") << false;
        QTest::newRow("1.002") << ok("1.002") << true;
        QTest::newRow("VER. 1.0025") << ok("VER. 1.0025") << true;
        QTest::newRow("line break after") << ok("VER. 1.002\r\n") << true;
        QTest::newRow("with length, kept open")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nVER. 1.002") << true;
        // The 404 and 500 bodies name a higher version, yet the result is false, so the status
        // decides before any version is read.
        QTest::newRow("HTTP error") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nVER. 9.999") << false;
        QTest::newRow("server error")
            << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\nVER. 9.999") << false;
        // A valid version followed by 70 KiB of blanks gives false, so an oversized answer is
        // refused instead of having its leading version read.
        QTest::newRow("oversized") << ok("VER. 1.002" + QByteArray(70 * 1024, ' ')) << false;
    }
    void answers() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, newer);
        LocalServer server;
        server.reply = reply;
        QCOMPARE(Check_Version(server.base(), 5000), newer);
        // One HTTP/1.0 GET with the software code, the fixed headers and no cookies.
        const QList<QByteArray> lines = server.request.split('\n');
        QCOMPARE(lines.value(0).trimmed(),
                 QByteArray("GET /home/download/GetversionSW.asp?nomesw=DA4D71U HTTP/1.0"));
        QVERIFY(server.request.contains(
            "\r\nHost: 127.0.0.1:" + QByteArray::number(server.server.serverPort()) + "\r\n"));
        QVERIFY(server.request.contains(
            "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"));
        QVERIFY(server.request.contains("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"));
        // Lower-casing catches the header whatever its spelling.
        QVERIFY(!server.request.toLower().contains("cookie"));
    }

    void noServerIsNoUpdate() {
        quint16 port;
        {
            // The probe closes at the end of the block, so the check connects to a port where
            // nothing listens and gets a refusal rather than waiting out the timeout.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        QVERIFY(!Check_Version(QStringLiteral("http://127.0.0.1:%1").arg(port), 5000));
    }

    void silentServerGivesUpAtTheTimeout() {
        LocalServer server;  // accepts, reads, never answers
        // With `reply` empty the connection stays open with no answer, so only the short 300 limit
        // ends the check. The request check shows the GET was sent before it gave up.
        QVERIFY(!Check_Version(server.base(), 300));
        QVERIFY(server.request.startsWith("GET "));
    }

    void notAnHttpAddressIsNoUpdate() {
        QVERIFY(!Check_Version(QStringLiteral("ftp://127.0.0.1:1"), 1000));
        QVERIFY(!Check_Version(QStringLiteral("not a url"), 1000));
    }

    void defaultAddressIsTheMakersHost() {
        QCOMPARE(default_version_base_url(), QStringLiteral("http://www.velqor.example"));
    }
};

// QTEST_MAIN creates the application object whose event loop the sockets and the server signals
// need.
QTEST_MAIN(VersionCheckTest)
#include "version_check_test.moc"

// kktfarm: many registers on consecutive loopback ports in one process, for fleets larger
// than kktsim processes allow. Each answers the status, KKT settings and clock requests after
// a delay, with the factory numbers of its port; anything else is refused.
//
//     kktfarm COUNT DELAY_MS      prints "kktfarm listening on 127.0.0.1 FIRST_PORT COUNT"

#include "cgetdatetime.h"
#include "cgetstatus.h"
#include "ckktsettings.h"
#include "commandcodes.h"
#include "csettings.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace ofdfnarm;

namespace {

// Builds the complete reply of register number to one request. A std::exception thrown on the way
// is caught by the socket handler in main().
QByteArray answerTo(const QByteArray &requestText, int number)
{
    ZebArmRequest request;
    request.fromString(QString::fromUtf8(requestText));
    const quint32 command = request.m_command.toUInt();
    ZebArmResponse response;
    response.m_requestId = request.m_requestId;
    response.setCommandCode(command + 1);
    // Padded to four digits, so register 7 gets "0007" and the factory number "9999078900010007".
    const QString digits = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    if (command == EXTCMD_POS_GETSTATUS) {
        CGetStatus status;
        status.m_kktFwVersion = QStringLiteral("3.5.30");
        status.m_fnStatus->m_lifePhase = 3;
        status.m_fnStatus->m_factoryNum = QStringLiteral("999907890001") + digits;
        status.m_fnStatus->m_expirationDate = QDateTime::currentDateTime().addDays(400);
        status.m_fnStatus->m_lastDocDateTime = QDateTime::currentDateTime().addSecs(-600);
        // Counted from 1, so that register 0 also has a last document.
        status.m_fnStatus->m_lastDocNumber = quint32(number + 1);
        response.setBody(status.toByteArray());
    } else if (command == EXTCMD_POS_GET_SETTINGS) {
        CSettings settings(CS_KKT);
        settings.record<CKKTSettings>()->m_kktFactoryNumber = QStringLiteral("001031234567") + digits;
        response.setBody(settings.toByteArray());
    } else if (command == EXTCMD_POS_GETDATETIME) {
        CGetDateTime clock;
        clock.m_dateTime = QDateTime::currentDateTime();
        response.setBody(clock.toByteArray());
    } else {
        // A refusal keeps the request's id and the code plus one set above, so the client can
        // still match it to its request.
        response.m_result = 1;
        response.m_errorCode = 1;
        response.m_errorDescription = QStringLiteral("unknown command");
    }
    return response.toByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kktfarm COUNT DELAY_MS\n");
        return 1;
    }
    const int count = QByteArray(argv[1]).toInt();
    const int delayMs = QByteArray(argv[2]).toInt();
    // The closing tag marks the end of a request in the byte stream. It is taken from the request
    // class, so it follows the root name used there.
    const QByteArray end = "</" + ZebArmRequest().rootName().toUtf8() + ">";
    // A listening socket and a connection a register.
    rlimit limit {};
    // A process may raise its soft limit up to the hard one without special rights.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    // Consecutive ports, so that a fleet file is easy to write; the first free run is taken.
    std::vector<std::unique_ptr<QTcpServer>> servers;
    // Looks for count free ports in a row. With 20000 and 20001 open and 20002 taken, first
    // becomes 20003 and the search starts over there.
    for (quint16 first = 20000; servers.size() < size_t(count) && first < 60000;) {
        // Destroys the servers of the broken run, which closes their ports.
        servers.clear();
        for (int n = 0; n < count; ++n) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, quint16(first + n))) {
                first = quint16(first + n + 1);
                break;
            }
            servers.push_back(std::move(server));
        }
    }
    if (servers.size() != size_t(count)) {
        std::fprintf(stderr, "kktfarm: no run of %d free ports\n", count);
        return 2;
    }
    // The servers get their handlers only after the whole run is found. The vector owns them until
    // main() returns, so the raw pointer stays valid in the handler.
    for (int n = 0; n < count; ++n) {
        QTcpServer *server = servers[size_t(n)].get();
        server->setMaxPendingConnections(64);
        QObject::connect(server, &QTcpServer::newConnection, server, [server, n, delayMs, end] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                // One buffer for each connection, held by the handler below and released together
                // with it.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                    *buffer += socket->readAll();
                    // TCP may deliver a request in pieces, so nothing is answered until the
                    // closing tag has arrived.
                    const int at = buffer->indexOf(end);
                    if (at < 0)
                        return;
                    const QByteArray request = buffer->left(at + end.size());
                    buffer->remove(0, at + end.size());
                    QByteArray answer;
                    // Exceptions must not pass through Qt's event loop, so a request that cannot
                    // be read costs only its own connection.
                    try {
                        answer = answerTo(request.trimmed(), n);
                    } catch (const std::exception &error) {
                        std::fprintf(stderr, "kktfarm: %s\n", error.what());
                        socket->abort();
                        return;
                    }
                    // The socket is the timer's context: if it is deleted during the delay, the
                    // answer is dropped and no dead pointer is used.
                    QTimer::singleShot(delayMs, socket, [socket, answer] { socket->write(answer); });
                });
            }
        });
    }
    std::printf("kktfarm listening on 127.0.0.1 %d %d\n", servers.front()->serverPort(), count);
    // Standard output to a pipe or file is buffered, and a parent waiting for this line would not
    // see it without the flush.
    std::fflush(stdout);
    return app.exec();
}

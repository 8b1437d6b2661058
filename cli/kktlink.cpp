/*
 * Sends commands to a register over TCP, a serial line or an SSH forward through a POS, and turns
 * the outcome into a KktReply. send() records the expected answer code and request id and starts
 * the timer; on an unconnected direct TCP link the bytes wait for socketConnected(). Answers enter
 * through answerReady(), which decides whether they belong to the awaited request. Answers,
 * timeouts and connection failures end in finish(), which emits replied. There is one set of
 * request state, so the next send() should follow the reply; open() has to succeed first.
 */
#include "kktlink.h"

#include "argumenttext.h"
#include "commandcodes.h"
#include "fiscalledger.h"
#include "linetext.h"
#include "logtext.h"
#include "passwordmask.h"
#include "protocolerror.h"
#include "terminal.h"
#include "zebarmrequest.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>

#include <exception>

using namespace ofdfnarm;

namespace {

// The limit for the whole wait for the forward, and below it the length of one connection try and
// of the pause after it.
constexpr int kTunnelConnectWaitMs = 10000;
constexpr int kTunnelConnectStepMs = 200;
// As the window does: at most this much of an answer goes into the log.
constexpr int kLoggedAnswerLimit = 100000;

// Waits in an event loop, so timers, sockets and other links go on working meanwhile; their slots
// can run before this returns.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The last colon splits host and port: "shop:7000" gives "shop" and 7000, "shop" takes the default
// port. Host and port are written before they are checked, so they mean something only when true
// is returned.
bool KktEndpoint::parseHostPort(const QString &text, int defaultPort, QString *host, int *port,
                                QString *errorText)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    *host = colon < 0 ? text : text.left(colon);
    *port = defaultPort;
    if (colon >= 0) {
        // As the connection page's port field takes it: digits only, 1 to 65535.
        const std::optional<int> digits = readPortText(text.mid(colon + 1));
        if (!digits) {
            *errorText = QStringLiteral("bad port in \"%1\"").arg(text);
            return false;
        }
        *port = *digits;
    }
    // As the window takes it: an IPv4 address or a host name ("localhost" is one).
    if (!SshTunnel::isValidPosHost(*host)) {
        *errorText = QStringLiteral("bad host in \"%1\"").arg(text);
        return false;
    }
    return true;
}

// The scheme ends at the first colon and its letter case does not matter: "TCP:shop:7000" gives
// "tcp" and "shop:7000". Without a colon left(-1) returns the whole text as the scheme. Com and
// Device endpoints are not made here. The kind is set before the rest is checked, so a failed
// parse can leave the endpoint partly filled.
bool KktEndpoint::parse(const QString &text, KktEndpoint *endpoint, QString *errorText)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString scheme = text.left(colon).toLower();
    const QString rest = colon < 0 ? QString() : text.mid(colon + 1);
    if (scheme == QLatin1String("tcp")) {
        endpoint->kind = Tcp;
        return parseHostPort(rest, 6667, &endpoint->host, &endpoint->port, errorText);
    }
    if (scheme == QLatin1String("pos")) {
        endpoint->kind = Pos;
        if (!parseHostPort(rest, 22, &endpoint->host, &endpoint->port, errorText))
            return false;
        if (!SshTunnel::isValidPosHost(endpoint->host)) {
            *errorText = QStringLiteral("bad POS host in \"%1\"").arg(text);
            return false;
        }
        return true;
    }
    *errorText
        = QStringLiteral("expected tcp:HOST[:PORT] or pos:HOST[:PORT], got \"%1\"").arg(text);
    return false;
}

// Used in log lines and messages, so the POS user and password are left out.
QString KktEndpoint::displayName() const
{
    switch (kind) {
    case Tcp:
        return QStringLiteral("tcp:%1:%2").arg(host, QString::number(port));
    case Pos:
        return QStringLiteral("pos:%1:%2").arg(host, QString::number(port));
    case Com:
        return QStringLiteral("com:%1").arg(comNumber);
    case Device:
        return device;
    }
    return QString();
}

QString KktReply::resultText() const
{
    // Source and description go in with one arg() call, so a "%3" inside the source text is not
    // taken for a place marker.
    return QStringLiteral("(%1 - %2) %3")
        .arg(response.m_errorCode)
        .arg(response.m_errorSource, response.m_errorDescription);
}

KktLink::KktLink(const KktEndpoint &endpoint, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_endpoint(endpoint)
    , m_timeoutMs(timeoutMs)
    , m_log(QStringLiteral("cli"))
{
    m_timer.setSingleShot(true);
    // The time runs from send(), so for a direct TCP link it covers connecting as well as waiting
    // for the answer.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        KktReply reply;
        reply.errorText = QStringLiteral("no answer within %1 s").arg(m_timeoutMs / 1000.0);
        finish(reply);
    });
    const QString rootName = ZebArmResponse().rootName();
    m_tcp.setResponseRootName(rootName);
    connect(&m_tcp, &CXMLProtocolClient::answerReady, this, &KktLink::answerReady);
    // The register closed the connection, or an unfinished answer was given up: nothing more
    // will come for this request.
    connect(&m_tcp, &CXMLProtocolClient::connectionLost, this, [this](const QString &reason) {
        KktReply reply;
        reply.errorText = inRussian(reason);
        finish(reply);
    });
    // After a late answer the client awaits nothing of its own: a connection the register
    // closes then still ends this request, at once.
    connect(&m_tcp.socket(), &QTcpSocket::disconnected, this, [this] {
        // The client has reported what it awaited itself by now.
        if (m_tcp.socket().error() != QAbstractSocket::RemoteHostClosedError || !m_waiting
            || !m_pendingRequest.isEmpty())
            return;
        // finish() is posted, not called, so it runs after the handlers of the disconnect have
        // returned. By then the request may have ended and another begun; the id kept here stops
        // the posted call from ending that one.
        const QString requestId = m_requestId;
        const QString reason = QStringLiteral("Соединение закрыто ККТ до ответа (%1)")
                                   .arg(m_tcp.socket().errorString());
        QTimer::singleShot(0, this, [this, requestId, reason] {
            if (!m_waiting || m_requestId != requestId)
                return;
            KktReply reply;
            reply.errorText = reason;
            finish(reply);
        });
    });
    // Connected before socketConnected, and Qt calls slots in the order of connection, so the
    // number is already raised when the pending request goes out.
    connect(&m_tcp.socket(), &QTcpSocket::connected, this, [this] { ++m_connectionNumber; });
    connect(&m_tcp.socket(), &QTcpSocket::connected, this, &KktLink::socketConnected);
    connect(&m_tcp.socket(), &QTcpSocket::errorOccurred, this, &KktLink::socketFailed);
    // The other kinds leave m_com null, which close() checks for.
    if (endpoint.kind == KktEndpoint::Com || endpoint.kind == KktEndpoint::Device) {
        m_com.reset(new CComTransport);
        m_com->setResponseRootName(rootName);
        m_com->setReceiveTimeout(timeoutMs);
        connect(m_com.data(), &CComTransport::readyProc, this, &KktLink::answerReady);
    }
}

KktLink::~KktLink()
{
    close();
}

bool KktLink::open(QString *errorText)
{
    m_open = openLine(errorText);
    return m_open;
}

// For Tcp this just settles the address: true does not mean that the register can be reached, as
// the connection is made by the first send(). The serial and POS kinds do open their line here.
bool KktLink::openLine(QString *errorText)
{
    switch (m_endpoint.kind) {
    case KktEndpoint::Tcp: {
        QHostAddress address;
        if (m_endpoint.host == QLatin1String("localhost") || address.setAddress(m_endpoint.host)) {
            m_resolvedHost = m_endpoint.host;
            return true;
        }
        // This lookup blocks. The first IPv4 address is taken and kept for later sends; a name
        // with IPv6 addresses alone fails.
        const QHostInfo info = QHostInfo::fromName(m_endpoint.host);
        for (const QHostAddress &candidate : info.addresses()) {
            if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                m_resolvedHost = candidate.toString();
                return true;
            }
        }
        *errorText = QStringLiteral("cannot resolve %1").arg(m_endpoint.host);
        return false;
    }
    case KktEndpoint::Com:
    case KktEndpoint::Device: {
        bool ready = false;
        if (m_endpoint.kind == KktEndpoint::Com) {
            ready = m_com->init(quint8(m_endpoint.comNumber));
        } else {
            // A Device endpoint brings its own device name and baud rate, yet a failed LoadParam()
            // still ends the open.
            ready = m_com->LoadParam();
            m_com->setLineOverride(m_endpoint.device, m_endpoint.baudRate);
        }
        if (!ready) {
            *errorText = m_com->statusText().isEmpty()
                ? QStringLiteral("cannot read %1").arg(m_com->iniFilePath())
                : m_com->statusText();
            return false;
        }
        if (!m_com->rs232ConnectionStart()) {
            *errorText = m_com->statusText();
            return false;
        }
        return true;
    }
    case KktEndpoint::Pos: {
        m_tunnel.reset(new SshTunnel);
        if (!m_tunnel->extractClient()) {
            *errorText = QStringLiteral("the SSH client is missing from the program");
            return false;
        }
        m_tunnel->setCredentials(m_endpoint.posUser, m_endpoint.posPassword);
        m_tunnel->setAcceptedHostKey(m_endpoint.posHostKey);
        if (m_tunnelOnFreePort) {
            // The port is free now; if another program takes it before the client listens,
            // the client ends and the open fails like any other.
            QTcpServer free;
            // Port 0 lets the system pick. The server is destroyed at the end of this block, which
            // frees the port before the SSH client is started and needs it.
            if (!free.listen(QHostAddress::LocalHost, 0)) {
                *errorText = QStringLiteral("no free local port for the forward: %1")
                                 .arg(free.errorString());
                return false;
            }
            m_tunnel->setLocalPort(free.serverPort());
        }
        const QString port = QString::number(m_endpoint.port);
        if (!m_tunnel->start_ppp_connection(m_endpoint.host, port)) {
            // A key is given when the host key was not recognised; the message then names it, so
            // that the user can compare it and pass it on the next run. Other failures show the
            // tunnel's own text.
            const QString key = m_tunnel->unknownHostKey();
            *errorText = key.isEmpty()
                ? m_tunnel->statusText()
                : QStringLiteral("the POS's host key %1 is not known; check it and pass "
                                 "--pos-hostkey %1 to trust it")
                      .arg(key);
            return false;
        }
        // A run killed during a firmware upload left the shop's cash program stopped.
        if (m_tunnel->isPosServiceLeftStopped(m_endpoint.host, port)) {
            m_log.warning(QStringLiteral("%1The POS cash program was left stopped by an "
                                         "interrupted firmware upload")
                              .arg(logTag()));
            // Restarting the cash program is an attempt on the side: its failure is printed and
            // the open goes on.
            const QStringList parts = controlPosService(true)
                ? QStringList {QStringLiteral("%1: the POS cash program, left stopped by an "
                                              "interrupted firmware upload, is started again")
                                   .arg(m_endpoint.displayName())}
                : QStringList {QStringLiteral("%1: the POS cash program, left stopped by an "
                                              "interrupted firmware upload, did not start")
                                   .arg(m_endpoint.displayName()),
                               m_tunnel->statusText()};
            for (const QString &line : oneLanguageLines(parts))
                terminal::err(QStringLiteral("quorvan-cli: %1").arg(line));
        }
        // Checks the way from the POS to the register; whether the local end of the forward
        // accepts connections is tried separately below.
        if (!m_tunnel->pingKKTthroughPOS(m_endpoint.host, port)) {
            *errorText = QStringLiteral("Ошибка подключения c кассы на ККТ");
            return false;
        }
        // The forward listens shortly after the client has started.
        setTunnelPeer();
        QElapsedTimer elapsed;
        elapsed.start();
        // A socket of its own, so the tries do not set off the handlers connected to the socket of
        // m_tcp.
        QTcpSocket probe;
        for (;;) {
            probe.connectToHost(m_tcp.peerAddress(), quint16(m_tcp.peerPort()));
            if (probe.waitForConnected(kTunnelConnectStepMs))
                break;
            probe.abort();
            // Looked at after a failed try, so there is at least one try even if the client has
            // already ended. A dead tunnel stops the loop at once instead of using up the 10
            // seconds.
            if (elapsed.elapsed() > kTunnelConnectWaitMs || !m_tunnel->isTunnelActive()) {
                *errorText = QStringLiteral("the port forward through %1 does not answer")
                                 .arg(m_endpoint.host);
                return false;
            }
            waitMs(kTunnelConnectStepMs);
        }
        probe.disconnectFromHost();
        return true;
    }
    }
    return false;
}

// The socket is closed before the tunnel that may carry it, and the tunnel is stopped before its
// client is removed. m_com and m_tunnel are null for the kinds that do not use them.
void KktLink::close()
{
    m_open = false;
    m_timer.stop();
    m_tcp.disconnectFromHost();
    if (m_com)
        m_com->rs232ConnectionStop();
    if (m_tunnel) {
        m_tunnel->stop_ppp_connection();
        m_tunnel->removeClient();
    }
}

// Without a tunnel there is no cash program to control, and that counts as success.
bool KktLink::controlPosService(bool start)
{
    if (!m_tunnel)
        return true;
    // Set before the call, so it holds what was last asked for, not whether the POS did it.
    m_posServiceStopped = !start;
    m_log.info(
        QStringLiteral("%1%2 the POS cash program").arg(logTag(), start ? "Starting" : "Stopping"));
    const bool done
        = m_tunnel->controlPosService(m_endpoint.host, QString::number(m_endpoint.port), start);
    if (!done)
        m_log.warning(QStringLiteral("%1The POS cash program did not %2: %3")
                          .arg(logTag(), start ? "start" : "stop", m_tunnel->statusText()));
    return done;
}

void KktLink::setTunnelPeer()
{
    // The default peer fits a forward on SshTunnel::kktPort; a forward on another local port, as
    // chosen in openLine(), replaces it.
    m_tcp.setPeerLocalDefault();
    if (m_tunnel && m_tunnel->localPort() != SshTunnel::kktPort)
        m_tcp.setPeer(QStringLiteral("127.0.0.1"), QString::number(m_tunnel->localPort()));
}

// errorText is filled after a successful send too, so it is an error only when false is returned.
bool KktLink::sendBytes(const QByteArray &bytes, QString *errorText)
{
    bool sent = false;
    switch (m_endpoint.kind) {
    case KktEndpoint::Tcp:
        m_tcp.setPeer(m_resolvedHost, QString::number(m_endpoint.port));
        sent = m_tcp.sendRequest(bytes);
        *errorText = inRussian(m_tcp.statusText());
        break;
    case KktEndpoint::Pos:
        setTunnelPeer();
        sent = m_tcp.sendRequest(bytes);
        *errorText = inRussian(m_tcp.statusText());
        break;
    case KktEndpoint::Com:
    case KktEndpoint::Device:
        sent = m_com->sendData(bytes);
        *errorText = m_com->statusText();
        break;
    }
    // Once set it stays set until the next send(). finish() copies it into the reply, where sent
    // without answered means that the command may have reached the register and been carried out.
    m_sent = m_sent || sent;
    return sent;
}

void KktLink::send(quint32 command, const QByteArray &body, const QString &requestId)
{
    ZebArmRequest request;
    // An empty id keeps the one the request object already has.
    if (!requestId.isEmpty())
        request.m_requestId = requestId;
    request.setCommandCode(command);
    request.setBody(body);
    // An answer's code is its request's code plus one: a request 40 awaits 41. Other methods get
    // the command back as m_expected - 1.
    m_expected = command + 1;
    m_requestId = request.m_requestId;
    m_waiting = true;
    m_sent = false;
    m_timer.start(m_timeoutMs);
    const QByteArray bytes = request.toByteArray();
    m_sentAt.start();
    // Firmware parts are large and say nothing to a reader; a proxy password is masked.
    m_log.info(QStringLiteral("%1>> Send data: %2")
                   .arg(logTag(),
                        command == EXTCMD_POS_FIRMWARE_UPLOAD
                            ? QStringLiteral("%1 NONPRINTABLE (size: %2)")
                                  .arg(commandName(command))
                                  .arg(bytes.size())
                            : escapedLogText(maskPasswordBytes(bytes))));
    // TCP connects from the event loop, so that many links connect at once.
    QTcpSocket &socket = m_tcp.socket();
    // The outcome of this attempt arrives in socketConnected() or socketFailed(). A connection
    // still open from an earlier request is used again below.
    if (m_endpoint.kind == KktEndpoint::Tcp
        && socket.state() == QAbstractSocket::UnconnectedState) {
        m_tcp.setPeer(m_resolvedHost, QString::number(m_endpoint.port));
        m_pendingRequest = bytes;
        socket.connectToHost(m_tcp.peerAddress(), quint16(m_tcp.peerPort()));
        return;
    }
    QString error;
    // The hold-back check stands directly before the bytes go out, here and in socketConnected(),
    // so it is not asked for a request whose connection never came up.
    if (!heldBack(&error) && !sendBytes(bytes, &error)) {
        m_timer.stop();
        KktReply reply;
        reply.errorText = error;
        // Posted so that this failure does not emit replied from inside send(), before the caller
        // has had a chance to wait for it.
        QTimer::singleShot(0, this, [this, reply] { finish(reply); });
    }
}

bool KktLink::heldBack(QString *errorText)
{
    // Without a callback nothing is held back. The callback gets the command code and the request
    // id, and returning false stops the request, whose reply then carries this text with sent
    // still false.
    if (!m_beforeSend || m_beforeSend(m_expected - 1, m_requestId))
        return false;
    *errorText = QStringLiteral("the request was held back before it went out");
    return true;
}

void KktLink::socketConnected()
{
    // No pending request means that the connection was not started by send(), so there is nothing
    // to hand over.
    if (m_pendingRequest.isEmpty())
        return;
    const QByteArray bytes = m_pendingRequest;
    // Cleared before sending, because finish() takes a pending request for a connection attempt
    // still under way and would abort the socket that has just connected.
    m_pendingRequest.clear();
    QString error;
    if (heldBack(&error) || !sendBytes(bytes, &error)) {
        KktReply reply;
        reply.errorText = error;
        finish(reply);
    }
}

void KktLink::socketFailed()
{
    // Just the attempts started by send() are handled here; an error on an established connection
    // finds nothing pending and is left to the other handlers.
    if (m_pendingRequest.isEmpty())
        return;
    m_pendingRequest.clear();
    QTcpSocket &socket = m_tcp.socket();
    KktReply reply;
    // The transport's own wording of a failed connection, the socket's error in Russian too.
    reply.errorText = QStringLiteral("Ошибка подключения (%1:%2 %3)")
                          .arg(m_tcp.peerAddress().toString(), QString::number(m_tcp.peerPort()),
                               socketErrorText(socket.error(), socket.errorString()));
    // Keeps a shortage of sockets on this machine apart from a register that does not accept the
    // connection.
    reply.outOfDescriptors = socket.error() == QAbstractSocket::SocketResourceError;
    socket.abort();
    finish(reply);
}

KktReply KktLink::exchange(quint32 command, const QByteArray &body, const QString &requestId)
{
    QEventLoop loop;
    const auto connection = connect(this, &KktLink::replied, &loop, &QEventLoop::quit);
    send(command, body, requestId);
    // If the request was finished inside send(), quit() has already been called on a loop not yet
    // running, where it has no effect, and exec() would then wait with nothing left to end it.
    if (m_waiting)
        loop.exec();
    disconnect(connection);
    return m_lastReply;
}

QString KktLink::inRussian(const QString &statusText)
{
    // The transport's texts end in the socket layer's English error string.
    QTcpSocket &socket = m_tcp.socket();
    const QString system = socket.errorString() + QLatin1Char(')');
    // With an empty error string the suffix would be ")" alone, and a status text ending in a
    // parenthesis would match by accident. A text without the suffix is returned unchanged.
    if (socket.errorString().isEmpty() || !statusText.endsWith(system))
        return statusText;
    return statusText.left(statusText.size() - system.size())
        + socketErrorText(socket.error(), socket.errorString()) + QLatin1Char(')');
}

QString KktLink::logTag() const
{
    return QStringLiteral("[%1] ").arg(m_endpoint.displayName());
}

// Called for each answer that parses, before it is matched, so dropped answers are in the log too.
// A firmware part is logged by its size alone.
void KktLink::logAnswer(const QByteArray &bytes, const ZebArmResponse &response)
{
    if (response.m_command.toUInt() == EXTCMD_POS_FIRMWARE_DOWNLOAD_RESPONSE)
        m_log.info(QStringLiteral("%1>> Answer: %2 (size: %3)")
                       .arg(logTag(), commandName(EXTCMD_POS_FIRMWARE_DOWNLOAD_RESPONSE))
                       .arg(bytes.size()));
    else
        m_log.info(
            QStringLiteral("%1>> Answer: %2")
                .arg(logTag(), escapedLogText(maskPasswordBytes(bytes.left(kLoggedAnswerLimit)))));
}

void KktLink::logDropped(quint32 answerCode)
{
    // m_unanswered is 0 until a request has gone without an answer.
    if (m_unanswered != 0 && answerCode == m_unanswered + 1)
        m_log.warning(QStringLiteral("%1Late answer %2 to a request sent %3 s ago, dropped")
                          .arg(logTag(), commandName(answerCode))
                          .arg(m_unansweredSentAt.elapsed() / 1000.0, 0, 'f', 1));
    else
        m_log.warning(QStringLiteral("%1Answer %2 does not answer the request awaited, dropped")
                          .arg(logTag(), commandName(answerCode)));
}

void KktLink::answerReady(const QByteArray &bytes)
{
    KktReply reply;
    try {
        reply.response.fromString(QString::fromUtf8(bytes));
    } catch (const std::exception &error) {
        m_log.warning(QStringLiteral("%1>> Answer that does not parse (%2): %3")
                          .arg(logTag(), errorText(error),
                               escapedLogText(maskPasswordBytes(bytes.left(kLoggedAnswerLimit)))));
        // An answer that does not parse has no code or id to match, so while a request is awaited
        // it is taken as that request's and ends the wait.
        if (!m_waiting)
            return;
        m_timer.stop();
        reply.errorText = unparsedAnswerText(errorText(error));
        finish(reply);
        return;
    }
    logAnswer(bytes, reply.response);
    const quint32 answerCode = reply.response.m_command.toUInt();
    // The awaited request's answer carries its answer code and, when the register writes one,
    // its RequestId (letter case and braces aside).
    const QString id = reply.response.m_requestId;
    // An answer without an id is judged by its code alone.
    const bool noId = id.trimmed().isEmpty();
    const bool ownId = noId || sameRequestId(id, m_requestId);
    // The id proves that the answer belongs to this request, so waiting on for another one would
    // just run into the timeout. The reply is a failure, with answered left false.
    if (m_waiting && ownId && !noId && answerCode != m_expected) {
        m_log.warning(QStringLiteral("%1Answer %2 to %3 carries another command code")
                          .arg(logTag(), commandName(answerCode), commandName(m_expected - 1)));
        m_timer.stop();
        reply.errorText = QStringLiteral("the answer carries command code %1, not %2")
                              .arg(answerCode)
                              .arg(m_expected);
        finish(reply);
        return;
    }
    // Say 40 timed out and 50 is now awaited. An answer 41 is not the expected 51, but it is
    // m_unanswered + 1, so it is kept as the late answer. The wait for 51 goes on and its timer is
    // not touched.
    if (!m_waiting || !ownId || answerCode != m_expected) {
        // A late answer to an earlier request is not this request's answer; the one to the
        // last request without an answer is kept.
        if (m_unanswered != 0 && answerCode == m_unanswered + 1
            && (noId ? !m_hasLateAnswer : sameRequestId(id, m_unansweredId))) {
            m_hasLateAnswer = true;
            m_lateAnswer = reply.response;
        }
        logDropped(answerCode);
        return;
    }
    m_timer.stop();
    reply.answered = true;
    finish(reply);
}

// Ends a request once per send(): of several events for the same request, such as a timeout
// followed by a closed connection, the first wins and the others return at the check.
void KktLink::finish(const KktReply &reply)
{
    if (!m_waiting)
        return;
    // Cleared before the abort below, so that signals raised by the socket on the way find nothing
    // waiting and do not finish the request again.
    m_waiting = false;
    if (!m_pendingRequest.isEmpty()) {
        // No connection within the timeout: the request is dropped with the attempt.
        m_pendingRequest.clear();
        m_tcp.socket().abort();
    }
    m_timer.stop();
    m_lastReply = reply;
    m_lastReply.sent = m_sent;
    m_lastReply.requestId = m_requestId;
    // What is remembered here lets answerReady() recognise an answer that comes later. A later
    // success does not clear it; the next request without an answer replaces it and forgets the
    // late answer kept so far.
    if (!reply.answered) {
        m_unansweredId = m_requestId;
        m_hasLateAnswer = false;
        m_log.warning(QStringLiteral("%1No answer to %2: %3")
                          .arg(logTag(), commandName(m_expected - 1), reply.errorText));
        m_unanswered = m_expected - 1;
        m_unansweredSentAt = m_sentAt;
    }
    // Comes last, because a slot may call send() at once and overwrite the request state;
    // m_lastReply is already complete for exchange() to return.
    emit replied(m_lastReply);
}

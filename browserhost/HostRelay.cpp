#include "browserhost/HostRelay.h"

#include "browserlink/BrowserFrames.h"
#include "cli/plain/FdIo.h"
#include "localsocket/SocketPlace.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string.h>
#include <unistd.h>

namespace tamrel::browserhost {
namespace {

using browserlink::kFrameHeaderBytes;
using browserlink::kMaxFrameBytes;

// A pairing waits for the user's answer, which the application gives up on after two minutes.
constexpr std::chrono::seconds kAnswerWait{150};

// Wiped when it goes, whatever path leaves the loop.
struct WipedBytes
{
    QByteArray bytes;
    ~WipedBytes() { wipe(); }
    void wipe()
    {
        if (!bytes.isEmpty())
            ::explicit_bzero(bytes.data(), size_t(bytes.size()));
        bytes.clear();
    }
};

quint32 lengthOf(const unsigned char (&header)[4])
{
    return quint32(header[0]) | quint32(header[1]) << 8 | quint32(header[2]) << 16 | quint32(header[3]) << 24;
}

enum class Read { Frame, End, Malformed, TooLarge };

Read readFrame(int input, WipedBytes& frame)
{
    unsigned char header[4];
    ssize_t first = 0;
    do
        first = ::read(input, header, 1);
    while (first < 0 && errno == EINTR);
    if (first == 0)
        return Read::End;
    if (first < 0 || !cli::plain::readAll(input, header + 1, 3))
        return Read::Malformed;
    const quint32 length = lengthOf(header);
    if (length > quint32(kMaxFrameBytes))
        return Read::TooLarge;
    frame.bytes.resize(qsizetype(length));
    if (!cli::plain::readAll(input, frame.bytes.data(), length))
        return Read::Malformed;
    return Read::Frame;
}

bool writeFrame(int output, const QByteArray& json, bool socket = false)
{
    if (json.size() > kMaxFrameBytes)
        return false;
    // The header alone and then the message itself, so that no further copy of the message is made.
    const auto length = quint32(json.size());
    const unsigned char header[4] = {
        static_cast<unsigned char>(length & 0xff), static_cast<unsigned char>(length >> 8 & 0xff),
        static_cast<unsigned char>(length >> 16 & 0xff), static_cast<unsigned char>(length >> 24)};
    return cli::plain::writeAll(output, header, sizeof header, socket) &&
           cli::plain::writeAll(output, json.constData(), size_t(json.size()), socket);
}

// The application's answer to `frame`, or nothing when no application took it.
std::optional<Read> askApplication(const QString& runtimeDir, const WipedBytes& frame, WipedBytes& answer)
{
    std::variant<localsocket::SocketPlace, QString> place = localsocket::socketPlace(
        runtimeDir, QStringLiteral("com.tamrel.desktop"), QStringLiteral("browser.sock"), false);
    if (!std::holds_alternative<localsocket::SocketPlace>(place))
        return std::nullopt;
    const int fd = localsocket::connectTo(std::get<localsocket::SocketPlace>(place).socket);
    if (fd < 0)
        return std::nullopt;
    std::optional<Read> result;
    // An application of another user must not see what the browser sends.
    if (localsocket::peerIsSameUser(fd, ::geteuid()) && writeFrame(fd, frame.bytes, true)) {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        unsigned char header[4];
        if (cli::plain::readAllBefore(fd, header, sizeof header, deadline)) {
            const quint32 length = lengthOf(header);
            if (length <= quint32(kMaxFrameBytes)) {
                answer.bytes.resize(qsizetype(length));
                if (cli::plain::readAllBefore(fd, answer.bytes.data(), length, deadline))
                    result = Read::Frame;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

int relayMessages(int input, int output, const QString& runtimeDir)
{
    for (;;) {
        WipedBytes frame;
        switch (readFrame(input, frame)) {
        case Read::End:
            return 0;
        case Read::Malformed:
            writeFrame(output, browserlink::errorAnswer(QJsonValue::Null, QStringLiteral("bad_request")));
            return 1;
        case Read::TooLarge:
            writeFrame(output, browserlink::errorAnswer(QJsonValue::Null, QStringLiteral("too_large")));
            return 1;
        case Read::Frame:
            break;
        }
        std::variant<browserlink::MessageHead, browserlink::MessageRefusal> message =
            browserlink::readMessage(frame.bytes);
        if (const auto* refusal = std::get_if<browserlink::MessageRefusal>(&message)) {
            writeFrame(output, browserlink::errorAnswer(refusal->id, refusal->error));
            return 1;
        }
        const qint64 id = std::get<browserlink::MessageHead>(message).id;
        // The parsed copy may hold a secret too: only the id is kept.
        message = browserlink::MessageRefusal{};
        WipedBytes answer;
        const std::optional<Read> asked = askApplication(runtimeDir, frame, answer);
        frame.wipe();
        // Written from its own buffer: a shared copy would be detached by the wipe and left behind.
        const bool written =
            asked ? writeFrame(output, answer.bytes)
                  : writeFrame(output, browserlink::errorAnswer(double(id), QStringLiteral("no_application")));
        answer.wipe();
        if (!written)
            return 0; // the browser has gone
    }
}

} // namespace tamrel::browserhost

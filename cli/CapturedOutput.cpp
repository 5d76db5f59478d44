#include "cli/CapturedOutput.h"

#include "cli/front/FrontFrames.h"

#include <QIODevice>

#include <QtGlobal>

namespace tamrel::cli {
namespace {

// Large enough that a frame's own cost vanishes, small enough that the front writes while this one fills.
constexpr qsizetype kStreamUnits = 128 * 1024;
constexpr qsizetype kMaxFrameText = 1024 * 1024;

// The stream's UTF-16 is read back as this machine's own char16_t.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

} // namespace

// The text of one stream as it gathers. The stream hands it UTF-16 as it is, so that the bytes sent are
// those of QString::toUtf8() (a lone surrogate included), not of the stream's own UTF-8 encoder.
class CapturedOutput::Gathered : public QIODevice
{
public:
    explicit Gathered(char kind) : m_kind(kind) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }

    void streamTo(AgentChannel& channel) { m_channel = &channel; }

    bool gone() const { return m_gone; }

    // Everything gathered, as one text; nothing is left.
    QString take()
    {
        QString text = std::move(m_text);
        m_text = QString();
        return text;
    }

    // Sends everything gathered; false when the front has gone.
    bool sendAll(AgentChannel& channel)
    {
        send(channel, m_text.size());
        return !m_gone;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        m_text.append(QStringView(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2)));
        if (m_channel && m_text.size() >= kStreamUnits) {
            // A surrogate pair is never split between two frames: it stays one character.
            const bool pairStarts = m_text.back().isHighSurrogate();
            send(*m_channel, m_text.size() - (pairStarts ? 1 : 0));
        }
        return size;
    }

private:
    // Sends the first `units` of the text, in frames of at most a mebibyte.
    void send(AgentChannel& channel, qsizetype units)
    {
        if (units <= 0)
            return;
        if (!m_gone) {
            QByteArray framed;
            for (qsizetype at = 0; at < units && !m_gone; at += kMaxFrameText) {
                const QStringView part = QStringView(m_text).sliced(at, std::min(kMaxFrameText, units - at));
                framed.resize(0);
                framed.append(m_kind);
                framed.append(part.toUtf8());
                m_gone = !channel.sendBytes(framed);
            }
        }
        m_text.remove(0, units);
    }

    const char m_kind;
    AgentChannel* m_channel = nullptr;
    QString m_text;
    bool m_gone = false;
};

CapturedOutput::CapturedOutput()
    : m_outText(std::make_unique<Gathered>(front::kOutFrame)), m_errText(std::make_unique<Gathered>(front::kErrFrame)),
      m_out(m_outText.get()), m_err(m_errText.get())
{
    for (QTextStream* stream : {&m_out, &m_err})
        stream->setEncoding(QStringConverter::Utf16LE);
}

CapturedOutput::~CapturedOutput() = default;

void CapturedOutput::streamTo(AgentChannel& channel)
{
    m_outText->streamTo(channel);
}

bool CapturedOutput::sendTo(AgentChannel& channel)
{
    m_out.flush();
    m_err.flush();
    return m_outText->sendAll(channel) && m_errText->sendAll(channel);
}

QJsonObject CapturedOutput::take(const QString& type)
{
    m_out.flush();
    m_err.flush();
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("out"), m_outText->take()},
                       {QStringLiteral("err"), m_errText->take()}};
}

} // namespace tamrel::cli

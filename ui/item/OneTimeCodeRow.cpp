/*
 * Shows a login's current one-time code with a countdown and a copy button, and redraws them as
 * time passes. setSecret parses the stored text into m_parameters, and that optional steers the
 * rest: showTexts picks the code line or the notice by it, and currentCode returns nothing without
 * it. The timer is single shot; its timeout redraws and then calls arm, which measures the wait to
 * the next second afresh, or stops the timer when running() says no. A new secret, a new clock, a
 * status change and a show event go through the same two steps.
 */
#include "ui/item/OneTimeCodeRow.h"

#include "engine/SessionState.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/item/ItemTexts.h"
#include "ui/item/OneTimeSecret.h"
#include "ui/item/PaneWidgets.h"
#include "ui/theme/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kCodePixels = 20;
// The tick lands just after the second turns, never just before it.
constexpr qint64 kTickSlackMs = 5;

} // namespace

QString groupedCode(const QString& code)
{
    // Six digits come out as 3 + 3 and eight as 4 + 4. Seven would give "123 456 7", since mid
    // returns just what is left, and an empty code stays empty.
    const qsizetype group = code.size() % 4 == 0 ? 4 : 3;
    QString grouped;
    for (qsizetype i = 0; i < code.size(); i += group) {
        if (!grouped.isEmpty())
            grouped += QLatin1Char(' ');
        grouped += code.mid(i, group);
    }
    return grouped;
}

OneTimeCodeRow::OneTimeCodeRow(ScreenContext& context, Clock clock, QWidget* parent)
    : QWidget(parent), m_context(context), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("oneTimeCode"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_caption = makePaneText(QString(), QStringLiteral("muted"), this);
    column->addWidget(m_caption);

    m_line = new QWidget(this);
    auto* line = new QHBoxLayout(m_line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    m_code = new QLabel(m_line);
    m_code->setObjectName(QStringLiteral("value-totp"));
    m_code->setTextFormat(Qt::PlainText);
    m_code->setFont(monoFont(kCodePixels));
    line->addWidget(m_code);
    m_secondsLeft = makePaneText(QString(), QStringLiteral("muted"), m_line);
    m_secondsLeft->setObjectName(QStringLiteral("totpSecondsLeft"));
    m_secondsLeft->setWordWrap(false);
    line->addWidget(m_secondsLeft, 1);
    m_copy = makePaneButton(QStringLiteral("copy-totp"), QString(), QStringLiteral("link"), m_line);
    line->addWidget(m_copy);
    column->addWidget(m_line);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // The code is worked out at the click rather than read from the label, so it carries no
        // spaces or direction marks and is right even if the period turned since the last tick.
        if (const std::optional<QString> code = currentCode())
            Q_EMIT copyRequested(*code);
    });

    m_unavailable = makePaneText(QString(), QStringLiteral("danger"), this);
    m_unavailable->setObjectName(QStringLiteral("totpUnavailable"));
    column->addWidget(m_unavailable);

    m_tick = new QTimer(this);
    m_tick->setObjectName(QStringLiteral("oneTimeCodeTick"));
    m_tick->setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, some 50 ms on a one second wait.
    // That would swallow the 5 ms slack and could tick before the second turns.
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, [this] {
        showTexts();
        arm();
    });
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &OneTimeCodeRow::showTexts);
    // Locking stops the countdown here and unlocking starts it again, as running() reads the
    // session state.
    connect(&m_context, &ScreenContext::statusChanged, this, [this] {
        showTexts();
        arm();
    });
    // No arm() yet: without a secret there is nothing to count, so this fills the texts and shows
    // the notice.
    showTexts();
}

void OneTimeCodeRow::setSecret(const QString& secret)
{
    // An unset m_secret equals no string, so the first call goes through even with an empty
    // secret.
    if (m_secret == secret)
        return;
    m_secret = secret;
    m_parameters = crypto::totp::parseSecret(secret);
    showTexts();
    arm();
}

void OneTimeCodeRow::setClock(Clock clock)
{
    m_clock = std::move(clock);
    showTexts();
    arm();
}

std::optional<QString> OneTimeCodeRow::currentCode() const
{
    if (!m_parameters)
        return std::nullopt;
    return crypto::totp::code(*m_parameters, m_clock() / 1000);
}

void OneTimeCodeRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt already counts the widget as visible when it delivers this event, so arm() can start the
    // timer.
    showTexts(); // time went on while it was hidden
    arm();
}

void OneTimeCodeRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stopped directly, not through arm(): when the window is minimised Qt sends a hide event
    // while isVisible() stays true, and arm() would keep the timer going.
    m_tick->stop();
}

bool OneTimeCodeRow::running() const
{
    return m_parameters && isVisible() && m_context.status().state == engine::SessionState::Unlocked;
}

void OneTimeCodeRow::arm()
{
    if (!running()) {
        m_tick->stop();
        return;
    }
    const qint64 now = m_clock();
    // With the clock at 12340 ms the wait is 1000 - 340 + 5 = 665 ms, ending at 13005. Starting
    // from the clock at each tick keeps late timeouts from adding up.
    m_tick->start(int(1000 - now % 1000 + kTickSlackMs));
}

void OneTimeCodeRow::showTexts()
{
    const Dictionary& texts = m_context.dictionary();
    const QString label = itemFieldLabel(texts, kOneTimeSecretField.key.toString());
    m_caption->setText(label);
    m_line->setVisible(m_parameters.has_value());
    m_unavailable->setVisible(!m_parameters);
    m_unavailable->setText(m_parameters ? QString() : texts.text(QStringLiteral("totpUnavailable")));
    setPaneButtonText(m_copy, texts.text(QStringLiteral("copy")));
    // Must follow setPaneButtonText, which sets the accessible name to the bare word and would
    // undo this longer one.
    m_copy->setAccessibleName(texts.text(QStringLiteral("copy")) + QLatin1Char(' ') + label);
    if (!m_parameters)
        return;
    // One reading of the clock serves both the code and the countdown, so the two cannot fall on
    // different sides of a period's end.
    const qint64 seconds = m_clock() / 1000;
    const QString code = crypto::totp::code(*m_parameters, seconds);
    // The page's direction mark first, so the code stands at the start side; the isolate keeps its groups
    // in reading order inside right-to-left text.
    const QChar mark(texts.direction() == Qt::RightToLeft ? 0x200F : 0x200E);
    m_code->setText(QString(mark) + isolateLeftToRight(groupedCode(code)));
    // The spoken name takes the plain digits, without the grouping spaces and direction marks of
    // the label.
    m_code->setAccessibleName(label + QLatin1Char(' ') + code);
    m_secondsLeft->setText(fillTemplate(
        texts.text(QStringLiteral("totpSecondsLeft")),
        {{QStringLiteral("seconds"), QString::number(crypto::totp::secondsLeft(*m_parameters, seconds))}}));
}

} // namespace tamrel::ui

#include "moc_OneTimeCodeRow.cpp"

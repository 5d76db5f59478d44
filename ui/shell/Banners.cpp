/*
 * Stacks an offline banner and an update banner in one column and hides the whole widget while
 * neither is wanted. The two setters switch their own frame and then work out the visibility of
 * the container; retranslate() fills the texts from the context's dictionary, at construction, on
 * a language change and after a new notice.
 */
#include "ui/shell/Banners.h"

#include "ui/context/ScreenContext.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

QLabel* bannerText(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

Banners::Banners(ScreenContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("banners"));
    m_offline = new QFrame(this);
    m_offline->setObjectName(QStringLiteral("offlineBanner"));
    m_offline->setProperty("role", QStringLiteral("offlineBanner"));
    m_offlineText = bannerText(m_offline);
    m_offlineText->setAccessibleDescription(QStringLiteral("status"));
    auto* offlineRow = new QHBoxLayout(m_offline);
    offlineRow->setContentsMargins(14, 10, 14, 10);
    offlineRow->addWidget(m_offlineText);
    m_offline->hide();

    m_update = new QFrame(this);
    m_update->setObjectName(QStringLiteral("updateBanner"));
    m_update->setProperty("role", QStringLiteral("updateBanner"));
    m_updateText = bannerText(m_update);
    m_updateOpen = new QPushButton(m_update);
    m_updateOpen->setObjectName(QStringLiteral("updateOpen"));
    m_updateOpen->setProperty("variant", QStringLiteral("primary"));
    connect(m_updateOpen, &QPushButton::clicked, this, &Banners::openSettings);
    auto* updateRow = new QHBoxLayout(m_update);
    updateRow->setContentsMargins(14, 8, 8, 8);
    updateRow->addWidget(m_updateText, 1);
    updateRow->addWidget(m_updateOpen);
    m_update->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_offline);
    column->addWidget(m_update);
    // Starts hidden along with both frames, so it takes no room in the parent's layout until a
    // setter shows one.
    hide();

    retranslate();
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &Banners::retranslate);
}

void Banners::setOffline(bool offline)
{
    m_offline->setVisible(offline);
    // Tests isHidden(), each frame's own flag, not isVisible(), which is false for a child of a
    // hidden parent. With the container hidden, setOffline(true) would see an invisible frame and
    // the container would never appear.
    setVisible(!m_offline->isHidden() || !m_update->isHidden());
}

void Banners::setUpdate(const std::optional<UpdateNotice>& notice)
{
    m_notice = notice;
    m_update->setVisible(notice.has_value());
    setVisible(!m_offline->isHidden() || !m_update->isHidden());
    // Runs after m_notice is stored, since the version in the text is read from there.
    retranslate();
}

void Banners::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    m_offlineText->setText(texts.text(QStringLiteral("offlineBanner")));
    m_updateOpen->setText(texts.text(QStringLiteral("updateOpen")));
    // Without a notice the old text stays in the label, unseen because its frame is hidden.
    if (m_notice) {
        // The version is a left-to-right value inside text that may run right to left.
        const QString version = isolateLeftToRight(m_notice->version);
        m_updateText->setText(
            fillTemplate(texts.text(QStringLiteral("updateBanner")), {{QStringLiteral("version"), version}}));
    }
}

} // namespace tamrel::ui

#include "moc_Banners.cpp"

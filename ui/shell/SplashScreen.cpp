/*
 * Centres the logo and a loading label between two equal stretches, and renews the label's text
 * whenever the context's dictionary changes.
 */
#include "ui/shell/SplashScreen.h"

#include "ui/context/ScreenContext.h"
#include "ui/widgets/LogoBlock.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tamrel::ui {

SplashScreen::SplashScreen(ScreenContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("splash"));
    auto* logo = new LogoBlock(context, true, this);
    m_loading = new QLabel(this);
    m_loading->setObjectName(QStringLiteral("loading"));
    m_loading->setProperty("role", QStringLiteral("status"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setAccessibleDescription(QStringLiteral("status"));

    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_loading);
    column->addStretch();

    // The signal reports only later changes, so the first text is set by hand.
    retranslate();
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &SplashScreen::retranslate);
}

void SplashScreen::retranslate()
{
    // The label is the only text set here; the logo block gets the context itself.
    m_loading->setText(m_context.dictionary().text(QStringLiteral("loading")));
}

} // namespace tamrel::ui

#include "moc_SplashScreen.cpp"

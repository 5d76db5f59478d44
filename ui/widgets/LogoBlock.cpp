/*
 * Sets a painted mark beside the product name and, when asked for, a company line under it. The
 * product name is written once at construction, while retranslate reads the company line from the
 * dictionary then and at each change. The dark look is a property on the block that its children's
 * style rules can depend on.
 */
#include "ui/widgets/LogoBlock.h"

#include "host/AppConfig.h"
#include "host/BrandMark.h"
#include "ui/context/ScreenContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kLogoSize = 36;

class LogoMark : public QWidget
{
public:
    explicit LogoMark(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kLogoSize, kLogoSize);
        // The product name beside it already says what it is.
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        host::BrandMark::paint(painter, QRectF(rect()));
    }
};

} // namespace

LogoBlock::LogoBlock(ScreenContext& context, bool companyLine, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("logoBlock"));
    // The fixed vertical policy holds the block at its hinted height, so a tall layout gives its
    // spare room to others.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* name = new QLabel(host::AppConfig::productName(), this);
    name->setObjectName(QStringLiteral("productName"));
    QFont bold = name->font();
    bold.setBold(true);
    // QFontInfo gives the size in pixels even when the font was set in points, where
    // QFont::pixelSize() is -1. A 16 px font becomes 18 px.
    bold.setPixelSize(qRound(QFontInfo(bold).pixelSize() * 1.125));
    name->setFont(bold);

    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    // Together with the stretch after the names, this centres them against the mark, whether there
    // is one line or two.
    names->addStretch();
    names->addWidget(name);
    if (companyLine) {
        m_company = new QLabel(this);
        m_company->setObjectName(QStringLiteral("companyLine"));
        m_company->setProperty("role", QStringLiteral("muted"));
        names->addWidget(m_company);
    }
    names->addStretch();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new LogoMark(this));
    row->addLayout(names);
    row->addStretch();

    retranslate();
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &LogoBlock::retranslate);
}

void LogoBlock::setOnDark(bool onDark)
{
    setProperty("onDark", onDark);
    // Dynamic properties take effect in the style sheet only after the style is applied again.
    for (QWidget* widget : findChildren<QWidget*>()) {
        style()->unpolish(widget);
        style()->polish(widget);
    }
}

void LogoBlock::retranslate()
{
    // m_company stays null without the company line, yet the dictionary signal is connected either
    // way.
    if (m_company)
        m_company->setText(m_context.dictionary().text(QStringLiteral("byMorvane")));
}

} // namespace tamrel::ui

#include "moc_LogoBlock.cpp"

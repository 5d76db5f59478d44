/*
 * Builds the static loading page shown while the engine starts. The constructor without a tag
 * works out the effective language and delegates to the one that takes a tag, which sets the
 * Arabic flag once; layout direction, company line and loading text all follow from that flag. The
 * language is read only at construction, so a later change of preference does not alter a page
 * that already exists. Child widgets belong to the page through Qt's parent ownership.
 */
#include "app/SplashView.h"

#include "host/AppConfig.h"
#include "host/BrandMark.h"
#include "ui/bridge/PreferenceStore.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kLogoSize = 36;

// The logo picture of the logo block, at its fixed size.
class LogoMark : public QWidget
{
public:
    explicit LogoMark(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kLogoSize, kLogoSize);
        // The mark is painted, not written, so assistive technology has only this name to go by.
        setAccessibleName(host::AppConfig::productName());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        host::BrandMark::paint(painter, QRectF(rect()));
    }
};

} // namespace

SplashView::SplashView(QWidget* parent) : SplashView(effectiveLanguageTag(), parent) {}

// The flag is set in the initialiser list because the whole body, including the call to
// loadingText(), depends on it. A tag such as "ar-EG" gives Arabic, "en-US" English.
SplashView::SplashView(const QString& languageTag, QWidget* parent)
    : QWidget(parent), m_arabic(isArabicTag(languageTag))
{
    setObjectName(QStringLiteral("splash"));
    // Child widgets inherit the direction, and the horizontal layout mirrors with it: in Arabic
    // the logo stands to the right of the names.
    setLayoutDirection(m_arabic ? Qt::RightToLeft : Qt::LeftToRight);

    auto* name = new QLabel(host::AppConfig::productName(), this);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);

    auto* company = new QLabel(m_arabic ? QStringLiteral("من مورفان") : QStringLiteral("by Morvane"), this);
    company->setObjectName(QStringLiteral("companyLine"));
    QFont small = company->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    company->setFont(small);
    company->setForegroundRole(QPalette::PlaceholderText);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(name);
    names->addWidget(company);

    auto* block = new QHBoxLayout;
    block->setSpacing(10);
    block->addWidget(new LogoMark(this));
    block->addLayout(names);

    m_loading = new QLabel(loadingText(), this);
    m_loading->setObjectName(QStringLiteral("loading"));
    m_loading->setAlignment(Qt::AlignCenter);
    // Screen readers announce it as the page's status while the engine starts.
    m_loading->setAccessibleDescription(QStringLiteral("status"));

    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addLayout(block);
    // Works only after addLayout, since the column must already contain the block. Without it the
    // block would take the column's full width instead of staying centred.
    column->setAlignment(block, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_loading);
    column->addStretch();
}

QString SplashView::loadingText() const
{
    return m_arabic ? QStringLiteral("جارٍ التحميل…") : QStringLiteral("Loading…");
}

QString SplashView::effectiveLanguageTag()
{
    const QString preference = PreferenceStore::value(QStringLiteral("tamrel.language"));
    // Only these two values decide the language; anything else, "auto" or an unset preference
    // included, falls through to the system's languages.
    if (preference == QStringLiteral("ar") || preference == QStringLiteral("en"))
        return preference;
    const QStringList system = QLocale::system().uiLanguages();
    return system.isEmpty() ? QLocale::system().name() : system.first();
}

} // namespace tamrel::ui

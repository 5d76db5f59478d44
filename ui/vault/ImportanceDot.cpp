/*
 * Turns a level into a rank for painting and into texts for the label and tooltip. The texts are
 * looked up when setLevel() runs, so a new language needs another call.
 */
#include "ui/vault/ImportanceDot.h"

#include "ui/i18n/Dictionary.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/vault/AvatarPainter.h"
#include "ui/vault/ItemOrder.h"

#include <QPainter>

namespace tamrel::ui {

QString importanceAccessibleName(const QString& level, const Dictionary& texts)
{
    return fillTemplate(texts.text(QStringLiteral("importanceLabel")),
                        {{QStringLiteral("level"), texts.text(QStringLiteral("importance.") + level)}});
}

ImportanceDot::ImportanceDot(QWidget* parent) : QWidget(parent)
{
    setFixedSize(10, 10);
    setFocusPolicy(Qt::NoFocus);
}

void ImportanceDot::setLevel(const QString& level, const Dictionary& texts)
{
    m_rank = importanceRank(level);
    setAccessibleName(importanceAccessibleName(level, texts));
    setToolTip(texts.text(QStringLiteral("importance.") + level));
    update();
}

void ImportanceDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The floating-point centre of the 10 px square is (5, 5); QRect::center() would round it to
    // (4, 4).
    paintImportanceDot(painter, QRectF(rect()).center(), m_rank);
}

} // namespace tamrel::ui

#include "moc_ImportanceDot.cpp"

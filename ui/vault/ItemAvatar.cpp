/*
 * Decides what the avatar shows when the item is set and keeps that choice, so a repaint or theme
 * change only draws it again.
 */
#include "ui/vault/ItemAvatar.h"

#include "ui/vault/AvatarPainter.h"

#include <QPainter>

namespace tamrel::ui {

ItemAvatar::ItemAvatar(int size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void ItemAvatar::setItem(const QString& name, const QString& url, const QString& icon, const BrandTable* brands)
{
    // The choice may point into `brands`, so that table must outlive it.
    m_choice = chooseAvatar(name, url, icon, brands);
    setAccessibleName(name);
    update();
}

void ItemAvatar::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void ItemAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAvatar(painter, rect(), m_choice, font(), m_dark);
}

} // namespace tamrel::ui

#include "moc_ItemAvatar.cpp"

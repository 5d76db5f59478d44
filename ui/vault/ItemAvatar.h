#pragma once

#include "ui/vault/AvatarChoice.h"

#include <QWidget>

namespace tamrel::ui {

class BrandTable;

// An item's avatar as a widget (40 px in lists, 56 px in the item view). It is a picture: it takes no
// focus and carries the item's name as its accessible name. Main thread only.
class ItemAvatar : public QWidget
{
    Q_OBJECT

public:
    explicit ItemAvatar(int size = 40, QWidget* parent = nullptr);

    // `brands` null until the brand table has loaded: brand and automatic avatars are then letters.
    void setItem(const QString& name, const QString& url, const QString& icon, const BrandTable* brands);
    void setDark(bool dark);
    const AvatarChoice& choice() const { return m_choice; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    bool m_dark = false;
    AvatarChoice m_choice;
};

} // namespace tamrel::ui

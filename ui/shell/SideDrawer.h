#pragma once

#include "ui/context/Pane.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QFrame;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QVBoxLayout;

namespace tamrel::ui {

class ScreenContext;

// The modal drawer at the end side of the frame: a dimming overlay over the whole frame and a panel as
// high as the window, full width below 640 px and at most 32rem wide otherwise. Opening remembers the
// focused widget and moves focus into the drawer (and keeps it there); Escape, a click on the overlay or
// the close button close it and give focus back. The panel slides in from the end side unless the desktop
// asks for reduced motion. The drawer's message stands at its top. Covers its parent; main thread only.
class SideDrawer : public QWidget
{
    Q_OBJECT

public:
    SideDrawer(ScreenContext& context, QWidget* parent);
    ~SideDrawer() override;

    // Shows `pane` (opening the drawer when it was closed, closing it for Kind::None) labelled `title`.
    void show(const Pane& pane, const QString& title, QWidget* content = nullptr);
    void close();
    bool isOpen() const { return m_pane.isOpen(); }
    const Pane& pane() const { return m_pane; }

    void setMessage(const std::optional<DrawerMessage>& message);
    QPushButton* closeButton() const { return m_close; }
    QFrame* panel() const { return m_panel; }

Q_SIGNALS:
    // The user closed the drawer (Escape, overlay, close button).
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QRect panelGeometry() const;
    void setOpen(bool open);
    void fitScrollAreas();
    void placeMargins();

    ScreenContext& m_context;
    Pane m_pane;
    QFrame* m_panel = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_message = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QBoxLayout* m_column = nullptr;
    QList<QBoxLayout*> m_headerRows; // the close button's and the message's
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_returnFocus;
    QPropertyAnimation* m_slide = nullptr;
    qreal m_dim = 0.0;
};

} // namespace tamrel::ui

#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;

namespace tamrel::ui {

class BrandPanel;
class LogoBlock;
class ScreenContext;

// The frame of the screens before the vault: from 1024 px wide the brand panel at the start side; a header
// with the language and theme toggles at its end; and a centred column at most 28rem wide holding, on
// narrow windows, the logo, then the screen, the working indicator while busy and the version footer. The
// messages line stands inside the screen's form where it marks a place for it (else under the screen) and
// scrolls into view when a message appears.
class AuthLayout : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideFrom = 1024;
    static constexpr int kColumnRem = 28;

    // Takes ownership of `screen`.
    AuthLayout(ScreenContext& context, QWidget* screen, QWidget* parent = nullptr);

    QWidget* screen() const { return m_screen; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyWidth();
    void retranslate();
    void revealMessages();

    ScreenContext& m_context;
    QWidget* m_screen;
    BrandPanel* m_brand;
    LogoBlock* m_narrowLogo;
    QWidget* m_column;
    QLabel* m_working;
    QWidget* m_messages;
    QScrollArea* m_scroll = nullptr;
};

} // namespace tamrel::ui

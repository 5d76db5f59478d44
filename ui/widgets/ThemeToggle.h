#pragma once

#include <QPushButton>

namespace tamrel::ui {

class ScreenContext;

// The icon button labelled `themeToggle`: a sun while the effective theme is dark, a moon otherwise.
// Pressing it sets "light" when dark, else "dark" (never back to "system"). Main thread only.
class ThemeToggle : public QPushButton
{
    Q_OBJECT

public:
    explicit ThemeToggle(ScreenContext& context, QWidget* parent = nullptr);

private:
    void refresh();

    ScreenContext& m_context;
};

} // namespace tamrel::ui

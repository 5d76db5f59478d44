#pragma once

#include <QWidget>

class QLabel;

namespace tamrel::ui {

class ScreenContext;

// Shown until the engine is ready: the logo block with its company line and, under it, `loading` as the
// page's status, centred in the window. Main thread only.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SplashScreen(ScreenContext& context, QWidget* parent = nullptr);

private:
    void retranslate();

    ScreenContext& m_context;
    QLabel* m_loading = nullptr;
};

} // namespace tamrel::ui

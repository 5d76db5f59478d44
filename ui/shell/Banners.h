#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace tamrel::ui {

class ScreenContext;

// A newer release the host offered.
struct UpdateNotice
{
    QString version;
    std::optional<QString> notes;
};

// The banners above the frame's content: `offlineBanner` (a status on the warning-soft colour) while the
// vault is offline, and `updateBanner` with its `updateOpen` button while an update notice exists. Main
// thread only.
class Banners : public QWidget
{
    Q_OBJECT

public:
    explicit Banners(ScreenContext& context, QWidget* parent = nullptr);

    void setOffline(bool offline);
    void setUpdate(const std::optional<UpdateNotice>& notice);

Q_SIGNALS:
    // `updateOpen` was pressed.
    void openSettings();

private:
    void retranslate();

    ScreenContext& m_context;
    std::optional<UpdateNotice> m_notice;
    QFrame* m_offline = nullptr;
    QLabel* m_offlineText = nullptr;
    QFrame* m_update = nullptr;
    QLabel* m_updateText = nullptr;
    QPushButton* m_updateOpen = nullptr;
};

} // namespace tamrel::ui

#pragma once

#include "ui/widgets/SettingsCard.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::ui {
class LabelledField;
class ScreenContext;

// The hello card. It asks the host once per reset() whether hello can be used ("hello_available"; a
// failure counts as no). While the status has hello: its "on" text and the button that turns it off;
// otherwise, when the host said no, only the note that it is unavailable here; otherwise the form with the
// master password, whose button waits for the host's answer. Main thread only; `context` and `bridge`
// outlive it.
class HelloCard : public SettingsCard
{
    Q_OBJECT

public:
    HelloCard(ScreenContext& context, bridge::HostBridge& bridge, QWidget* parent = nullptr);

    // Forgets the host's answer and asks again.
    void reset();
    // The host's answer; nothing while it is awaited.
    std::optional<bool> available() const { return m_available; }

Q_SIGNALS:
    void availabilityKnown(bool available);

private:
    void refresh();
    QCoro::Task<> askHost();
    void submit();
    QCoro::Task<> enable(QString masterPassword);
    QCoro::Task<> disable();

    ScreenContext& m_context;
    bridge::HostBridge& m_bridge;
    std::optional<bool> m_available;
    int m_asked = 0; // the answer of an older question is dropped
    QLabel* m_onText = nullptr;
    QPushButton* m_disable = nullptr;
    QLabel* m_unavailable = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_offText = nullptr;
    LabelledField* m_master = nullptr;
    QPushButton* m_enable = nullptr;
};

} // namespace tamrel::ui

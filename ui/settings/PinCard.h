#pragma once

#include "ui/widgets/SettingsCard.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace tamrel::ui {

class LabelledField;
class ScreenContext;

// The PIN card: while the status has a PIN, its "on" text and the button that turns it off; otherwise the
// set-up form (master password, new PIN, repeated PIN — both PIN inputs keep only four decimal digits). A
// submission with two different PINs shows the mismatch line and sends nothing, keeping the fields; a
// matching one empties them and turns the PIN on through `run`. Main thread only; `context` outlives it.
class PinCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit PinCard(ScreenContext& context, QWidget* parent = nullptr);

    // Back to the page's first state: empty fields, no mismatch line.
    void reset();
    bool mismatchShown() const { return m_mismatch; }

private:
    void refresh();
    bool canSubmit() const;
    void submit();
    QCoro::Task<> enable(QString masterPassword, QString pin);
    QCoro::Task<> disable();

    ScreenContext& m_context;
    QLabel* m_onText = nullptr;
    QPushButton* m_disable = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_offText = nullptr;
    LabelledField* m_master = nullptr;
    LabelledField* m_pin = nullptr;
    LabelledField* m_again = nullptr;
    QLabel* m_mismatchLine = nullptr;
    QPushButton* m_enable = nullptr;
    bool m_mismatch = false;
};

} // namespace tamrel::ui

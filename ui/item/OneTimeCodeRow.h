#pragma once

#include "crypto/Totp.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace tamrel::ui {

class ScreenContext;

// A login's current one-time code in the item view, under its caption: the code grouped for reading, the
// seconds until the next one and a copy button; a notice instead when no code can be made from the secret.
// It ticks once a second only while it is shown and the vault is unlocked. Main thread only; `context`
// outlives it.
class OneTimeCodeRow : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    OneTimeCodeRow(ScreenContext& context, Clock clock, QWidget* parent = nullptr);

    // The stored secret, as the item holds it; the row is drawn anew only when it changed.
    void setSecret(const QString& secret);
    void setClock(Clock clock);

    // The code for the clock's current time; nothing when the secret gives none.
    std::optional<QString> currentCode() const;

Q_SIGNALS:
    // Copy was pressed: `code` is the one current at that moment, digits only.
    void copyRequested(const QString& code);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showTexts();
    // Ticks at the next whole second while there is a code to show; stops otherwise.
    void arm();
    bool running() const;

    ScreenContext& m_context;
    Clock m_clock;
    std::optional<QString> m_secret; // nothing before the first setSecret
    std::optional<crypto::totp::Parameters> m_parameters;

    QLabel* m_caption = nullptr;
    QWidget* m_line = nullptr; // the code, the countdown and copy
    QLabel* m_code = nullptr;
    QLabel* m_secondsLeft = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_unavailable = nullptr;
    QTimer* m_tick = nullptr;
};

// `code` in groups of three, or of four for eight digits ("123 456", "1234 5678"); only the display uses it.
QString groupedCode(const QString& code);

} // namespace tamrel::ui

#pragma once

#include "crypto/GeneratorOptions.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QTextEdit;
class QVBoxLayout;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::ui {
class ScreenContext;

// The generator tab's card: the mode switch, one freshly generated value with its strength, copy and "add to
// the vault", and the options of the current mode. Every change of an option regenerates and writes the
// options to "tamrel.generator"; each time the panel is shown it starts with a new value. The word list is
// loaded off the event loop on the first passphrase. Main thread only; `context` and `bridge` outlive it.
class GeneratorPanel : public QWidget
{
    Q_OBJECT

public:
    GeneratorPanel(ScreenContext& context, bridge::HostBridge& bridge, QWidget* parent = nullptr);

    QString value() const { return m_value; }
    const crypto::GeneratorOptions& options() const { return m_options; }

    static constexpr const char* kPreferenceKey = "tamrel.generator";

Q_SIGNALS:
    // "Add to the vault": the frame opens the editor of a new login with this password.
    void addToVault(const QString& password);
    // A new value is shown (for tests: the first passphrase arrives after the word list has loaded).
    void valueChanged(const QString& value);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildPasswordOptions();
    QWidget* buildPassphraseOptions();
    void retranslate();
    void refreshControls();
    void optionsChanged();
    QCoro::Task<> regenerate();
    QCoro::Task<> copyValue();
    void showValue(const QString& value);
    void fitOutput();

    ScreenContext& m_context;
    bridge::HostBridge& m_bridge;
    crypto::GeneratorOptions m_options;
    QString m_value;
    QString m_status;
    const QStringList* m_words = nullptr;
    bool m_loadingWords = false;

    QButtonGroup* m_modes = nullptr;
    QRadioButton* m_passwordMode = nullptr;
    QRadioButton* m_passphraseMode = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    QTextEdit* m_output = nullptr;
    QLabel* m_strength = nullptr;
    QPushButton* m_again = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_statusLabel = nullptr;
    QStackedWidget* m_optionPages = nullptr;
    QSlider* m_length = nullptr;
    QLabel* m_lengthLabel = nullptr;
    QHash<QString, QCheckBox*> m_checks; // by dictionary key under "gen."
    QSlider* m_wordCount = nullptr;
    QLabel* m_wordsLabel = nullptr;
    QLabel* m_credit = nullptr;
};

} // namespace tamrel::ui

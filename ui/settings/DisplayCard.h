#pragma once

#include "ui/widgets/SettingsCard.h"

#include <QHash>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace tamrel::ui {

class ScreenContext;

// The display card: the language and theme selects and the four text sizes (two per row on windows narrower
// than 640 px). Every choice goes straight to the context's display setters, which switch the whole
// interface at once. Main thread only; `context` outlives it.
class DisplayCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit DisplayCard(ScreenContext& context, QWidget* parent = nullptr);

    static constexpr int kNarrowWidth = 640;

    // The sizes' columns now: 2 or 4.
    int sizeColumns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeSizes();
    QPushButton* makeSizeButton(const QString& size);

    ScreenContext& m_context;
    QLabel* m_languageLabel = nullptr;
    QComboBox* m_language = nullptr;
    QLabel* m_themeLabel = nullptr;
    QComboBox* m_theme = nullptr;
    QLabel* m_sizeTitle = nullptr;
    QLabel* m_sizeDescription = nullptr;
    QGridLayout* m_sizeGrid = nullptr;
    QButtonGroup* m_sizeGroup = nullptr;
    QHash<QString, QPushButton*> m_sizes;
    int m_columns = 0;
};

} // namespace tamrel::ui

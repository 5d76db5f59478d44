#pragma once

#include "crypto/SectionList.h"
#include "engine/VaultEngine.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tamrel::ui {

class ScreenContext;
class ScrollingRow;
class VaultState;

// Calls the engine's section edit.
using SectionEditor = std::function<QCoro::Task<engine::SectionsResult>(crypto::SectionEdit)>;

// The pills that choose the section filter ("all", "favorites", one per section, "+"), the rename and
// remove links of a selected section, the removal confirmation, the name form (at most 40 UTF-16 units)
// and the error line. Edits go through `editor`; a success replaces the state's section list and selects
// the section added or changed ("all" after a removal). Controls that edit are disabled while offline.
// Main thread only; `state` and `context` outlive it.
class SectionBar : public QWidget
{
    Q_OBJECT

public:
    SectionBar(VaultState& state, ScreenContext& context, SectionEditor editor, QWidget* parent = nullptr);

Q_SIGNALS:
    // A successful edit: the new list and the filter now selected.
    void sectionsChanged(const crypto::SectionList& sections, const QString& selected);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Mode { Idle, Adding, Renaming, Confirming };

    void rebuildPills();
    void refresh();
    void setMode(Mode mode);
    void revealForm();
    void submitName();
    QCoro::Task<> apply(crypto::SectionEdit edit);
    QString selectedSectionId() const;

    VaultState& m_state;
    ScreenContext& m_context;
    SectionEditor m_editor;
    QWidget* m_pills = nullptr;
    ScrollingRow* m_pillScroll = nullptr;
    QHBoxLayout* m_pillRow = nullptr;
    QButtonGroup* m_group = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_links = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_remove = nullptr;
    QFrame* m_confirm = nullptr;
    QLabel* m_confirmText = nullptr;
    QPushButton* m_confirmYes = nullptr;
    QPushButton* m_confirmCancel = nullptr;
    QFrame* m_form = nullptr;
    QLabel* m_formLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_formCancel = nullptr;
    QLabel* m_privacy = nullptr;
    QLabel* m_error = nullptr;
    Mode m_mode = Mode::Idle;
    bool m_saving = false;
};

} // namespace tamrel::ui

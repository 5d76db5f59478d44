#pragma once

#include "engine/Item.h"
#include "engine/VaultEngine.h"
#include "ui/context/Pane.h"
#include "ui/item/MergeDecisions.h"

#include <QHash>
#include <QJsonValue>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tamrel::ui {

class ScreenContext;

// The drawer's resolution of a version conflict (`conflict` is a Pane of kind Merge). Fields changed on one
// side only merge by themselves; when nothing else differs the merged record is saved at once. Fields changed
// on both sides are asked with "mine" chosen until the user picks; secret values stay masked until shown. An
// item deleted elsewhere can be saved as a new item. Nothing the user typed is dropped unless the user picks
// "Drop mine". The widgets are drawn once and follow the language and the state in place. Main thread only;
// `context` and `engine` outlive it.
class MergeView : public QWidget
{
    Q_OBJECT

public:
    MergeView(ScreenContext& context, engine::VaultEngine& engine, Pane conflict, QWidget* parent = nullptr);

    const MergePlan& plan() const { return m_plan; }

Q_SIGNALS:
    void saved(const QString& id);
    // The merged save met a still newer version: a merge pane against it.
    void conflict(const Pane& merge);
    void cancelled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One field changed on both sides: the choice of mine or theirs, each beside its value.
    struct FieldGroup
    {
        QString field;
        QFrame* frame = nullptr;
        QLabel* caption = nullptr;
        QRadioButton* choices[2] = {}; // mine, theirs
        QLabel* values[2] = {};
    };

    void build();
    FieldGroup fieldGroup(const QString& field, QWidget* parent);
    void showState();
    void fitButtons();
    QString shownValue(const QString& field, const QJsonValue& value) const;
    QCoro::Task<> saveMerged();
    QCoro::Task<> saveAsNew();
    void finish(const engine::ItemWriteResult& result);

    ScreenContext& m_context;
    engine::VaultEngine& m_engine;
    Pane m_conflict;
    engine::Item m_theirs; // theirs' item as parseItem reads it
    MergePlan m_plan;
    QHash<QString, MergeSide> m_answers;
    bool m_valuesShown = false;
    QString m_error;
    bool m_saving = false;
    bool m_autoSaved = false;

    QLabel* m_heading = nullptr;
    QLabel* m_body = nullptr; // the explanation; none while merging by itself
    QPushButton* m_showValues = nullptr;
    QList<FieldGroup> m_groups;
    QLabel* m_errorText = nullptr;
    QBoxLayout* m_buttons = nullptr;
    QPushButton* m_save = nullptr; // save merged or save as new; none while merging by itself
    QPushButton* m_discard = nullptr;
};

} // namespace tamrel::ui

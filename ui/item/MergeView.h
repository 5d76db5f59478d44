#pragma once

#include "engine/VaultEngine.h"
#include "ui/context/Pane.h"
#include "ui/item/MergeDecisions.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace tamrel::ui {

class ScreenContext;

// The drawer's resolution of a version conflict (`conflict` is a Pane of kind Merge). Fields changed on one
// side only merge by themselves; when nothing else differs the merged record is saved at once. Fields changed
// on both sides are asked with "mine" chosen until the user picks; secret values stay masked until shown. An
// item deleted elsewhere can be saved as a new item. Nothing the user typed is dropped unless the user picks
// "Drop mine". Main thread only; `context` and `engine` outlive it.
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
    void render();
    void fitButtons();
    QWidget* fieldGroup(const QString& field, QWidget* parent);
    QString shownValue(const QString& field, const QJsonValue& value) const;
    QCoro::Task<> saveMerged();
    QCoro::Task<> saveAsNew();
    void finish(const engine::ItemWriteResult& result);

    ScreenContext& m_context;
    engine::VaultEngine& m_engine;
    Pane m_conflict;
    QJsonObject m_theirs; // theirs' data as parseItem reads it
    MergePlan m_plan;
    QHash<QString, MergeSide> m_answers;
    bool m_valuesShown = false;
    QString m_error;
    bool m_saving = false;
    bool m_autoSaved = false;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace tamrel::ui

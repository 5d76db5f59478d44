#pragma once

#include "crypto/SectionList.h"
#include "engine/ItemViews.h"
#include "engine/VaultEngine.h"
#include "ui/context/Pane.h"

#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace tamrel::ui {

class ScreenContext;

// The drawer's editor of a new or stored item: the kind's fields with their limits and directions, the
// importance, section, favourite and (new items) kind and target collection. Saving checks the form with
// validateItem, shows the failure at its field and sends nothing; a version conflict is handed on as a merge
// pane. The form survives redrawing (language, reveals, errors) as long as the editor lives. Main thread
// only; `context` and `engine` outlive it.
class ItemEditor : public QWidget
{
    Q_OBJECT

public:
    struct Start
    {
        std::optional<engine::ItemDetail> detail; // nothing for a new item
        QString kind = QStringLiteral("login");
        QString folderId;
        std::optional<QString> password;
    };

    ItemEditor(ScreenContext& context, engine::VaultEngine& engine, Start start, crypto::SectionList sections,
               QList<engine::SharedVaultInfo> sharedVaults, QWidget* parent = nullptr);

    const QJsonObject& form() const { return m_form; }
    QString errorText() const { return m_error; }

    // Checks and saves the form; ignored while saving.
    QCoro::Task<> save();

Q_SIGNALS:
    void saved(const QString& id);
    void conflict(const Pane& merge);
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* fieldInput(const QString& key, QWidget* parent);
    void setFormValue(const QString& key, const QJsonValue& value);
    void generatePassword();
    bool isShared() const;

    ScreenContext& m_context;
    engine::VaultEngine& m_engine;
    std::optional<engine::ItemDetail> m_detail;
    crypto::SectionList m_sections;
    QList<engine::SharedVaultInfo> m_editableShared;
    QJsonObject m_form;
    QSet<QString> m_revealed;
    QString m_error;
    std::optional<QString> m_errorField;
    bool m_saving = false;
    QString m_target; // the collection of a new shared item; empty for the personal vault
    bool m_focusedOnce = false;
    QWidget* m_body = nullptr; // the fields, inside the scrolling part
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_footer = nullptr; // the error and the actions, under it
    QVBoxLayout* m_footerLayout = nullptr;
    QWidget* m_footerBody = nullptr;
};

} // namespace tamrel::ui

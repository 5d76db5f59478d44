#pragma once

#include "crypto/SectionList.h"
#include "engine/Item.h"
#include "engine/ItemFields.h"
#include "engine/ItemKind.h"
#include "engine/ItemViews.h"
#include "engine/VaultEngine.h"
#include "ui/context/Pane.h"

#include <QJsonValue>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace tamrel::ui {

class ScreenContext;

// The drawer's editor of a new or stored item: the kind's fields with their limits and directions, the
// importance, section, favourite and (new items) kind and target collection. Saving checks the form with
// validateItem, shows the failure at its field and sends nothing; a version conflict is handed on as a merge
// pane. The widgets live as long as the editor, so focus, the cursor and what is typed survive a language
// switch, a reveal or an error; only another kind draws its fields anew. Main thread only; `context` and
// `engine` outlive it.
class ItemEditor : public QWidget
{
    Q_OBJECT

public:
    struct Start
    {
        std::optional<engine::ItemDetail> detail; // nothing for a new item
        engine::ItemKind kind = engine::ItemKind::Login;
        QString folderId;
        std::optional<QString> password;
    };

    ItemEditor(ScreenContext& context, engine::VaultEngine& engine, Start start, crypto::SectionList sections,
               QList<engine::SharedVaultInfo> sharedVaults, QWidget* parent = nullptr);

    const engine::Item& form() const { return m_form; }
    QString errorText() const { return m_error; }

    // Checks and saves the form; ignored while saving.
    QCoro::Task<> save();

Q_SIGNALS:
    void saved(const QString& id);
    void conflict(const Pane& merge);
    void cancelled();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One field's widgets: a line edit (with generate and reveal buttons as the field asks) or a text area.
    struct FieldWidgets
    {
        QString key;
        QLabel* label = nullptr;
        QLineEdit* line = nullptr;
        QTextEdit* area = nullptr;
        QPushButton* generate = nullptr;
        QPushButton* reveal = nullptr;
        QLabel* error = nullptr; // the field's own message under it; the one-time code secret only
    };

    void buildKinds(QVBoxLayout* column);
    void buildTarget(QVBoxLayout* column);
    void buildSelects(QVBoxLayout* column);
    void buildFooter();
    void placeFooterMargins();
    void showSection();
    void retranslateSection();
    // Draws the current kind's fields anew, keeping the focus on the same field when the new kind has it.
    void buildFields();
    FieldWidgets fieldInput(const engine::ItemField& field, QWidget* parent);
    QWidget* fieldFocus(const QString& key) const;
    void retranslate();
    void showState();
    void showReveal(const FieldWidgets& widgets);
    void setFormValue(const QString& key, const QJsonValue& value);
    void toggleReveal(const QString& key);
    void generatePassword();
    bool isShared() const;
    // The one-time code secret as it is to be saved, or nothing when the shown field holds one that no
    // code can be made from.
    std::optional<QString> secretToSave() const;
    void showSecretRefusal();

    ScreenContext& m_context;
    engine::VaultEngine& m_engine;
    std::optional<engine::ItemDetail> m_detail;
    crypto::SectionList m_sections;
    QList<engine::SharedVaultInfo> m_editableShared;
    engine::Item m_form;
    QSet<QString> m_revealed;
    QString m_error;
    std::optional<QString> m_errorField;
    bool m_secretRefused = false; // the last save found no code in the one-time code secret
    bool m_saving = false;
    QString m_target; // the collection of a new shared item; empty for the personal vault
    bool m_focusedOnce = false;

    QScrollArea* m_scroll = nullptr; // the fields
    QLabel* m_title = nullptr;
    QWidget* m_kinds = nullptr; // new items only
    QList<QRadioButton*> m_kindPills;
    QLabel* m_targetLabel = nullptr; // new items with an editable shared collection only
    QComboBox* m_targetBox = nullptr;
    QVBoxLayout* m_fieldsLayout = nullptr;
    QWidget* m_fieldsBody = nullptr; // the current kind's fields
    QList<FieldWidgets> m_fields;
    QLabel* m_importanceLabel = nullptr;
    QComboBox* m_importance = nullptr;
    QVBoxLayout* m_sectionColumn = nullptr;
    QLabel* m_sectionLabel = nullptr;
    QComboBox* m_section = nullptr;
    QCheckBox* m_favorite = nullptr;
    QWidget* m_footer = nullptr; // the error and the actions, under the scrolling part
    QVBoxLayout* m_footerLayout = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tamrel::ui

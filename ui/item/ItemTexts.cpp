/*
 * Turns field keys and failed save checks into dictionary texts, and supplies the mask for secret
 * values. No state is kept between calls.
 */
#include "ui/item/ItemTexts.h"

#include "engine/ItemFields.h"
#include "ui/i18n/TextTemplate.h"

namespace tamrel::ui {

QString itemFieldLabel(const Dictionary& texts, const QString& field)
{
    const QString fieldsKey = QStringLiteral("fields.") + field;
    if (texts.contains(fieldsKey))
        return texts.text(fieldsKey);
    if (field == QLatin1String("favorite"))
        return texts.text(QStringLiteral("favorite"));
    const QString otherKey = QStringLiteral("mergeOther.") + field;
    if (texts.contains(otherKey))
        return texts.text(otherKey);
    return texts.text(QStringLiteral("fields.name"));
}

std::optional<QString> validationMessage(const Dictionary& texts, const engine::Item& form,
                                         const engine::ItemValidation& validation)
{
    if (validation.ok)
        return std::nullopt;
    // An absent `validation.field` compares unequal to "name", so a failure that names no field
    // goes on to the general message.
    if (validation.field == QLatin1String("name") && form.name.trimmed().isEmpty())
        return texts.text(QStringLiteral("nameRequired"));
    // Only a key that fieldSpec() knows is used to build the `fields.` key below.
    const QString field =
        validation.field && engine::fieldSpec(*validation.field) ? *validation.field : QStringLiteral("name");
    return fillTemplate(texts.text(QStringLiteral("invalidField")),
                        {{QStringLiteral("field"), texts.text(QStringLiteral("fields.") + field)}});
}

QString maskedValue()
{
    // The length is fixed, so the mask says nothing about how long the value is.
    return QString(12, QChar(0x2022));
}

} // namespace tamrel::ui

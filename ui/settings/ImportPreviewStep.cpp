/*
 * Shows an import plan as text and reports the user's wish about duplicates. present() rebuilds
 * the summary and the list of refusals from the plan it is given and keeps no reference to it.
 * Turning the switch only emits includeDuplicatesChanged(); the counts stay as they are until
 * present() is called again with a new plan. Names and numbers pass through the isolation helpers
 * before they enter a translated sentence, whose direction may differ from theirs.
 */
#include "ui/settings/ImportPreviewStep.h"

#include "ui/i18n/Dictionary.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/widgets/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

QString count(qsizetype value)
{
    return isolateLeftToRight(QString::number(value));
}

} // namespace

ImportPreviewStep::ImportPreviewStep(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("importPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("importSummary"));
    m_summary->setWordWrap(true);
    // Plain text keeps the line breaks that present() joins the counts with and stops the label
    // from reading its text as markup.
    m_summary->setTextFormat(Qt::PlainText);
    column->addWidget(m_summary);

    auto* duplicates = new QHBoxLayout;
    m_duplicatesLabel = new QLabel(this);
    m_duplicatesLabel->setWordWrap(true);
    m_duplicatesSwitch = new SwitchButton(this);
    m_duplicatesSwitch->setObjectName(QStringLiteral("importIncludeDuplicates"));
    m_duplicatesLabel->setBuddy(m_duplicatesSwitch);
    duplicates->addWidget(m_duplicatesLabel, 1);
    duplicates->addWidget(m_duplicatesSwitch);
    column->addLayout(duplicates);
    connect(m_duplicatesSwitch, &SwitchButton::toggled, this, &ImportPreviewStep::includeDuplicatesChanged);

    m_refusalsLabel = new QLabel(this);
    m_refusalsLabel->setWordWrap(true);
    m_refusals = new QListWidget(this);
    m_refusals->setObjectName(QStringLiteral("importRefusals"));
    m_refusals->setWordWrap(true);
    m_refusals->setSelectionMode(QAbstractItemView::NoSelection);
    m_refusalsLabel->setBuddy(m_refusals);
    column->addWidget(m_refusalsLabel);
    // Tall enough for a few reasons; a long list scrolls inside itself.
    m_refusals->setMaximumHeight(12 * m_refusals->fontMetrics().height());
    column->addWidget(m_refusals);
}

// Can be called repeatedly, because the list is cleared first. The position of the switch is left
// alone, so a new plan does not undo the user's choice.
void ImportPreviewStep::present(const exchange::ImportPlan& plan, const Dictionary& texts)
{
    const auto line = [&texts](const char* key, qsizetype value) {
        return fillTemplate(texts.text(QStringLiteral("exchange.") + QLatin1String(key)),
                            {{QStringLiteral("count"), count(value)}});
    };
    QStringList lines{line("toAdd", plan.items.size()), line("newSections", plan.newSections.size()),
                      line("duplicates", plan.duplicates)};
    // Blank entries get a line only when there are some; the other counts are shown even at zero.
    if (plan.blank > 0)
        lines.append(line("blank", plan.blank));
    lines.append(line("attachments", plan.attachmentsLeftOut));
    // Counts refused entries, not refused sections, which appear in the list alone: 2 sections and
    // 3 entries give 5 rows below and the number 3 here.
    lines.append(line("refused", plan.refusals.size()));
    m_summary->setText(lines.join(u'\n'));
    m_summary->setAccessibleName(m_summary->text());

    m_duplicatesLabel->setText(texts.text(QStringLiteral("exchange.includeDuplicates")));
    m_duplicatesSwitch->setAccessibleName(m_duplicatesLabel->text());

    m_refusals->clear();
    for (const exchange::SectionRefusal& refusal : plan.sectionRefusals)
        m_refusals->addItem(fillTemplate(
            texts.text(QStringLiteral("exchange.sectionRefused")),
            {{QStringLiteral("name"), isolateByContent(refusal.name)},
             {QStringLiteral("reason"), texts.text(QStringLiteral("exchange.sectionReasons.") + refusal.reason)}}));
    for (const exchange::ImportRefusal& refusal : plan.refusals)
        m_refusals->addItem(refusalText(refusal, plan.format, texts));
    const bool any = m_refusals->count() > 0;
    m_refusalsLabel->setText(texts.text(QStringLiteral("exchange.refusalsLabel")));
    m_refusals->setAccessibleName(m_refusalsLabel->text());
    // The label and the list are hidden together when nothing was refused, so no empty box with a
    // heading remains.
    m_refusalsLabel->setVisible(any);
    m_refusals->setVisible(any);
}

QString ImportPreviewStep::refusalText(const exchange::ImportRefusal& refusal, const QString& format,
                                       const Dictionary& texts)
{
    QString reason = texts.text(QStringLiteral("exchange.reasons.") + refusal.reason);
    // A reason code for which the dictionary gives no text falls back to the general "invalid"
    // wording, so the line still says something.
    if (reason.isEmpty())
        reason = texts.text(QStringLiteral("exchange.reasons.invalid"));
    if (refusal.reason == u"too_long") {
        // The text for "too_long" has a place for the field's name, which is filled before the
        // reason goes into the whole line. A field without a translation is shown by its raw key.
        QString field = texts.text(QStringLiteral("exchange.fields.") + refusal.field);
        reason = fillTemplate(reason, {{QStringLiteral("field"), field.isEmpty() ? refusal.field : field}});
    }
    // A format whose identifier begins with "csv" is worded by row and the others by entry;
    // position 4 is thus named as row 4 or entry 4.
    const QString place =
        format.startsWith(u"csv") ? QStringLiteral("exchange.refusalRow") : QStringLiteral("exchange.refusalEntry");
    return fillTemplate(texts.text(place), {{QStringLiteral("place"), count(refusal.position)},
                                            {QStringLiteral("name"), isolateByContent(refusal.name)},
                                            {QStringLiteral("reason"), reason}});
}

} // namespace tamrel::ui

#include "moc_ImportPreviewStep.cpp"

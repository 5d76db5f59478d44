/*
 * Turns the rows of a parsed CSV table into a choice of columns. The constructor builds one
 * drop-down per mappable field, and setTable() fills the sample and refills the drop-downs from
 * the header. Each item carries the header cell as its data, with an empty string for "not used",
 * and mapping(), isComplete() and choose() work on that data rather than on the shown text. The
 * text for "not used" comes from retranslate(), so that runs before setTable() for the first items
 * to be worded.
 */
#include "ui/settings/ImportMappingStep.h"

#include "ui/i18n/Dictionary.h"
#include "ui/i18n/TextTemplate.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tamrel::ui {
namespace {

constexpr int kSampleRows = 5;

} // namespace

ImportMappingStep::ImportMappingStep(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("importMapping"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_sampleLabel = new QLabel(this);
    m_sampleLabel->setProperty("role", QStringLiteral("muted"));
    m_sample = new QTableWidget(this);
    m_sample->setObjectName(QStringLiteral("importSample"));
    m_sample->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sample->setSelectionMode(QAbstractItemView::NoSelection);
    m_sample->verticalHeader()->hide();
    m_sample->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Values of a file are written left to right whatever the interface's direction.
    m_sample->setLayoutDirection(Qt::LeftToRight);
    m_sampleLabel->setBuddy(m_sample);
    column->addWidget(m_note);
    column->addWidget(m_sampleLabel);
    column->addWidget(m_sample);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const QString& field : exchange::csv::mappableFields()) {
        auto* label = new QLabel(this);
        auto* choice = new QComboBox(this);
        choice->setObjectName(QStringLiteral("map-") + field);
        choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        choice->setMinimumContentsLength(8);
        label->setBuddy(choice);
        connect(choice, &QComboBox::currentIndexChanged, this, &ImportMappingStep::changed);
        m_choices.insert(field, choice);
        m_labels.insert(field, label);
        form->addRow(label, choice);
    }
    column->addLayout(form);
}

// Row 0 is taken as the header and the rows after it as data. An empty table gives an empty header
// and no sample rows. Earlier choices are dropped, so choose() belongs after this call.
void ImportMappingStep::setTable(const exchange::csv::CsvTable& table)
{
    const QStringList header = table.rows.value(0);
    // One row is taken off for the header: 3 rows in the table show 2, 8 rows show 5, and an empty
    // table gives 0 rather than -1.
    const qsizetype rows = std::min<qsizetype>(kSampleRows, std::max<qsizetype>(0, table.rows.size() - 1));
    m_sample->clear();
    // The columns must exist before the labels are set, since QTableWidget gives labels only to
    // columns it already has.
    m_sample->setColumnCount(int(header.size()));
    m_sample->setRowCount(int(rows));
    m_sample->setHorizontalHeaderLabels(header);
    for (qsizetype row = 0; row < rows; ++row) {
        const QStringList& cells = table.rows.at(row + 1);
        // Rows may differ in length: a short one leaves its last cells blank, and a long one is
        // cut at the header's width.
        for (qsizetype cell = 0; cell < cells.size() && cell < header.size(); ++cell)
            m_sample->setItem(int(row), int(cell), new QTableWidgetItem(cells.at(cell)));
    }
    m_sample->resizeColumnsToContents();
    // The height is fixed to the header, the sample rows and the frame, plus room for a horizontal
    // scroll bar so that it does not cover the last row.
    m_sample->setFixedHeight(m_sample->horizontalHeader()->sizeHint().height() +
                             m_sample->verticalHeader()->defaultSectionSize() * int(rows) + 2 * m_sample->frameWidth() +
                             m_sample->horizontalScrollBar()->sizeHint().height());
    for (QComboBox* choice : std::as_const(m_choices)) {
        // Clearing and refilling moves the current index, which would emit changed() for a
        // half-filled list. The blocker holds that back until one signal is sent at the end.
        const QSignalBlocker quiet(choice);
        choice->clear();
        choice->addItem(m_noneText, QString());
        for (const QString& cell : header) {
            if (!cell.trimmed().isEmpty())
                choice->addItem(cell, cell);
        }
    }
    Q_EMIT changed();
}

void ImportMappingStep::retranslate(const Dictionary& texts)
{
    m_noneText = texts.text(QStringLiteral("exchange.mappingNone"));
    m_note->setText(texts.text(QStringLiteral("exchange.mappingNote")));
    m_sampleLabel->setText(texts.text(QStringLiteral("exchange.mappingSample")));
    m_sample->setAccessibleName(m_sampleLabel->text());
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it) {
        QString label = texts.text(QStringLiteral("exchange.fields.") + it.key());
        if (it.key() == u"name")
            label =
                fillTemplate(texts.text(QStringLiteral("exchange.fieldRequired")), {{QStringLiteral("field"), label}});
        m_labels.value(it.key())->setText(label);
        it.value()->setAccessibleName(label);
        it.value()->setItemText(0, m_noneText);
    }
}

// An unknown field is ignored. A column that is not in the list makes findData() return -1, which
// is raised to 0, the "not used" item.
void ImportMappingStep::choose(const QString& field, const QString& column)
{
    if (QComboBox* choice = m_choices.value(field))
        choice->setCurrentIndex(std::max(0, choice->findData(column)));
}

// Walks mappableFields() rather than the hash, so the pairs come out in a steady order. Fields
// left at "not used" are omitted.
exchange::csv::ColumnMapping ImportMappingStep::mapping() const
{
    exchange::csv::ColumnMapping mapping;
    for (const QString& field : exchange::csv::mappableFields()) {
        const QString column = m_choices.value(field)->currentData().toString();
        if (!column.isEmpty())
            mapping.pairs.append({field, column});
    }
    return mapping;
}

// Relies on "name" being one of the mappable fields, as the constructor makes drop-downs for those
// alone.
bool ImportMappingStep::isComplete() const
{
    return !m_choices.value(QStringLiteral("name"))->currentData().toString().isEmpty();
}

} // namespace tamrel::ui

#include "moc_ImportMappingStep.cpp"

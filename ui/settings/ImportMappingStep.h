#pragma once

#include "exchange/csv/CsvFormat.h"
#include "exchange/csv/CsvReader.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace tamrel::ui {

class Dictionary;

// The mapping of a CSV file whose header no reader knows: the header and at most five rows in a small table,
// and one drop-down per record field to pick its column ("not used" first). Only the header and the first
// rows are ever shown, and only here. Main thread only.
class ImportMappingStep : public QWidget
{
    Q_OBJECT

public:
    explicit ImportMappingStep(QWidget* parent = nullptr);

    void setTable(const exchange::csv::CsvTable& table);
    void retranslate(const Dictionary& texts);
    // Picks `column` (a header cell; empty for none) for `field`.
    void choose(const QString& field, const QString& column);
    // The chosen pairs; complete once a name column is chosen.
    exchange::csv::ColumnMapping mapping() const;
    bool isComplete() const;
    QTableWidget* sample() const { return m_sample; }
    QComboBox* fieldChoice(const QString& field) const { return m_choices.value(field); }

Q_SIGNALS:
    void changed();

private:
    QString m_noneText;
    QLabel* m_note = nullptr;
    QLabel* m_sampleLabel = nullptr;
    QTableWidget* m_sample = nullptr;
    QHash<QString, QComboBox*> m_choices;
    QHash<QString, QLabel*> m_labels;
};

} // namespace tamrel::ui

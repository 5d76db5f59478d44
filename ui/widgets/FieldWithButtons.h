#pragma once

#include <QWidget>

class QGridLayout;

namespace tamrel::ui {

// An input with buttons at its end that move under it when the row is too narrow for both, so the input
// keeps room for what it holds (about 30 characters). Main thread only.
class FieldWithButtons : public QWidget
{
    Q_OBJECT

public:
    // `field` is laid out in the row and reparented to it.
    explicit FieldWithButtons(QWidget* field, QWidget* parent = nullptr);

    void addButton(QWidget* button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    QWidget* m_field = nullptr;
    QWidget* m_buttons = nullptr;
    QGridLayout* m_grid = nullptr;
    bool m_under = false;
};

} // namespace tamrel::ui

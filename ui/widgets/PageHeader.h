#pragma once

#include <QWidget>

class QBoxLayout;
class QGridLayout;
class QLabel;

namespace tamrel::ui {

// A page's level-one heading with an optional muted subtitle, and optional actions that stand at the end
// side on windows 768 px wide and wider, under the title on narrower ones. Main thread only.
class PageHeader : public QWidget
{
    Q_OBJECT

public:
    explicit PageHeader(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty subtitle hides it.
    void setSubtitle(const QString& subtitle);
    // Adds an action (a button, a select) after the others.
    void addAction(QWidget* action);

    QLabel* titleLabel() const { return m_title; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeActions();

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_actions = nullptr;
    QGridLayout* m_grid = nullptr;
    bool m_wide = true;
};

} // namespace tamrel::ui

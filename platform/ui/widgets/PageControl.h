#pragma once
// Pages with tabs. A page change by the user asks `changing(from, to, allow)`
// first, which can refuse it; changes made by code are not asked.
#include <QWidget>
#include <functional>

class QStackedWidget;
class QTabBar;

namespace ui {

class PageControl : public QWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    // Adds a page (its object name is the tab sheet's name) and returns its index.
    int addPage(QWidget* page, const QString& caption);
    int count() const;
    QWidget* page(int index) const;
    int activePageIndex() const;
    QWidget* activePage() const;
    // Shows the page without asking `changing`.
    void setActivePageIndex(int index);
    void setActivePage(QWidget* page);
    void setTabVisible(int index, bool visible);
    QTabBar* tabBar() const { return bar_; }

    std::function<void(int from, int to, bool& allow)> changing;

signals:
    void changed(int index);

private:
    void onBarChanged(int to);

    QTabBar* bar_;
    QStackedWidget* stack_;
    bool reverting_ = false;
    bool byCode_ = false;
};

} // namespace ui

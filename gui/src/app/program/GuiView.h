#pragma once
// The plain view of the main window's right-hand panes; it receives the start-up message.
#include <QEvent>
#include <QWidget>
#include <cstdint>

namespace gui {

class CGuiDoc;

// the message posted to the main view once the main frame is up
inline constexpr QEvent::Type kStartupEvent = static_cast<QEvent::Type>(0x8001);
// the document title (string 291) and the product name as window title
inline constexpr uint32_t kStrDocumentTitle = 291;

class CGuiView : public QWidget
{
    Q_OBJECT

public:
    explicit CGuiView(CGuiDoc* document, QWidget* parent = nullptr);
    CGuiDoc* GetDocument() const { return document_; }

    // The first message: when a page is already current, answers it; otherwise sets the
    // document title to string 291 and runs the start command (stored, else the page of
    // the last exit, else 33001) with argument 0.
    uint64_t OnStartup();

protected:
    bool event(QEvent* e) override;

private:
    CGuiDoc* document_;
};

} // namespace gui

#pragma once
// Gives the hosting window its title (see WindowChrome.h). Main thread only.

#include <QString>
#include <QWidget>

namespace orvalis {

class WindowStyleAccessor : public QWidget {
public:
    explicit WindowStyleAccessor(QWidget* parent = nullptr);
    // Updates the title and posts the styling of the window; the title it already has is
    // not posted again.
    void setTitle(const QString& title);

    // Sets `title` on the window of `view`; nothing when the view is in no window.
    static void applyWindowStyle(const QString& title, QWidget* view);

private:
    void scheduleApply();
    QString title_;
};

}  // namespace orvalis

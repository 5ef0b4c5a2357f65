/*
 * Shows alerts, file-open panels and an application chooser as Qt dialogs and reports each answer
 * through a `done` callback. Every dialog is allocated on the heap and deleted when it closes.
 * Closing it does not count towards quitting the application. It is shown with open(), so the call
 * returns at once and the answer comes later from the dialog's finished signal. shared() returns
 * the presenter given to setShared when there is one, otherwise a single static QtPresenter.
 * presentApplicationPanel is defined on the base class and is shared by both.
 */
#include "platform/ui/Presenter.h"

#include <QFileDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QListView>
#include <QListWidget>
#include <QTreeView>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace orvalis::ui {
namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString text(const std::string& value) { return QString::fromStdString(value); }

class QtPresenter final : public Presenter {
public:
    void presentAlert(const Alert& alert, QWidget* parent, std::function<void(int)> done) override {
        auto* box = new QMessageBox(parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_QuitOnClose, false);
        // With a parent, only that window is blocked; without one, the whole application is.
        box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        box->setIcon(alert.style == Alert::Style::Critical  ? QMessageBox::Critical
                     : alert.style == Alert::Style::Warning ? QMessageBox::Warning
                                                            : QMessageBox::Information);
        box->setText(text(alert.messageText));
        box->setInformativeText(text(alert.informativeText));
        std::vector<std::string> titles = alert.buttons;
        // An alert without buttons gets a single OK, which also guarantees that buttons.front()
        // below has an element.
        if (titles.empty()) titles.push_back("OK");
        std::vector<QAbstractButton*> buttons;
        // All buttons share one role, so the answer is told apart by which button was clicked, not
        // by its role.
        for (const std::string& title : titles) buttons.push_back(box->addButton(text(title), QMessageBox::AcceptRole));
        // A button added with a text is a QPushButton, which is what the cast relies on.
        box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        // Using the box as the context object ends the connection when the box is deleted.
        QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done = std::move(done)](int) {
            // Stays -1 when the clicked button is none of those added, and done then receives -1.
            int index = -1;
            for (std::size_t i = 0; i < buttons.size(); ++i)
                if (box->clickedButton() == buttons[i]) index = static_cast<int>(i);
            if (done) done(index);
        });
        box->open();
    }

    void presentOpenPanel(const OpenPanelOptions& options, QWidget* parent,
                          std::function<void(std::vector<std::string>)> done) override {
        auto* dialog = new QFileDialog(parent, text(options.title), text(options.directory));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAttribute(Qt::WA_QuitOnClose, false);
        // Choosing directories takes priority over multiple selection.
        dialog->setFileMode(options.choosesDirectories        ? QFileDialog::Directory
                            : options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
        if (options.choosesDirectories) dialog->setOption(QFileDialog::ShowDirsOnly);
        if (options.choosesDirectories && options.allowsMultipleSelection) {
            // Qt's folder mode picks one folder; its own dialog's views can select several.
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            // Searched after the non-native option is set, so these are the widget dialog's own
            // list and tree views.
            for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
                if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
                    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        if (!options.prompt.empty()) dialog->setLabelText(QFileDialog::Accept, text(options.prompt));
        QStringList filters;
        for (const std::string& filter : options.nameFilters) filters << text(filter);
        if (!filters.isEmpty()) dialog->setNameFilters(filters);
        // A cancelled dialog gives an empty list. Paths are returned as UTF-8.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
            std::vector<std::string> paths;
            if (result == QDialog::Accepted)
                for (const QString& path : dialog->selectedFiles()) paths.push_back(path.toStdString());
            if (done) done(std::move(paths));
        });
        dialog->open();
    }
};

Presenter*& current() {
    // Null until setShared is called; only the pointer is kept.
    static Presenter* presenter = nullptr;
    return presenter;
}

}  // namespace

void Presenter::presentApplicationPanel(const std::string& title, const std::vector<ApplicationChoice>& applications,
                                        QWidget* parent, std::function<void(std::string)> done) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setWindowTitle(QString::fromStdString(title));
    // Without a parent the chooser blocks nothing, unlike an alert, which then blocks the whole
    // application.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QListWidget;
    const QSize iconSize(24, 24);
    list->setIconSize(iconSize);
    const QIcon generic = QIcon::fromTheme("application-x-executable");
    // A row whose application has no icon (and no generic one is found) keeps the room of
    // one, so that the names line up.
    QPixmap blank(iconSize);
    blank.fill(Qt::transparent);
    // An icon counts only if it yields a pixmap at 24×24; a theme name that is not found gives a
    // null icon.
    const auto drawable = [&iconSize](const QIcon& icon) { return !icon.isNull() && !icon.pixmap(iconSize).isNull(); };
    const QIcon fallback = drawable(generic) ? generic : QIcon(blank);
    for (const ApplicationChoice& application : applications) {
        QIcon icon;
        // A leading '/' means a file path, anything else a theme name; an empty name leaves the
        // icon null, so the fallback is used.
        if (!application.iconName.empty())
            icon = application.iconName.front() == '/' ? QIcon(QString::fromStdString(application.iconName))
                                                       : QIcon::fromTheme(QString::fromStdString(application.iconName));
        if (!drawable(icon)) icon = fallback;
        auto* item = new QListWidgetItem(icon, QString::fromStdString(application.name));
        item->setData(Qt::UserRole, QString::fromStdString(application.path));
        list->addItem(item);
    }
    // Sized for its list: every name whole, and up to a dozen rows without scrolling.
    const int rowHeight = std::max(list->count() > 0 ? list->sizeHintForRow(0) : 0, iconSize.height() + 4);
    const int frame = 2 * list->frameWidth();
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // At least 320 pixels wide. The height is 4 to 12 rows: two applications still get room for 4
    // rows, and twenty get 12 and scroll.
    list->setMinimumSize(std::max(320, list->sizeHintForColumn(0) + frame + scrollBar + 8),
                         std::clamp(list->count(), 4, 12) * rowHeight + frame);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A double-click first makes the clicked item current, so it is the one reported.
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [list, done = std::move(done)](int result) {
        std::string path;
        // Accepting with nothing selected, or cancelling, reports an empty path.
        if (result == QDialog::Accepted && list->currentItem())
            path = list->currentItem()->data(Qt::UserRole).toString().toStdString();
        if (done) done(std::move(path));
    });
    // Sizes the dialog to the list's minimum size before it is shown.
    dialog->adjustSize();
    dialog->open();
}

Presenter& Presenter::shared() {
    static QtPresenter qt;
    return current() ? *current() : qt;
}

// Passing null returns shared() to the built-in Qt presenter.
void Presenter::setShared(Presenter* presenter) { current() = presenter; }

}  // namespace orvalis::ui

#include "BrowserWindow.h"

#include "LibraryView.h"
#include "PlaylistView.h"
#include "QueueView.h"

#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace retro {

BrowserWindow::BrowserWindow(PlayerController& controller, Tabs::Show show, QWidget* parent)
    : BrowserWindow(controller, std::move(show), new QWidget, parent) {}

BrowserWindow::BrowserWindow(PlayerController& controller, Tabs::Show show, QWidget* body, QWidget* parent)
    : Window(body, true, parent), controller_(controller), tabs_(new Tabs(controller, std::move(show))),
      views_(new QStackedWidget), queue_(new QueueView(controller)), library_(new LibraryView(controller)),
      playlist_(new PlaylistView(controller)) {
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tabs_);
    column->addWidget(views_, 1);
    views_->addWidget(queue_);
    views_->addWidget(library_);
    views_->addWidget(playlist_);
}

QWidget* BrowserWindow::shown() const {
    return views_->currentWidget();
}

void BrowserWindow::sync(const AppLocalizations& texts, View view, const std::optional<PlaylistInfo>& playlist) {
    const QString dash = QStringLiteral(" — ");
    tabs_->sync(texts, view, playlist);
    const bool reopened = view_ != view;
    view_ = view;
    switch (view) {
    case View::queue:
        setTitle(texts.queue());
        queue_->sync(texts);
        views_->setCurrentWidget(queue_);
        break;
    case View::library: {
        const QString& root = controller_.browser().root();
        setTitle(root.isEmpty() ? texts.library() : texts.library() + dash + baseName(root));
        // Chosen anew, the tab starts afresh.
        if (reopened) {
            library_->restart();
        }
        library_->sync(texts);
        views_->setCurrentWidget(library_);
        break;
    }
    case View::playlist:
        setTitle(texts.playlist() + dash + (playlist ? playlist->name : QString()));
        if (playlist) {
            playlist_->sync(texts, *playlist);
            views_->setCurrentWidget(playlist_);
        }
        break;
    }
}

} // namespace retro

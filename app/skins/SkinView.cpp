#include "SkinView.h"

#include "SkinText.h"

#include "l10n/L10n.h"
#include "player/FileDrop.h"
#include "player/PlayerController.h"
#include "skins/modern/ModernSkin.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// What the player does, in plain text: the title, the playback state with its time, the queue's
// length and the controller's message. Files dropped on the window are added.
class StateView : public QWidget {
public:
    explicit StateView(PlayerController& controller) : controller_(controller) {
        setObjectName(QStringLiteral("quaverlark-state"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 32, 32, 32);
        layout->setSpacing(12);
        for (QLabel* label : {title_, status_, queue_, message_}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        layout->addStretch();
        title_->setObjectName(QStringLiteral("title"));
        status_->setObjectName(QStringLiteral("status"));
        queue_->setObjectName(QStringLiteral("queue"));
        message_->setObjectName(QStringLiteral("message"));
        QFont big = title_->font();
        big.setPixelSize(24);
        title_->setFont(big);
        connect(&controller_, &PlayerController::changed, this, &StateView::sync);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        sync();
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange) {
            sync();
        }
    }

private:
    // Hidden, the view may not be inside the root view yet and has no catalogue to read.
    void sync() {
        if (!isVisible()) {
            return;
        }
        const AppLocalizations& texts = l10n(this);
        const std::optional<int> current = controller_.currentIndex();
        const std::optional<TrackDetails>& details = controller_.details();
        QString title = texts.nothingPlaying();
        if (current) {
            title = details && !details->title.isEmpty() ? details->title : controller_.queue()[*current].fileName();
        }
        setText(title_, title);
        const CoreStatus& status = controller_.status();
        static const QString marks[] = {QStringLiteral("■"), QStringLiteral("▶"), QStringLiteral("❚❚"),
                                        QStringLiteral("■")};
        setText(status_, marks[static_cast<int>(status.state)] + QStringLiteral("  ") + formatTime(status.position) +
                             QStringLiteral(" / ") + formatTime(status.duration));
        setText(queue_, texts.queue() + QStringLiteral(": ") +
                            tracksLabel(texts, static_cast<qint64>(controller_.queue().size())));
        setText(message_, controller_.message().value_or(QString()));
    }

    static void setText(QLabel* label, const QString& text) {
        if (label->text() != text) {
            label->setText(text);
        }
    }

    PlayerController& controller_;
    QLabel* title_ = new QLabel(this);
    QLabel* status_ = new QLabel(this);
    QLabel* queue_ = new QLabel(this);
    QLabel* message_ = new QLabel(this);
};

} // namespace

std::unique_ptr<QWidget> skinView(Skin skin, PlayerController& controller) {
    if (skin == Skin::modern) {
        return std::make_unique<modern::ModernSkin>(controller);
    }
    auto* overlay = new QWidget;
    overlay->setObjectName(QStringLiteral("quaverlark-drop-overlay"));
    overlay->setStyleSheet(QStringLiteral("background: rgba(140, 110, 255, 60);"));
    auto view = std::make_unique<FileDrop>(
        controller.messenger(), [&controller](const QStringList& paths) { controller.addPaths(paths); }, overlay,
        new StateView(controller));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0x0C, 0x0B, 0x10));
    palette.setColor(QPalette::WindowText, QColor(0xF2, 0xEF, 0xF7));
    view->setPalette(palette);
    return view;
}

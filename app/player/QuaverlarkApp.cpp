#include "QuaverlarkApp.h"

#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/L10n.h"
#include "l10n/LocaleChoice.h"
#include "skins/AppFonts.h"
#include "skins/SkinView.h"
#include "update/Updates.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QtDebug>

namespace {

// Before a skin's view is made, so that its texts are laid out in its own faces.
void registerFontsOf(Skin skin) {
    for (const QString& face : registerSkinFonts(bundledFontFolder(), skin)) {
        qWarning().noquote() << QStringLiteral("quaverlark: cannot load the font ") + face;
    }
}

} // namespace

QuaverlarkApp::QuaverlarkApp(std::unique_ptr<PlayerController> controller, std::unique_ptr<Updates> updates)
    : updates_(updates.release()), controller_(std::move(controller)), locale_(resolveLocale(controller_->language())),
      skin_(controller_->skin()) {
    setObjectName(QStringLiteral("quaverlark-app"));
    // Destroyed after the controller, which holds on to it until its end.
    if (updates_ != nullptr) {
        updates_->setParent(this);
    }
    showLocale();
    connect(controller_.get(), &PlayerController::changed, this, &QuaverlarkApp::followLanguage);
    connect(controller_.get(), &PlayerController::changed, this, &QuaverlarkApp::followSkin);
    registerFontsOf(skin_);
    skinView_ = ::skinView(skin_, *controller_).release();
    skinView_->setParent(this);
    skinView_->setGeometry(rect());
}

QuaverlarkApp::~QuaverlarkApp() {
    // The skin view reads the controller until its end; the members go before the children.
    delete skinView_;
    QCoreApplication::removeTranslator(qtTexts_.get());
}

void QuaverlarkApp::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        followLanguage();
    }
}

void QuaverlarkApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    skinView_->setGeometry(rect());
}

void QuaverlarkApp::followLanguage() {
    const AppLocale locale = resolveLocale(controller_->language());
    if (locale == locale_) {
        return;
    }
    locale_ = locale;
    showLocale();
}

void QuaverlarkApp::followSkin() {
    if (controller_->skin() == skin_) {
        return;
    }
    skin_ = controller_->skin();
    QWidget* old = skinView_;
    registerFontsOf(skin_);
    skinView_ = ::skinView(skin_, *controller_).release();
    skinView_->setParent(this);
    skinView_->setGeometry(rect());
    skinView_->show();
    // This may run inside a handler of the old view.
    old->hide();
    old->deleteLater();
}

void QuaverlarkApp::showLocale() {
    setHanFacesFor(locale_.language);
    refreshHanFaces(window());
    provideAppLocalizations(this, AppLocalizationsDelegate().load(locale_));
    if (qtTexts_) {
        QCoreApplication::removeTranslator(qtTexts_.get());
    }
    qtTexts_ = std::make_unique<QTranslator>();
    const bool loaded = qtTexts_->load(QLocale(locale_.language), QStringLiteral("qtbase"), QStringLiteral("_"),
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Qt tells the widgets itself only when the translator holds texts.
    if (!loaded || !QCoreApplication::installTranslator(qtTexts_.get())) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(this, &change);
    }
}

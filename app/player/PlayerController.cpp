/*
 * Holds the player's settings in fields the views read, and keeps the engine and the settings
 * store in step with them. The constructor takes what the engine offers, restore() loads the
 * stored queue and settings, and start() then sends the levels and begins polling, so restore()
 * has to come before start(). After that a setter typically changes its field, tells the engine
 * where it is concerned, saves the value and notifies. A failed save only becomes the message; the
 * field and the engine keep the new value. The file dialogs answer later through askRunner(), and
 * the font and ROM replies go through the same setters.
 */
#include "PlayerController.h"

#include "ChannelText.h"
#include "EntryList.h"

#include "l10n/CoreText.h"
#include "l10n/LocaleChoice.h"
#include "update/Updates.h"

#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// The shortest decimal text that reads back as the same double, with ".0" after a whole number.
QString storedDouble(double value) {
    // 0.8 is written "0.8", 1.0 comes out as "1" and becomes "1.0", and 0.00001 stays "1e-05". The
    // "n" in the search set keeps "nan" and "inf" free of the suffix. std::to_chars writes no
    // terminating zero, so the length comes from result.ptr.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    QString stored = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (text.find_first_of(".en") == std::string_view::npos) {
        stored += QStringLiteral(".0");
    }
    return stored;
}

// A stored amount from 0 to 1; none when the text is not a finite number.
std::optional<double> storedUnit(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

// settings_ points into the object store_ owns and is null when there is no store or it keeps no
// settings. It is initialised from store_, so store_ must stay declared before it.
PlayerController::PlayerController(std::unique_ptr<PlayerCore> core, bool miniPlayerAvailable,
                                   std::unique_ptr<LibraryStore> store, Updates* updates,
                                   embed::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), core_(std::move(core)), store_(std::move(store)),
      settings_(dynamic_cast<SettingsStore*>(store_.get())), messenger_(messenger),
      files_(messenger, "quaverlark/files"), updates_(updates), miniPlayerAvailable_(miniPlayerAvailable) {
    backends_ = core_->backends();
    rolandDevices_ = core_->rolandDevices();
    // Read before anything here sets another font, so this is the engine's own one, which
    // applySoundFont() can go back to later.
    includedSoundFont_ = core_->soundFont();
    browser_ = std::make_unique<LibraryBrowser>(store_.get());
    connect(browser_.get(), &LibraryBrowser::changed, this, [this] { notify(); });
    if (updates_ != nullptr) {
        // Relayed signal to signal, past notify(), so news about updates doesn't change the pace
        // of the poll.
        updatesRelay_ = connect(updates_, &Updates::changed, this, &PlayerController::changed);
    }
}

PlayerController::~PlayerController() = default;

AppLocale PlayerController::locale() const {
    return resolveLocale(language_);
}

std::shared_ptr<const AppLocalizations> PlayerController::texts() const {
    const AppLocale current = locale();
    // The catalogue is looked up again only when the resolved language differs. Callers get shared
    // ownership, so one still in use survives a change of language.
    if (!texts_ || textsLanguage_ != current.language) {
        texts_ = lookupAppLocalizations(current);
        textsLanguage_ = current.language;
    }
    return texts_;
}

// Sets the message without emitting; the setters that save through saveSetting() call notify()
// afterwards, which brings it to the views.
void PlayerController::libraryFailed(const CoreException& error) {
    const auto words = texts();
    message_ = words->libraryError(coreMessage(*words, error));
}

// Without a settings store nothing is written, and the value lasts only as long as the controller.
void PlayerController::saveSetting(const QString& key, const QString& value) {
    withSettings([&](SettingsStore& settings) { settings.setSetting(key, value); });
}

void PlayerController::restore() {
    withStore([&](LibraryStore& store) {
        queueId_ = store.queueId();
        // Emptied before the read, so that an exception from entries() leaves an empty queue. It
        // also ends the group, and the playlists are then not read.
        queue_.clear();
        queue_ = store.entries(*queueId_);
        currentIndex_.reset();
        if (settings_ != nullptr) {
            bool ok = false;
            const int index = settings_->setting(QStringLiteral("app.queue.current")).toInt(&ok);
            // The stored index may not fit the queue just loaded: 5 with three entries leaves no
            // current entry.
            if (ok && validIndex(index, queue_.size())) {
                currentIndex_ = index;
            }
        }
        playlists_ = store.playlists();
    });
    withSettings([&](SettingsStore& settings) {
        // An unknown or missing name leaves the default skin; the sound font choice below is
        // treated the same way.
        if (auto skin = skinFromName(settings.setting(QStringLiteral("app.skin")))) {
            skin_ = *skin;
        }
        language_ = settings.setting(QStringLiteral("app.language"));
        if (auto volume = storedUnit(settings.setting(QStringLiteral("app.volume")))) {
            volume_ = *volume;
        }
        if (auto amount = storedUnit(settings.setting(QStringLiteral("app.vividtone")))) {
            vividtone_ = *amount;
        }
        romFolder_ = settings.setting(QStringLiteral("midi.roms"));
        rolandDevice_ = settings.setting(QStringLiteral("midi.roland"));
        if (auto choice = soundFontChoiceFromName(settings.setting(QStringLiteral("midi.soundfont")))) {
            soundFontChoice_ = *choice;
        }
        customSoundFont_ = settings.setting(QStringLiteral("midi.soundfont.path"));
        // Any text other than "on" counts as off, a missing setting included.
        miniPlayer_ = settings.setting(QStringLiteral("app.miniplayer")) == QStringLiteral("on");
    });
    // The engine gets the folder, device and font only after both groups have ended, so it is set
    // up from the defaults even when the store failed. Volume and Vividtone wait for start().
    if (!romFolder_.isEmpty()) {
        core_->addRolandRomDirectory(romFolder_);
    }
    core_->setRolandDevice(rolandDevice_);
    applySoundFont();
    // The constructor's list was read before the engine knew the stored ROM folder, so it is read
    // again.
    rolandDevices_ = core_->rolandDevices();
    browser_->restore();
}

void PlayerController::libraryNotOpened(const QString& path) {
    message_ = texts()->libraryNotOpened(path);
    emit changed();
}

void PlayerController::start() {
    core_->setVolume(volume_);
    applyVividtone();
    // A second start() sends the levels again but keeps the running timer.
    if (!pollTimer_) {
        pollTimer_ = std::make_unique<QTimer>();
        pollTimer_->setInterval(pollInterval);
        connect(pollTimer_.get(), &QTimer::timeout, this, &PlayerController::refresh);
        pollTimer_->start();
    }
}

// Setting the interval restarts the timer, which happens only when the pace changes.
void PlayerController::setPollInterval(int interval) {
    // Before start() and after dispose() there is no timer, and notify() then merely emits.
    if (pollTimer_ && pollTimer_->interval() != interval) {
        pollTimer_->setInterval(interval);
    }
}

// The order matters. The timer goes first so that no refresh() reaches a disposed engine, and the
// browser goes before the store it points to. The last line cuts off every receiver of changed(),
// so views that outlive this call hear nothing more.
void PlayerController::dispose() {
    pollTimer_.reset();
    if (updatesRelay_) {
        disconnect(updatesRelay_);
    }
    browser_->dispose();
    core_->dispose();
    if (store_) {
        store_->dispose();
    }
    disconnect(this, &PlayerController::changed, nullptr, nullptr);
}

// A value that is not a number (from the tray, say) changes nothing: it would be stored as "nan".
void PlayerController::setVolume(double volume) {
    // std::clamp would hand a NaN back unchanged, because every comparison with it is false.
    // Infinities need no test: they are clamped to 0 or 1.
    if (std::isnan(volume)) {
        return;
    }
    volume_ = std::clamp(volume, 0.0, 1.0);
    core_->setVolume(volume_);
    saveSetting(QStringLiteral("app.volume"), storedDouble(volume_));
    notify();
}

void PlayerController::setVividtone(double amount) {
    if (std::isnan(amount)) {
        return;
    }
    vividtone_ = std::clamp(amount, 0.0, 1.0);
    // Choosing an amount ends the comparison; otherwise the engine would stay at 0 while the user
    // moves the control.
    comparing_ = false;
    applyVividtone();
    saveSetting(QStringLiteral("app.vividtone"), storedDouble(vividtone_));
    notify();
}

// The comparison is never saved, and the chosen amount stays untouched: with 0.6 chosen, the
// engine gets 0.0, then 0.6 again on the next toggle.
void PlayerController::toggleVividtoneCompare() {
    comparing_ = !comparing_;
    applyVividtone();
    notify();
}

void PlayerController::applyVividtone() {
    core_->setVividtone(comparing_ ? 0.0 : vividtone_);
}

void PlayerController::setSkin(Skin skin) {
    skin_ = skin;
    saveSetting(QStringLiteral("app.skin"), skinName(skin));
    notify();
}

void PlayerController::setLanguage(const QString& code) {
    // An unsupported code becomes automatic. The field changes before the save, so a failure
    // message already appears in the new language.
    language_ = supportedLanguages.contains(code) ? code : QString();
    saveSetting(QStringLiteral("app.language"), language_);
    notify();
}

void PlayerController::setMiniPlayer(bool on) {
    miniPlayer_ = on;
    saveSetting(QStringLiteral("app.miniplayer"), on ? QStringLiteral("on") : QStringLiteral("off"));
    notify();
}

void PlayerController::setSoundFontChoice(SoundFontChoice choice) {
    // applySoundFont() reads the field, so it has to be set first.
    soundFontChoice_ = choice;
    applySoundFont();
    saveSetting(QStringLiteral("midi.soundfont"), soundFontChoiceName(choice));
    notify();
}

void PlayerController::applySoundFont() {
    switch (soundFontChoice_) {
    case SoundFontChoice::included:
        core_->setSoundFont(includedSoundFont_);
        break;
    case SoundFontChoice::custom:
        // Custom without a chosen file falls back to the included font, so the engine isn't given
        // an empty path here as it is for fm.
        core_->setSoundFont(customSoundFont_.isEmpty() ? includedSoundFont_ : customSoundFont_);
        break;
    case SoundFontChoice::fm:
        core_->setSoundFont(QString());
        break;
    }
}

void PlayerController::setRolandDevice(const QString& name) {
    rolandDevice_ = name;
    core_->setRolandDevice(name);
    saveSetting(QStringLiteral("midi.roland"), name);
    notify();
}

void PlayerController::setRomFolder(const QString& path) {
    romFolder_ = path;
    core_->addRolandRomDirectory(path);
    // rolandSupported() and soundCanvases() answer from this copy, so it must be read again once
    // the engine has the new folder.
    rolandDevices_ = core_->rolandDevices();
    saveSetting(QStringLiteral("midi.roms"), path);
    notify();
}

bool PlayerController::soundFontSupported() const {
    // Looks in the list taken at construction; the answer therefore stays the same for the
    // controller's lifetime.
    return std::any_of(backends_.begin(), backends_.end(),
                       [](const Backend& backend) { return backend.name == QStringLiteral("fluidsynth"); });
}

std::vector<RolandDevice> PlayerController::soundCanvases() const {
    std::vector<RolandDevice> devices;
    std::copy_if(rolandDevices_.begin(), rolandDevices_.end(), std::back_inserter(devices),
                 [](const RolandDevice& device) { return device.available && !device.isLa; });
    return devices;
}

void PlayerController::askRunner(const char* method, const embed::ChannelValue& arguments,
                                 std::function<void(const embed::ChannelValue&)> done) {
    // The reply may come after the controller is gone. The callbacks passed in may capture a plain
    // this, and the QPointer test is what keeps them from running then. The method name is copied
    // because it is needed for the log when the reply arrives.
    files_.invokeMethod(method, arguments,
                        [self = QPointer(this), method = std::string(method),
                         done = std::move(done)](const embed::MethodResponse& response) {
                            if (!self) {
                                return;
                            }
                            // Only a value reaches done. An error or an unimplemented method is
                            // logged and done is dropped, so a caller must not count on being
                            // called back.
                            if (const auto* value = std::get_if<embed::ChannelValue>(&response)) {
                                done(*value);
                            } else if (const auto* error = std::get_if<embed::MethodError>(&response)) {
                                qWarning().noquote() << "quaverlark: files" << QString::fromStdString(method)
                                                     << QString::fromStdString(error->message);
                            } else {
                                qWarning().noquote()
                                    << "quaverlark: files" << QString::fromStdString(method) << "not implemented";
                            }
                        });
}

void PlayerController::chooseSoundFont(Finished done) {
    const auto words = texts();
    const embed::ChannelMap arguments = {
        {"message", channelText(words->dialogChooseSoundFont())},
        {"single", true},
        {"extensions", channelTexts({QStringLiteral("sf2")})},
    };
    askRunner("openFiles", arguments, [this, done = std::move(done)](const embed::ChannelValue& reply) {
        const QStringList paths = textsOf(reply);
        // An empty reply leaves the font as it was, but done still runs. Otherwise the path is
        // stored before the choice is made, since setSoundFontChoice() applies customSoundFont_ to
        // the engine at once; it also notifies for both changes.
        if (!paths.isEmpty()) {
            customSoundFont_ = paths.first();
            saveSetting(QStringLiteral("midi.soundfont.path"), customSoundFont_);
            setSoundFontChoice(SoundFontChoice::custom);
        }
        if (done) {
            done();
        }
    });
}

void PlayerController::chooseRomFolder(Finished done) {
    const auto words = texts();
    const embed::ChannelMap arguments = {
        {"start", channelText(romFolder_)},
        {"message", channelText(words->dialogChooseRomFolder())},
        {"button", channelText(words->dialogChoose())},
    };
    askRunner("openFolder", arguments, [this, done = std::move(done)](const embed::ChannelValue& reply) {
        // A reply without a path keeps the current folder; done runs either way.
        if (std::optional<QString> path = textOf(reply)) {
            setRomFolder(*path);
        }
        if (done) {
            done();
        }
    });
}

void PlayerController::chooseFolder(Done<std::optional<QString>> done) {
    const auto words = texts();
    const embed::ChannelMap arguments = {
        {"start", channelText(browser_->root())},
        {"message", channelText(words->dialogChooseMusicFolder())},
        {"button", channelText(words->dialogChoose())},
    };
    // This callback captures no this and passes on none when the reply holds no path, so the
    // caller can tell that nothing was chosen.
    askRunner("openFolder", arguments, [done = std::move(done)](const embed::ChannelValue& reply) {
        if (done) {
            done(textOf(reply));
        }
    });
}

// 59.9996 rounds to 60.000 and shows second 60, just as the text "60.000" does; a plain floor
// would give 59. 125.9 still shows 125, because only the last step drops the fraction.
std::optional<long long> shownSecond(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    // To the millisecond first: the engine writes times with three decimals in its texts and in full in
    // its status, and one length read both ways must show the same second.
    return static_cast<long long>(std::floor(std::round(*seconds * 1000.0) / 1000.0));
}

QString formatTime(std::optional<double> seconds, bool padMinutes) {
    const std::optional<long long> whole = shownSecond(seconds);
    if (!whole) {
        return QStringLiteral("--:--");
    }
    // 125.4 seconds gives 2 minutes and 5, shown as "2:05", or "02:05" when padded. Minutes run on
    // past an hour: 3725 seconds is "62:05".
    const long long minutes = *whole / 60;
    const long long rest = ((*whole % 60) + 60) % 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, padMinutes ? 2 : 1, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

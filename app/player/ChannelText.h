#pragma once

#include "embed/ChannelValue.h"

#include <QString>
#include <QStringList>

#include <optional>

// Texts between the application's strings and the channel values the runner exchanges with it.

inline embed::ChannelValue channelText(const QString& text) {
    return text.toStdString();
}

embed::ChannelValue channelTexts(const QStringList& texts);

// The text elements of a list, in order; anything else in it is skipped. Null, or a value that is no
// list, gives an empty list.
QStringList textsOf(const embed::ChannelValue& value);

// The value as text; none when it is no text.
std::optional<QString> textOf(const embed::ChannelValue& value);

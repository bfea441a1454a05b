/*
 * Converts strings and string lists to and from channel values. as gives a null pointer for a
 * value of another kind, so a mismatch ends as an empty list or an empty optional rather than as
 * an exception.
 */
#include "ChannelText.h"

embed::ChannelValue channelTexts(const QStringList& texts) {
    embed::ChannelList list;
    for (const QString& text : texts) {
        list.push_back(channelText(text));
    }
    return list;
}

QStringList textsOf(const embed::ChannelValue& value) {
    QStringList texts;
    if (const auto* list = value.as<embed::ChannelList>()) {
        for (const embed::ChannelValue& element : *list) {
            if (const auto* text = element.as<std::string>()) {
                texts.push_back(QString::fromStdString(*text));
            }
        }
    }
    return texts;
}

std::optional<QString> textOf(const embed::ChannelValue& value) {
    if (const auto* text = value.as<std::string>()) {
        return QString::fromStdString(*text);
    }
    return std::nullopt;
}

#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

// One of the engine's playback backends.
struct Backend {
    // The backend id, such as "sid" or "uade".
    QString name;
    // The engine's one-line Italian description.
    QString description;

    static Backend fromJson(const nlohmann::json& value);
};

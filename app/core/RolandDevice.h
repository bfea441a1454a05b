#pragma once

#include <QString>

// An emulated Roland sound module the engine knows.
struct RolandDevice {
    QString name;
    // The MT-32 kind ("la" family) rather than the Sound Canvas kind.
    bool isLa = false;
    // Its ROM images were found.
    bool available = false;
};

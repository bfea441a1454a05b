#pragma once

#include <adplug/opl.h>

#include <array>
#include <cstdint>

namespace qz {

// The OPL chip an AdPlug player is handed instead of the emulator, so that it sees every register
// write. In the listing mode it swallows the writes and records which of the 18 channels (chip x 9 +
// channel of the bank) the tune keys on, and which it plays as rhythm voices. In the forwarding mode it
// passes them on to the inner chip, keeping the player's own key-on, rhythm and level values, and keys
// muted channels off at full attenuation. Mutes survive init, so they hold across rewinds and seeks.
// Owns nothing; used by one thread at a time, as its owning decoder is.
class RoutedOpl : public Copl {
public:
    static constexpr int kChannels = 18;

    explicit RoutedOpl(Copl& innerChip);

    void write(int reg, int val) override;
    void setchip(int n) override;
    void init() override;
    void update(short* buffer, int samples) override;

    // Takes effect at once: the channel's shadowed registers are sent again, silenced or restored.
    void setMuted(int channel, bool state);

private:
    Copl* inner;

public:
    // Read and reset by the owner around its listing pass.
    bool listing = false;
    std::int32_t keyOnCount = 0;
    std::array<bool, kChannels> used{};
    std::array<bool, kChannels> rhythm{};

private:
    // The 0xBD value with the drums of the muted rhythm channels of the bank taken out.
    int rhythmOf(int chip, int val) const;

    std::array<bool, kChannels> muted{};
    std::array<std::int32_t, kChannels> keyShadow{};
    std::array<std::int32_t, 2> rhythmShadow{};
    std::array<std::array<std::int32_t, 0x16>, 2> levelShadow{};
};

} // namespace qz

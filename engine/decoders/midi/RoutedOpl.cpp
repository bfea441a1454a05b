/*
 * Stands between an AdPlug player and the real chip and rewrites the player's register writes on
 * their way through. Key-on, rhythm and level values are stored as the player sent them before a
 * mute alters them, so setMuted can later send either form again without the player's help. Both
 * paths rely on currChip, which setchip keeps equal to the inner chip's selection, to turn a
 * bank's register into one of the 18 channel indexes.
 */
#include "decoders/midi/RoutedOpl.h"

namespace qz {
namespace {

constexpr int kKeyOn = 0x20;    // in 0xB0 to 0xB8
constexpr int kRhythmOn = 0x20; // in 0xBD
constexpr int kDrums = 0x1F;    // bass drum, snare drum, tom-tom, top cymbal, hi-hat
constexpr int kSilentLevel = 0x3F;
constexpr int kRhythm = 0xBD;
constexpr int kLevels = 0x40;

// Drum bits of 0xBD sounded by the channels 6, 7 and 8 of a bank.
constexpr int kDrumMask[3] = {0x10, 0x09, 0x06};

bool isKeyRegister(int reg) {
    return reg >= 0xB0 && reg <= 0xB8;
}

bool isLevelRegister(int reg) {
    return reg >= kLevels && reg <= kLevels + 0x15;
}

// The channel of the bank whose operator a level register offset addresses, or -1 for the gaps.
int channelOfOperator(int offset) {
    if ((offset & 7) >= 6) {
        return -1;
    }
    // Each group of eight offsets holds three channels, modulators first. Offset 0x0C is group 1,
    // slot 4, so 1 * 3 + 4 % 3 gives channel 4.
    return (offset >> 3) * 3 + (offset & 7) % 3;
}

} // namespace

RoutedOpl::RoutedOpl(Copl& innerChip) : inner(&innerChip) {
    currType = innerChip.gettype();
}

void RoutedOpl::write(int reg, int val) {
    const int bank = currChip * 9;
    if (listing) {
        if (isKeyRegister(reg) && (val & kKeyOn) != 0) {
            ++keyOnCount;
            used[bank + (reg & 0x0F)] = true;
        } else if (reg == kRhythm && (val & kRhythmOn) != 0 && (val & kDrums) != 0) {
            ++keyOnCount;
            for (int n = 6; n <= 8; ++n) {
                if ((val & kDrumMask[n - 6]) != 0) {
                    rhythm[bank + n] = true;
                    used[bank + n] = true;
                }
            }
        }
        // Returning here keeps a listing pass from reaching the inner chip or the shadows.
        return;
    }

    if (isKeyRegister(reg)) {
        const int channel = bank + (reg & 0x0F);
        // The shadow takes the unmasked value, since unmuting must restore what the player last
        // asked for.
        keyShadow[channel] = val;
        if (muted[channel]) {
            val &= ~kKeyOn;
        }
    } else if (reg == kRhythm) {
        rhythmShadow[currChip] = val;
        val = rhythmOf(currChip, val);
    } else if (isLevelRegister(reg)) {
        const int offset = reg - kLevels;
        levelShadow[currChip][offset] = val;
        const int n = channelOfOperator(offset);
        if (n >= 0 && muted[bank + n]) {
            // Only the six attenuation bits are forced up; the top two bits stay as written, so
            // 0x85 becomes 0xBF.
            val |= kSilentLevel;
        }
    }
    inner->write(reg, val);
}

void RoutedOpl::setchip(int n) {
    Copl::setchip(n);
    inner->setchip(n);
}

void RoutedOpl::init() {
    currChip = 0;
    if (listing) {
        return;
    }
    inner->init();
    keyShadow = {};
    rhythmShadow = {};
    levelShadow = {};
}

void RoutedOpl::update(short* buffer, int samples) {
    inner->update(buffer, samples);
}

// An index outside 0 to 17 throws from at() before the chip is touched.
void RoutedOpl::setMuted(int channel, bool state) {
    muted.at(channel) = state;
    const int chip = channel / 9;
    const int n = channel % 9;
    inner->setchip(chip);
    inner->write(0xB0 + n, state ? keyShadow[channel] & ~kKeyOn : keyShadow[channel]);
    if (n >= 6) {
        inner->write(kRhythm, rhythmOf(chip, rhythmShadow[chip]));
    }
    const int first = (n / 3) * 8 + n % 3; // the modulator; the carrier sits three offsets above
    for (const int offset : {first, first + 3}) {
        inner->write(kLevels + offset, state ? levelShadow[chip][offset] | kSilentLevel : levelShadow[chip][offset]);
    }
    // The writes above may have gone to the other bank, so the player's own selection is put back
    // for its next write.
    inner->setchip(currChip);
}

int RoutedOpl::rhythmOf(int chip, int val) const {
    for (int n = 6; n <= 8; ++n) {
        if (muted[chip * 9 + n]) {
            // With channel 7 muted, 0x3F loses mask 0x09 and becomes 0x36: the other drums and the
            // rhythm bit survive.
            val &= ~kDrumMask[n - 6];
        }
    }
    return val;
}

} // namespace qz

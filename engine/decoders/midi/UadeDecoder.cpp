#include "decoders/midi/UadeDecoder.h"

namespace qz {
namespace {

std::string gDataDirectory;

} // namespace

void UadeDecoderFactory::setDataDirectory(const std::string& folder) {
    gDataDirectory = folder;
}

std::string UadeDecoderFactory::dataDirectory() {
    return gDataDirectory;
}

} // namespace qz

#pragma once

#include <filesystem>

namespace qz {

// Whether the file is the sample half of a two-file TFMX module whose song half lies beside it as
// a regular file: x.sam beside x.tfx or x.TFX, smpl.x beside mdat.x or MDAT.x (the prefix and the
// ".sam" in any case). Such a file is no track of its own. Only status queries; throws nothing
// but memory errors.
bool isSampleHalf(const std::filesystem::path& path);

} // namespace qz

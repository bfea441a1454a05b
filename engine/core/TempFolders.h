#pragma once

#include <filesystem>

namespace qz {

// The private "quaverlark-N" folders that archives are extracted into. Every folder made here is
// remembered for the process and removed when the process ends normally, since the application
// never destroys its engine. Each folder carries an owner mark (never a name an extraction can
// produce) naming this process, so that a later process can tell the folders of one that crashed
// or was killed. All functions may be called from any thread.

// Creates a new folder (mode 0700) directly in the system's temporary folder; up to 100 names are
// tried. Throws "impossibile creare una directory temporanea" when all are taken, or the
// file-system error of any other failure.
std::filesystem::path createTempFolder();

// Removes a folder made by createTempFolder with everything in it and forgets it; errors ignored.
void removeTempFolder(const std::filesystem::path& folder);

// Removes the folders of this user whose owner mark names a process that no longer runs; folders
// without a readable mark, of other users or of a running process are left alone.
void removeStaleTempFolders();

// The owner mark's file name inside each folder: a colon never survives an entry name's clean-up.
inline constexpr const char* kOwnerMarkName = "quaverlark:owner";

} // namespace qz

#pragma once
// Puts a verified release archive in the place of the installed program folder. The archive
// (gzip + tar) is unpacked into a staging folder beside the installed one, so that the final
// swap is a rename on one file system; every failure leaves the installed folder untouched.

#include <filesystem>
#include <span>
#include <string>

namespace vaelo::update {

// `installed` is the folder that holds the running executable; `executableName` must exist as a
// file in the new folder (an archive without the program would leave nothing to restart).
// The archive either holds the program folder as its only top-level entry, or the folder's contents.
// Throws UpdateError; on return the old folder is gone and the new one is in its place.
void installArchive(std::span<const unsigned char> archive, const std::filesystem::path& installed,
                    const std::string& executableName);

// Swaps two paths in one step where the file system allows it (renameat2 RENAME_EXCHANGE), else
// by two renames with a roll-back. Throws UpdateError.
void swapPaths(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vaelo::update

// Where a title's clips lie on the disc: the EVO folder beside the playlist's, each clip's
// file in any letter case.
#pragma once

#include "commands/SourcePaths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The folder text with the separator added unless it ends in one; empty stays empty.
std::string withSeparator(std::string_view folder, PathSyntax syntax);

// The entry of `folder` with this name: as written, else the same name in another ASCII
// letter case (discs copied from Windows are often lower-cased). Several such: the first in
// byte order. Nothing when there is none.
std::optional<std::string> entryInFolder(const std::string& folder, const std::string& name);

// The HVDVD_TS folder beside the ADV_OBJ folder that holds the playlist, with its separator:
// the inverse of EVOadj's derivation, each folder name in any letter case. Nothing when the
// playlist lies in no ADV_OBJ folder or no HVDVD_TS folder is beside it.
std::optional<std::string> evoFolderOfPlaylist(std::string_view xplPath, PathSyntax syntax);

// The path of each clip's EVO file in `evoFolder` (with its separator), in clip order, each
// looked up by entryInFolder. A clip whose file is missing raises FileError naming it, so
// that nothing is written for a title that cannot be read whole.
std::vector<std::string> clipFiles(const std::string& evoFolder,
                                   const std::vector<std::string>& evoNames);

} // namespace quorvel

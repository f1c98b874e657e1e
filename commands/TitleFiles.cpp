// Finding a title's EVO folder and its clips' files.
#include "commands/TitleFiles.h"

#include "platform/FileStreams.h"

#include <algorithm>

namespace quorvel {

// Looks names up in the folders' real entries, so that the paths it returns carry the spelling
// found on disk. evoFolderOfPlaylist and clipFiles both go through entryInFolder, which reads the
// folder anew on each call. Folders and names are joined without adding a separator, so clipFiles
// needs a folder that ends in one, as withSeparator provides. An empty folder is searched as "."
// but stays empty in the resulting path.
std::string withSeparator(std::string_view folder, PathSyntax syntax) {
    std::string text(folder);
    if (!text.empty() && syntax.separators.find(text.back()) == std::string_view::npos) {
        text += syntax.native;
    }
    return text;
}

std::optional<std::string> entryInFolder(const std::string& folder, const std::string& name) {
    std::vector<std::string> entries = folderEntries(folder);
    if (std::find(entries.begin(), entries.end(), name) != entries.end()) {
        return name;
    }
    // Sorting makes the choice independent of the order in which the folder is listed: for
    // "A.EVO", "A.evo" wins over "a.evo".
    std::sort(entries.begin(), entries.end());
    const std::string wanted = upperAscii(name);
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
        return upperAscii(entry) == wanted;
    });
    return match == entries.end() ? std::nullopt : std::optional<std::string>(*match);
}

std::optional<std::string> evoFolderOfPlaylist(std::string_view xplPath, PathSyntax syntax) {
    std::string playlistFolder = folderPart(xplPath, syntax);
    // Gives a bare file name a folder that ends in a separator, since the next step cuts off one
    // character.
    if (playlistFolder.empty()) {
        playlistFolder = std::string(".") + syntax.native;
    }
    // The playlist folder's own name: the part between its last two separators.
    const std::string_view withoutSeparator(playlistFolder.data(), playlistFolder.size() - 1);
    // With the last separator gone, "disc/ADV_OBJ" splits into the name "ADV_OBJ" and the folder
    // "disc/".
    if (upperAscii(fileNamePart(withoutSeparator, syntax)) != "ADV_OBJ") {
        return std::nullopt;
    }
    const std::string discFolder = folderPart(withoutSeparator, syntax);
    const auto evoFolder = entryInFolder(discFolder.empty() ? "." : discFolder, "HVDVD_TS");
    if (!evoFolder) {
        return std::nullopt;
    }
    return discFolder + *evoFolder + syntax.native;
}

std::vector<std::string> clipFiles(const std::string& evoFolder,
                                   const std::vector<std::string>& evoNames) {
    std::vector<std::string> paths;
    for (const std::string& name : evoNames) {
        const auto found = entryInFolder(evoFolder.empty() ? "." : evoFolder, name);
        if (!found || !fileExists(evoFolder + *found)) {
            throw FileError("Cannot find the clip file \"" + evoFolder + name +
                            "\" of the title, in any letter case.");
        }
        paths.push_back(evoFolder + *found);
    }
    return paths;
}

} // namespace quorvel

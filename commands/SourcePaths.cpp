// Splitting the chosen paths into folder, name and stem, deriving one file's folder from the
// other's by the disc's layout, and where a dropped file goes.
#include "commands/SourcePaths.h"

namespace quorvel {

namespace {

// Splits paths as plain text, without touching the disk, and derives one disc folder from the
// other. fileNameStart alone looks for the last separator, so a path's folder part and name part
// join back to the whole path. EVOadj and XPLadj work on the caller's SourcePaths in place: each
// overwrites the fields of its own file, and touches the other file's only when the folder fits
// the disc's layout. What one call leaves there is therefore what the next one starts from.
std::size_t fileNameStart(std::string_view path, PathSyntax syntax) {
    const auto last = path.find_last_of(syntax.separators);
    return last == std::string_view::npos ? 0 : last + 1;
}

// "HVDVD_TS\" or "HVDVD_TS/": the disc's folder names, compared with their letter case.
std::string discFolder(std::string_view name, PathSyntax syntax) {
    return std::string(name) + syntax.native;
}

} // namespace

std::string fileNamePart(std::string_view path, PathSyntax syntax) {
    return std::string(path.substr(fileNameStart(path, syntax)));
}

std::string folderPart(std::string_view path, PathSyntax syntax) {
    return std::string(path.substr(0, fileNameStart(path, syntax)));
}

std::string extensionPart(std::string_view path, PathSyntax syntax) {
    const std::string name = fileNamePart(path, syntax);
    // Searching the name alone keeps a dot in a folder, as in "disc.1/file", from counting as an
    // extension.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

DropTarget dropTarget(std::string_view path, PathSyntax syntax) {
    const std::string extension = upperAscii(extensionPart(path, syntax));
    if (extension == ".EVO") {
        return DropTarget::EvoFile;
    }
    return extension == ".XPL" ? DropTarget::Playlist : DropTarget::None;
}

EvoAdjustment EVOadj(std::string_view evoText, SourcePaths& paths, PathSyntax syntax) {
    EvoAdjustment result{};
    result.checkEnabled = !evoText.empty();
    paths.EvoFileName = fileNamePart(evoText, syntax);
    // The last four characters are dropped whatever they are: "FEATURE_1.EVO" gives "FEATURE_1",
    // and a name of four characters or fewer gives an empty stem.
    paths.EvoStem = paths.EvoFileName.size() > 4
                        ? paths.EvoFileName.substr(0, paths.EvoFileName.size() - 4)
                        : std::string();
    paths.EvoDir = folderPart(evoText, syntax);
    result.playlistText = std::string(kPlaylistFileName);

    const std::string evoFolder = discFolder("HVDVD_TS", syntax);
    // The closing separator is part of the match, so "D:\HVDVD_TS\" gives "D:\ADV_OBJ\". Without a
    // match, XplDir and XplFileName keep what they held before.
    if (paths.EvoDir.ends_with(evoFolder)) {
        paths.XplDir = paths.EvoDir.substr(0, paths.EvoDir.size() - evoFolder.size()) +
                       discFolder("ADV_OBJ", syntax);
        paths.XplFileName = std::string(kPlaylistFileName);
        result.playlistText = paths.XplDir + paths.XplFileName;
        result.playlistDerived = true;
    }
    // Tested after the derivation, so a playlist name stored by an earlier call also enables
    // reading.
    result.readXplEnabled = !paths.XplFileName.empty();
    return result;
}

XplAdjustment XPLadj(std::string_view xplText, SourcePaths& paths, PathSyntax syntax) {
    XplAdjustment result{};
    paths.XplFileName = fileNamePart(xplText, syntax);
    paths.XplDir = folderPart(xplText, syntax);
    result.readXplEnabled = !paths.XplFileName.empty();
    const std::string playlistFolder = discFolder("ADV_OBJ", syntax);
    if (paths.XplDir.ends_with(playlistFolder)) {
        paths.EvoDir = paths.XplDir.substr(0, paths.XplDir.size() - playlistFolder.size()) +
                       discFolder("HVDVD_TS", syntax);
        result.evoDirDerived = true;
    }
    return result;
}

} // namespace quorvel

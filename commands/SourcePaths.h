// Deriving the working paths from the chosen EVO file or playlist, with the disc's folder
// layout (EVO files in HVDVD_TS, the playlist in ADV_OBJ beside it).
#pragma once

#include "platform/AsciiText.h"

#include <string>
#include <string_view>

namespace quorvel {

// Which characters end a folder part, and the one used to join paths.
struct PathSyntax {
    std::string_view separators; // the file-name part begins after the last of these
    char native;

    static PathSyntax windows() { return {"\\:", '\\'}; }
    static PathSyntax posix() { return {"/", '/'}; }
    static PathSyntax host() {
#ifdef _WIN32
        return windows();
#else
        return posix();
#endif
    }
};

std::string fileNamePart(std::string_view path, PathSyntax syntax);
std::string folderPart(std::string_view path, PathSyntax syntax);    // with its separator
std::string extensionPart(std::string_view path, PathSyntax syntax); // from the last dot

inline constexpr std::string_view kPlaylistFileName = "VPLST000.XPL";

// Where a dropped file goes, by its extension in any letter case: ".EVO" to the EVO file,
// ".XPL" to the playlist; any other file is not taken.
enum class DropTarget { None, EvoFile, Playlist };
DropTarget dropTarget(std::string_view path, PathSyntax syntax);

// The working paths that follow from the two chosen files.
struct SourcePaths {
    std::string EvoDir;
    std::string EvoFileName;
    std::string EvoStem;
    std::string XplDir;
    std::string XplFileName;
};

// What the window shows after a new EVO file name.
struct EvoAdjustment {
    bool checkEnabled;        // bCheck
    std::string playlistText; // eXPLfile
    bool playlistDerived;     // XplDir and the playlist dialog's file name were set
    bool readXplEnabled;      // bReadXPL
};

EvoAdjustment EVOadj(std::string_view evoText, SourcePaths& paths, PathSyntax syntax);

struct XplAdjustment {
    bool readXplEnabled;
    bool evoDirDerived; // EvoDir was set from the playlist's folder
};

XplAdjustment XPLadj(std::string_view xplText, SourcePaths& paths, PathSyntax syntax);

} // namespace quorvel

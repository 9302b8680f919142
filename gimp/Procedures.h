#pragma once

// The names under which the plug-in registers with GIMP and the names it
// gives to what it creates.
namespace vantrel_gimp {

inline constexpr const char* kBinary = "file-vantrel";
inline constexpr const char* kLoadProcedure = "file-vantrel-load";
inline constexpr const char* kThumbnailProcedure = "file-vantrel-load-thumb";
inline constexpr const char* kSaveProcedure = "file-vantrel-save";

inline constexpr const char* kMimeType = "image/x-vantrel-rle";
inline constexpr const char* kExtensions = "rle";
// Every RLE file starts with the two characters "RL", and its store type (a
// 32-bit number at offset 14) is below 10: that is, byte 14 below 10 and
// bytes 15 to 17 zero.
inline constexpr const char* kMagic = "0&,string,RL,14&,byte,<10,15&,byte,0,16,short,0";

// The channel that holds the team-colour mask, one value a pixel.
inline constexpr const char* kTeamColourChannel = "Team colour";
// The export settings an image was last opened or exported with.
inline constexpr const char* kSettingsParasite = "vantrel-export-settings";

}  // namespace vantrel_gimp

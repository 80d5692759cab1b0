// The file names the save commands propose.
#pragma once

#include <QString>
#include <array>

namespace pictures {

inline constexpr const char* kNoPictureName = "Artemor image";

// A picture has a name when PictureName is neither empty nor "Artemor image".
bool PictureHasName(const QString& pictureName);

// The Save drawing proposal before the extension rule.
QString ProposedDrawingName(const QString& pictureName, bool saveParametersInFilename, const QString& styleName,
                            const std::array<int, 5>& parameters);
// The Save current image proposal before the extension rule; `percent` is the progress reached.
QString ProposedInProgressName(const QString& pictureName, int percent);
// No extension (no dot after the last folder separator): ".jpg" is appended; otherwise the last four
// characters become ".jpg".
QString ApplyExtensionRule(const QString& proposal);
// The name written for the chosen type: ".jpg", ".png" or ".bmp" is appended unless the last four
// characters, in lower case, already are it. Type 1 JPEG, 2 PNG, 3 BMP.
QString NameForType(const QString& fileName, int type);

}  // namespace pictures

// The desktop wallpaper, set through the desktop's own command.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

struct Command {
    QString program;
    QStringList arguments;  // passed as a list, never through a shell
};

// The commands that make `path` the stretched wallpaper of the named desktop (the value of
// XDG_CURRENT_DESKTOP, a ':'-separated list); empty when the desktop is not one we know.
std::vector<Command> WallpaperCommands(const QString& desktop, const QString& path);

// Sets the wallpaper; returns an empty text on success, otherwise a message for the user.
QString SetWallpaper(const QString& path);

}  // namespace platform

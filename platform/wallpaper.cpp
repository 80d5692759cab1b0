/*
 * Chooses, from the XDG_CURRENT_DESKTOP list, the external commands that set a stretched wallpaper
 * for that desktop, and runs them one after another, turning a failure into a translated message
 * that still tells where the picture was saved. WallpaperCommands only builds the list, so it can
 * be checked without running anything.
 */
#include "platform/wallpaper.h"

#include <QProcess>
#include <QUrl>

#include "platform/translated.h"

namespace platform {

std::vector<Command> WallpaperCommands(const QString& desktop, const QString& path) {
    // The gsettings picture-uri keys get a file URL, while MATE's picture-filename and the KDE and
    // LXQt tools get the plain path.
    const QString uri = QUrl::fromLocalFile(path).toString();
    const QString gs = QStringLiteral("gsettings");
    // Entries are tried in order and the first known one decides, so "ubuntu:GNOME" takes the
    // GNOME branch on UBUNTU; trimming and upper-casing make the match ignore case and spaces.
    for (const QString& raw : desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString d = raw.trimmed().toUpper();
        if (d == QLatin1String("GNOME") || d == QLatin1String("UNITY") || d == QLatin1String("UBUNTU") ||
            d == QLatin1String("BUDGIE") || d == QLatin1String("PANTHEON") || d == QLatin1String("GNOME-CLASSIC") ||
            d == QLatin1String("GNOME-FLASHBACK"))
            return {{gs, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.background"),
                          QStringLiteral("picture-options"), QStringLiteral("stretched")}},
                    {gs, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.background"),
                          QStringLiteral("picture-uri"), uri}},
                    {gs, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.background"),
                          QStringLiteral("picture-uri-dark"), uri}}};
        if (d == QLatin1String("X-CINNAMON") || d == QLatin1String("CINNAMON"))
            return {{gs, {QStringLiteral("set"), QStringLiteral("org.cinnamon.desktop.background"),
                          QStringLiteral("picture-options"), QStringLiteral("stretched")}},
                    {gs, {QStringLiteral("set"), QStringLiteral("org.cinnamon.desktop.background"),
                          QStringLiteral("picture-uri"), uri}}};
        if (d == QLatin1String("MATE"))
            return {{gs, {QStringLiteral("set"), QStringLiteral("org.mate.background"),
                          QStringLiteral("picture-options"), QStringLiteral("stretched")}},
                    {gs, {QStringLiteral("set"), QStringLiteral("org.mate.background"),
                          QStringLiteral("picture-filename"), path}}};
        if (d == QLatin1String("KDE"))
            return {{QStringLiteral("plasma-apply-wallpaperimage"), {path}}};
        if (d == QLatin1String("LXQT"))
            return {{QStringLiteral("pcmanfm-qt"),
                     {QStringLiteral("--set-wallpaper"), path, QStringLiteral("--wallpaper-mode"),
                      QStringLiteral("stretch")}}};
    }
    // An empty or unset variable, or a list with no known entry, gives no commands.
    return {};
}

QString SetWallpaper(const QString& path) {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const std::vector<Command> commands = WallpaperCommands(desktop, path);
    if (commands.empty())
        return Translated("This desktop offers no way to set the wallpaper. The picture was saved as %1").arg(path);
    // The commands run in order and the first one that fails ends the run; settings made by the
    // commands before it stay.
    for (const Command& c : commands) {
        QProcess p;
        p.start(c.program, c.arguments);
        if (!p.waitForStarted(5000))
            return Translated("Could not run %1. The picture was saved as %2").arg(c.program, path);
        // A crash, a non-zero exit code or 15 seconds without finishing all count as refusal; the
        // process is then killed and given a second to end before p goes out of scope.
        if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(1000);
            return Translated("The desktop did not accept the wallpaper. The picture was saved as %1").arg(path);
        }
    }
    return QString();
}

}  // namespace platform
